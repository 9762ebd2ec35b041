#pragma once

#include <QDateTime>
#include <QString>

namespace corvane {

/// The time of day in the user's long time format (for example 14:03:27), without a time zone.
QString LongTimeText(const QDateTime &moment);

/// The date in the user's short date format.
QString ShortDateText(const QDateTime &moment);

/// Short date, a blank, long time: how run lines and error blocks show a moment.
QString ShortDateLongTimeText(const QDateTime &moment);

} // namespace corvane
