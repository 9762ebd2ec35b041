#pragma once

#include <chrono>

namespace corvane::platform {

/// The one source of the current moment; tests hand in a clock they move themselves.
class Clock
{
public:
    using TimePoint = std::chrono::system_clock::time_point;

    Clock() = default;
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;
    virtual ~Clock() = default;

    /// The current moment.
    virtual TimePoint Now() const = 0;
};

/// The real clock of this system, alive for the whole process.
Clock &SystemClock();

} // namespace corvane::platform
