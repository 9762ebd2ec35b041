#pragma once

#include "platform/clock.h"

#include <atomic>

namespace corvane::test {

/// A clock that stands still until the test moves it.
class FakeClock final : public platform::Clock
{
public:
    explicit FakeClock(TimePoint start = TimePoint{});

    TimePoint Now() const override;
    void Set(TimePoint moment);
    void Advance(std::chrono::milliseconds step);

private:
    std::atomic<TimePoint::rep> m_ticks;
};

/// A local wall-clock moment (year, month, day, hours, minutes, seconds) as a time point.
platform::Clock::TimePoint LocalMoment(int year, int month, int day, int hours, int minutes, int seconds);

} // namespace corvane::test
