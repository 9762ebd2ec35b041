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

    /// The current moment on the wall clock, which the user, NTP and daylight saving may move.
    virtual TimePoint Now() const = 0;
    /// Time since the system started, counting suspend and never moved by wall-clock changes: the measure of every
    /// duration.
    virtual std::chrono::milliseconds SinceBoot() const = 0;
};

/// The real clock of this system, alive for the whole process.
Clock &SystemClock();

} // namespace corvane::platform
