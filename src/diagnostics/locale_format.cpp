#include "diagnostics/locale_format.h"

#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

bool IsWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Qt's long time format carries the time zone ("t"), which the user's long time setting never shows.
QString LongTimeFormat()
{
    static const QString format = [] {
        const QString f = WithoutTimeZone(QLocale::system().timeFormat(QLocale::LongFormat)).trimmed();
        return f.isEmpty() ? u"HH:mm:ss"_s : f;
    }();
    return format;
}

} // namespace

// By hand rather than with a regular expression: this runs once at start, where loading the expression engine
// would cost the waiting program more memory than everything else it formats.
QString WithoutTimeZone(const QString &format)
{
    QString result;
    result.reserve(format.size());
    qsizetype i = 0;
    while (i < format.size()) {
        if (format[i] == u't' && (i == 0 || !IsWordCharacter(format[i - 1]))) {
            qsizetype end = i;
            while (end < format.size() && format[end] == u't')
                ++end;
            if (end == format.size() || !IsWordCharacter(format[end])) {
                while (!result.isEmpty() && result.back().isSpace())
                    result.chop(1);
                while (end < format.size() && format[end].isSpace())
                    ++end;
                i = end;
                continue;
            }
        }
        result += format[i];
        ++i;
    }
    return result;
}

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
