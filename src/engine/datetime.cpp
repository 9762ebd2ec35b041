#include "engine/datetime.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane {

namespace {

constexpr qint64 MillisecondsPerDay = 86'400'000;

QDateTime Epoch()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
}

} // namespace

TDateTime ToDateTime(platform::Clock::TimePoint moment)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    const qint64 days = Epoch().date().daysTo(local.date());
    const qint64 msOfDay = local.time().msecsSinceStartOfDay();
    return static_cast<double>(days) + static_cast<double>(msOfDay) / MillisecondsPerDay;
}

std::chrono::milliseconds WallTimeUntil(const platform::Clock &clock, TDateTime moment)
{
    using std::chrono::milliseconds;
    const auto offset = [](platform::Clock::TimePoint t) {
        const auto ms = std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count();
        return milliseconds(std::int64_t{QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc()} * 1000);
    };
    const platform::Clock::TimePoint now = clock.Now();
    const TDateTime localNow = ToDateTime(now);
    if (localNow >= moment)
        return milliseconds(0);
    // As far as the local clock goes: right unless the offset from UTC changes on the way.
    const auto local = milliseconds(std::llround((moment - localNow) / OneSecond * 1000));
    const platform::Clock::TimePoint plain = now + local;
    const milliseconds gained = offset(plain) - offset(now);
    if (gained == milliseconds(0))
        return local;
    // The clock jumps by what it gained (or goes back by what it lost) on the way, so the moment comes that much
    // sooner (or later); a moment inside a spring gap is passed when the gap ends.
    platform::Clock::TimePoint due = plain - gained;
    if (gained > milliseconds(0)) {
        platform::Clock::TimePoint before = now;
        platform::Clock::TimePoint after = plain;
        while (after - before > milliseconds(1)) {
            const platform::Clock::TimePoint middle = before + (after - before) / 2;
            (offset(middle) == offset(now) ? before : after) = middle;
        }
        due = std::max(due, after);
    }
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(due - now));
}

platform::Clock::TimePoint FromDateTime(TDateTime value)
{
    const double wholeDays = std::floor(value);
    const auto msOfDay = static_cast<int>(std::llround((value - wholeDays) * MillisecondsPerDay));
    const QDate date = Epoch().date().addDays(static_cast<qint64>(wholeDays));
    const QDateTime local = QDateTime(date, QTime(0, 0), Qt::LocalTime).addMSecs(msOfDay);
    return platform::Clock::TimePoint(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

} // namespace corvane
