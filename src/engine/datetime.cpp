#include "engine/datetime.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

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

platform::Clock::TimePoint FromDateTime(TDateTime value)
{
    const double wholeDays = std::floor(value);
    const auto msOfDay = static_cast<int>(std::llround((value - wholeDays) * MillisecondsPerDay));
    const QDate date = Epoch().date().addDays(static_cast<qint64>(wholeDays));
    const QDateTime local = QDateTime(date, QTime(0, 0), Qt::LocalTime).addMSecs(msOfDay);
    return platform::Clock::TimePoint(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

} // namespace corvane
