#include "diagnostics/locale_format.h"

#include <QLocale>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// Qt's long time format carries the time zone ("t"), which the user's long time setting never shows.
QString LongTimeFormat()
{
    static const QString format = [] {
        QString f = QLocale::system().timeFormat(QLocale::LongFormat);
        f.remove(QRegularExpression(u"\\s*\\bt+\\b\\s*"_s));
        f = f.trimmed();
        return f.isEmpty() ? u"HH:mm:ss"_s : f;
    }();
    return format;
}

} // namespace

QString LongTimeText(const QDateTime &moment)
{
    return QLocale::system().toString(moment.time(), LongTimeFormat());
}

QString ShortDateText(const QDateTime &moment)
{
    return QLocale::system().toString(moment.date(), QLocale::ShortFormat);
}

QString ShortDateLongTimeText(const QDateTime &moment)
{
    return ShortDateText(moment) + u' ' + LongTimeText(moment);
}

} // namespace corvane
