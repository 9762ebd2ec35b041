/*
 * A test clock kept in two atomic counters: wall time in the time point's own ticks and time since
 * boot in milliseconds. Threads reading Now and SinceBoot always see whole values while a test
 * moves them.
 */
#include "helpers/fake_clock.h"

#include <QDateTime>

namespace corvane::test {

FakeClock::FakeClock(TimePoint start) : m_ticks(start.time_since_epoch().count()) {}

platform::Clock::TimePoint FakeClock::Now() const
{
    return TimePoint(TimePoint::duration(m_ticks.load()));
}

std::chrono::milliseconds FakeClock::SinceBoot() const
{
    return std::chrono::milliseconds(m_sinceBoot.load());
}

void FakeClock::StepWall(std::chrono::milliseconds step)
{
    // duration_cast truncates toward zero if the time point's ticks are coarser than milliseconds.
    m_ticks.fetch_add(std::chrono::duration_cast<TimePoint::duration>(step).count());
}

void FakeClock::Set(TimePoint moment)
{
    m_ticks.store(moment.time_since_epoch().count());
}

void FakeClock::Advance(std::chrono::milliseconds step)
{
    m_ticks.fetch_add(std::chrono::duration_cast<TimePoint::duration>(step).count());
    m_sinceBoot.fetch_add(step.count());
}

platform::Clock::TimePoint LocalMoment(int year, int month, int day, int hours, int minutes, int seconds)
{
    const QDateTime local(QDate(year, month, day), QTime(hours, minutes, seconds), Qt::LocalTime);
    // toMSecsSinceEpoch applies the local zone's offset for that date; the time point converts the
    // milliseconds into its own duration.
    return platform::Clock::TimePoint(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

} // namespace corvane::test
