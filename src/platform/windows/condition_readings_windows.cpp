#include "platform/condition_readings.h"

// The interface table's declarations need the socket headers first.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

namespace corvane::platform {

namespace {

// The octets of every hardware interface but loopback; each adapter's filter layers are left out so that nothing
// counts twice.
class InterfaceTableTraffic final : public NetworkTraffic
{
public:
    std::optional<std::uint64_t> TotalBytes() override
    {
        MIB_IF_TABLE2 *table = nullptr;
        if (GetIfTable2(&table) != NO_ERROR || !table)
            return std::nullopt;
        std::uint64_t total = 0;
        for (ULONG i = 0; i < table->NumEntries; ++i) {
            const MIB_IF_ROW2 &row = table->Table[i];
            if (row.Type == IF_TYPE_SOFTWARE_LOOPBACK || !row.InterfaceAndOperStatusFlags.HardwareInterface ||
                row.InterfaceAndOperStatusFlags.FilterInterface)
                continue;
            total += row.InOctets + row.OutOctets;
        }
        FreeMibTable(table);
        return total;
    }
};

// The system's power status, asked at each look: Windows tells its changes only to a window's message loop.
class SystemPowerBattery final : public BatteryState
{
public:
    std::optional<Reading> Current() const override
    {
        SYSTEM_POWER_STATUS status{};
        if (!GetSystemPowerStatus(&status))
            return std::nullopt;
        // Battery flag 128: no system battery; 255: unknown status; a life of 255 % is unknown too.
        constexpr BYTE NoBattery = 128;
        constexpr BYTE Unknown = 255;
        Reading reading;
        reading.present =
            status.BatteryFlag != NoBattery && status.BatteryFlag != Unknown && status.BatteryLifePercent != Unknown;
        reading.discharging = status.ACLineStatus == 0;
        reading.percent = reading.present ? status.BatteryLifePercent : 0;
        return reading;
    }
};

} // namespace

std::unique_ptr<NetworkTraffic> OpenNetworkTraffic()
{
    return std::make_unique<InterfaceTableTraffic>();
}

// Windows has no player-independent way to learn whether media plays that a program without a window can follow.
std::unique_ptr<MediaPlayback> OpenMediaPlayback()
{
    return nullptr;
}

std::unique_ptr<BatteryState> OpenBatteryState()
{
    return std::make_unique<SystemPowerBattery>();
}

} // namespace corvane::platform
