#pragma once

#include <chrono>
#include <functional>

namespace corvane::test {

/// Long enough for a message to cross a private bus on a loaded machine.
inline constexpr std::chrono::milliseconds EventWait{5000};

/// Runs this thread's event loop until done() holds or the time is up; whether done() holds then.
bool ProcessEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = EventWait);

} // namespace corvane::test
