#pragma once

// The family bus in-process, for tests of the code that uses it: it keeps every message and broadcast it is given,
// answers that no monitor runs, and hands the subscribers a notification when the test delivers one. Tests of the
// real bus use python-dbusmock on a private session bus instead (tests/config/family_messaging_test.cpp).

#include "platform/family_bus.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace corvane::test {

/// A family bus that records what it is given; no monitor and no sibling tool is behind it.
class RecordingFamilyBus final : public platform::FamilyBus
{
public:
    struct MonitorMessage
    {
        std::uint32_t message = 0;
        std::int64_t param1 = 0;
        std::int64_t param2 = 0;
        std::chrono::milliseconds timeout{0};
    };

    platform::MonitorDelivery SendToMonitor(std::uint32_t message, std::int64_t param1, std::int64_t param2,
                                            std::chrono::milliseconds timeout) override;
    bool Broadcast(const platform::FamilyNotification &notification) override;
    bool Subscribe(std::function<void(const platform::FamilyNotification &)> handler) override;

    /// Delivers a notification to every subscriber, as another tool's broadcast would arrive.
    void Deliver(const platform::FamilyNotification &notification) const;

    std::vector<MonitorMessage> sent;
    std::vector<platform::FamilyNotification> broadcasts;

private:
    std::vector<std::function<void(const platform::FamilyNotification &)>> m_handlers;
};

} // namespace corvane::test
