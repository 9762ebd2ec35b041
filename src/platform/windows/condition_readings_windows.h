#pragma once

#include "platform/condition_readings.h"

// The interface table's declarations need the socket headers first.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <cstdint>

namespace corvane::platform::windows {

/// Received plus sent octets of the table's hardware interfaces, loopback and each adapter's filter layers left out
/// (a filter layer repeats its adapter's counters).
std::uint64_t TrafficOfInterfaces(const MIB_IF_TABLE2 &table);

/// The battery as GetSystemPowerStatus's answer tells it.
BatteryState::Reading BatteryReadingOf(const SYSTEM_POWER_STATUS &status);

} // namespace corvane::platform::windows
