#pragma once

#include <QDateTime>
#include <QString>

namespace corvane {

/// The time of day in the user's long time format (for example 14:03:27), without a time zone.
QString LongTimeText(const QDateTime &moment);

/// A Qt time format without its time zone: each run of "t" that stands as a word of its own goes, with the blanks
/// around it (the user's long time setting never shows a zone).
QString WithoutTimeZone(const QString &format);

/// The date in the user's short date format.
QString ShortDateText(const QDateTime &moment);

/// Short date, a blank, long time: how run lines and error blocks show a moment.
QString ShortDateLongTimeText(const QDateTime &moment);

} // namespace corvane
