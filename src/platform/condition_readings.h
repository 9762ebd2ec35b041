#pragma once

#include "platform/change_notifier.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

/// The bytes received and sent so far over the network interfaces, loopback left out.
class NetworkTraffic
{
public:
    NetworkTraffic() = default;
    NetworkTraffic(const NetworkTraffic &) = delete;
    NetworkTraffic &operator=(const NetworkTraffic &) = delete;
    virtual ~NetworkTraffic() = default;

    /// Received plus sent bytes over every interface but loopback; nothing when the counters cannot be read.
    virtual std::optional<std::uint64_t> TotalBytes() = 0;
};

/// This system's traffic counters; null where it has none to read.
std::unique_ptr<NetworkTraffic> OpenNetworkTraffic();

/// Counters read from a file in the Linux /proc/net/dev format at each look.
std::unique_ptr<NetworkTraffic> NetworkTrafficFromFile(std::string path);

/// Received plus sent bytes of a /proc/net/dev text over its interfaces but "lo"; nothing when it names no
/// interface or a line cannot be read.
std::optional<std::uint64_t> ParseNetDevTotal(std::string_view text);

/// Whether media players play: the desktop's players on the session bus (MPRIS on Linux), followed as they start,
/// pause, appear and leave.
class MediaPlayback : public ChangeNotifier
{
public:
    /// One player: its bus name's last part ("vlc") and the status it reports ("Playing", "Paused", "Stopped"), empty
    /// when it could not be read.
    struct Player
    {
        std::u16string name;
        std::u16string status;
    };

    /// Whether any player plays: a player that cannot be read counts as playing, and no player as none playing.
    bool AnyPlaying() const
    {
        for (const Player &player : Players()) {
            if (player.status.empty() || player.status == u"Playing")
                return true;
        }
        return false;
    }

    /// The players there are now, by name.
    virtual std::vector<Player> Players() const = 0;
};

/// This session's media players; null when the session bus cannot be reached.
std::unique_ptr<MediaPlayback> OpenMediaPlayback();

/// The battery as the system's power service tells it (UPower on Linux), followed as it changes.
class BatteryState : public ChangeNotifier
{
public:
    struct Reading
    {
        /// False on a machine without a battery.
        bool present = false;
        /// True while the machine runs on the battery.
        bool discharging = false;
        /// The charge left, 0 to 100.
        double percent = 0;
    };

    /// The battery now; nothing when the power service cannot be read.
    virtual std::optional<Reading> Current() const = 0;
};

/// This system's battery service; null when the system bus cannot be reached.
std::unique_ptr<BatteryState> OpenBatteryState();

} // namespace corvane::platform
