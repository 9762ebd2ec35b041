/*
 * Stands in for the family bus by appending each monitor message and broadcast to public vectors
 * that a test reads. It reports every monitor as not running and every broadcast and subscription
 * as successful. Deliver calls the stored handlers in the order they subscribed.
 */
#include "helpers/family_bus_double.h"

#include <utility>

namespace corvane::test {

platform::MonitorDelivery RecordingFamilyBus::SendToMonitor(std::uint32_t message, std::int64_t param1,
                                                            std::int64_t param2, std::chrono::milliseconds timeout)
{
    sent.push_back({message, param1, param2, timeout});
    return platform::MonitorDelivery::NotRunning;
}

bool RecordingFamilyBus::Broadcast(const platform::FamilyNotification &notification)
{
    broadcasts.push_back(notification);
    return true;
}

bool RecordingFamilyBus::Subscribe(std::function<void(const platform::FamilyNotification &)> handler)
{
    m_handlers.push_back(std::move(handler));
    return true;
}

void RecordingFamilyBus::Deliver(const platform::FamilyNotification &notification) const
{
    for (const auto &handler : m_handlers)
        handler(notification);
}

} // namespace corvane::test
