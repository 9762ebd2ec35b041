#pragma once

#include "platform/clock.h"

#include <atomic>

namespace corvane::test {

/// A clock that stands still until the test moves it. Advance moves the wall clock and the time since boot
/// together, as time passing does; Set and StepWall move only the wall clock, as the user, NTP or a daylight-saving
/// change do.
class FakeClock final : public platform::Clock
{
public:
    explicit FakeClock(TimePoint start = TimePoint{});

    TimePoint Now() const override;
    std::chrono::milliseconds SinceBoot() const override;
    void Set(TimePoint moment);
    void Advance(std::chrono::milliseconds step);
    /// Moves the wall clock alone by step (which may be negative).
    void StepWall(std::chrono::milliseconds step);

private:
    std::atomic<TimePoint::rep> m_ticks;
    std::atomic<std::chrono::milliseconds::rep> m_sinceBoot{std::chrono::hours(1) / std::chrono::milliseconds(1)};
};

/// A local wall-clock moment (year, month, day, hours, minutes, seconds) as a time point.
platform::Clock::TimePoint LocalMoment(int year, int month, int day, int hours, int minutes, int seconds);

} // namespace corvane::test
