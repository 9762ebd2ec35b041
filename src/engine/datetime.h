#pragma once

#include "platform/clock.h"

namespace corvane {

/// Days since 30 December 1899 00:00 local time; the fraction is the time of day.
using TDateTime = double;

/// One second as a fraction of a day; every seconds-to-days conversion multiplies by it.
inline constexpr double OneSecond = 1.15740740740741E-5;

/// The moment as a local TDateTime.
TDateTime ToDateTime(platform::Clock::TimePoint moment);

/// The local TDateTime as a moment (whole milliseconds).
platform::Clock::TimePoint FromDateTime(TDateTime value);

/// The real time from the clock's moment until its local wall clock first shows a time later than moment: across a
/// daylight-saving change the hour gained or lost counts, a moment inside the spring gap comes at the end of the
/// gap, and one in the repeated autumn hour at its first occurrence. Zero when the moment has passed.
std::chrono::milliseconds WallTimeUntil(const platform::Clock &clock, TDateTime moment);

/// The current local TDateTime read from the given clock.
inline TDateTime Now(const platform::Clock &clock)
{
    return ToDateTime(clock.Now());
}

} // namespace corvane
