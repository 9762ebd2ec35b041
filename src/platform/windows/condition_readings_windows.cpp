#include "platform/windows/condition_readings_windows.h"
#include "platform/windows/message_window.h"

namespace corvane::platform {

namespace windows {

std::uint64_t TrafficOfInterfaces(const MIB_IF_TABLE2 &table)
{
    std::uint64_t total = 0;
    for (ULONG i = 0; i < table.NumEntries; ++i) {
        const MIB_IF_ROW2 &row = table.Table[i];
        if (row.Type == IF_TYPE_SOFTWARE_LOOPBACK || !row.InterfaceAndOperStatusFlags.HardwareInterface ||
            row.InterfaceAndOperStatusFlags.FilterInterface)
            continue;
        total += row.InOctets + row.OutOctets;
    }
    return total;
}

BatteryState::Reading BatteryReadingOf(const SYSTEM_POWER_STATUS &status)
{
    // Battery flag 128: no system battery; 255: unknown status; a life of 255 % is unknown too.
    constexpr BYTE NoBattery = 128;
    constexpr BYTE Unknown = 255;
    BatteryState::Reading reading;
    reading.present =
        status.BatteryFlag != NoBattery && status.BatteryFlag != Unknown && status.BatteryLifePercent != Unknown;
    reading.discharging = status.ACLineStatus == 0;
    reading.percent = reading.present ? status.BatteryLifePercent : 0;
    return reading;
}

} // namespace windows

namespace {

class InterfaceTableTraffic final : public NetworkTraffic
{
public:
    std::optional<std::uint64_t> TotalBytes() override
    {
        MIB_IF_TABLE2 *table = nullptr;
        if (GetIfTable2(&table) != NO_ERROR || !table)
            return std::nullopt;
        const std::uint64_t total = windows::TrafficOfInterfaces(*table);
        FreeMibTable(table);
        return total;
    }
};

// The system's power status, asked at each look. Windows tells a change of it (mains plugged or pulled, the charge
// crossing a step) to every top-level window, so a hidden one of the opening thread passes it on.
class SystemPowerBattery final : public BatteryState
{
public:
    SystemPowerBattery()
        : m_window([this](UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
              if (message != WM_POWERBROADCAST || wParam != PBT_APMPOWERSTATUSCHANGE)
                  return std::nullopt;
              Changed();
              return TRUE;
          })
    {}

    std::optional<Reading> Current() const override
    {
        SYSTEM_POWER_STATUS status{};
        if (!GetSystemPowerStatus(&status))
            return std::nullopt;
        return windows::BatteryReadingOf(status);
    }

private:
    windows::MessageWindow m_window;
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
