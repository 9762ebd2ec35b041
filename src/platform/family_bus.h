#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace corvane::platform {

/// How a message to the family's background monitor went.
enum class MonitorDelivery
{
    Delivered,
    NotRunning,  ///< no monitor is on the bus
    Unreachable, ///< the bus itself could not be reached
    Unreadable,  ///< the monitor is there but where to reach it could not be read
    TimedOut,    ///< the monitor did not answer within the time-out
    Failed,      ///< the bus or the monitor refused the message
};

/// A notification that a tool of the family broadcast (for example "the configuration folder moved").
struct FamilyNotification
{
    std::u16string message; ///< the message's registered name
    std::int64_t param1 = 0;
    std::int64_t param2 = 0;
};

/// The session-wide channel between this program, its sibling tools and their background monitor.
class FamilyBus
{
public:
    FamilyBus() = default;
    FamilyBus(const FamilyBus &) = delete;
    FamilyBus &operator=(const FamilyBus &) = delete;
    virtual ~FamilyBus() = default;

    /// Hands a message to the monitor; a zero time-out posts it without waiting for an answer.
    virtual MonitorDelivery SendToMonitor(std::uint32_t message, std::int64_t param1, std::int64_t param2,
                                          std::chrono::milliseconds timeout) = 0;
    /// Why the last SendToMonitor did not deliver, in the bus's own words (its error name first); empty when it
    /// has no words for it.
    virtual std::u16string LastError() const { return {}; }
    /// Broadcasts a notification to every tool of the family in this session.
    virtual bool Broadcast(const FamilyNotification &notification) = 0;
    /// Calls handler (on the event loop's thread) for each notification another process broadcasts.
    virtual bool Subscribe(std::function<void(const FamilyNotification &)> handler) = 0;
};

/// The family bus of this platform (the session bus on Linux).
std::unique_ptr<FamilyBus> CreateFamilyBus();

/// The number of a registered message: the same name gives the same number in every process.
std::uint32_t RegisterMessageName(const std::u16string &name);

} // namespace corvane::platform
