/*
 * Turns text from outside, and typed values from a request map, into checked request values. The
 * text readers share Digits, which reads a bounded run of ASCII digits and moves a cursor forward,
 * so each reader can check what follows the digits. The map readers look up a key, check its exact
 * type and its range, and write the target only on success. Otherwise they return a TRequestError
 * that names the key. QuotedValue escapes and cuts outside text so it can appear in those
 * messages. One table maps action words to kinds in both directions.
 */
#include "engine/request_values.h"

#include <QSet>

#include <array>
#include <limits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The order of these rows is the order in which ActionWords lists the words.
constexpr std::array<std::pair<QStringView, std::int32_t>, 6> ActionWordTable = {{
    {u"poweroff", TurnOff},
    {u"reboot", Restart},
    {u"suspend", Standby},
    {u"hibernate", Hibernate},
    {u"lock", LockWork},
    {u"logoff", LogOff},
}};

// The most digits a number of a duration or a request may have: past them it could not fit any limit anyway.
constexpr qsizetype DurationDigits = 9;
// Eighteen digits stay below the signed 64-bit maximum of nineteen digits, so number * 10 + digit
// cannot overflow. Nine digits times 3600 also fits.
constexpr qsizetype NumberDigits = 18;

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The ASCII digits of text from at, at most limit of them; at moves past them. Nothing when none is there or more
// than limit follow.
std::optional<std::int64_t> Digits(QStringView text, qsizetype &at, qsizetype limit)
{
    // For example, Digits("123", at, 2) reads 1 and 2, then finds a third digit with at - start ==
    // 2 and returns nothing. An overlong number is refused rather than cut short.
    const qsizetype start = at;
    std::int64_t number = 0;
    while (at < text.size() && IsAsciiDigit(text[at])) {
        if (at - start == limit)
            return std::nullopt;
        number = number * 10 + (text[at].unicode() - u'0');
        ++at;
    }
    if (at == start)
        return std::nullopt;
    return number;
}

QString Hex(unsigned value, int width)
{
    // Pads with zeros to the given width, so Hex(0x1B, 2) gives "1B" and Hex(0x2028, 4) gives
    // "2028".
    return QString::number(value, 16).toUpper().rightJustified(width, u'0');
}

} // namespace

namespace {

// One character of a quoted value, escaped where it is no printable one; advances at past it (two for a pair).
QString QuotedCharacter(QStringView text, qsizetype &at)
{
    const QChar c = text[at++];
    // A valid surrogate pair is kept as it is, two code units long, and the cursor moves past
    // both.
    if (c.isHighSurrogate() && at < text.size() && text[at].isLowSurrogate())
        return QString(c) + text[at++];
    if (c.isSurrogate()) {
        // A byte that was no UTF-8 on the command line arrives as U+DC80 to U+DCFF.
        const unsigned code = c.unicode();
        return code >= 0xDC80 && code <= 0xDCFF ? u"\\x"_s + Hex(code - 0xDC00, 2) : u"\\u"_s + Hex(code, 4);
    }
    switch (c.unicode()) {
    case u'\n':
        return u"\\n"_s;
    case u'\r':
        return u"\\r"_s;
    case u'\t':
        return u"\\t"_s;
    case u'\\':
        return u"\\\\"_s;
    default:
        break;
    }
    const QChar::Category category = c.category();
    if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph)
        return c.unicode() < 0x100 ? u"\\x"_s + Hex(c.unicode(), 2) : u"\\u"_s + Hex(c.unicode(), 4);
    return QString(c);
}

} // namespace

QString QuotedValue(QStringView text)
{
    // The limit counts what is shown, escapes included, so that a value of escapes is as short as any other.
    QString quoted;
    qsizetype at = 0;
    // Each piece is read on a copy of the cursor, so a piece that would pass the limit is not
    // consumed and an escape is never split. After 39 plain characters, a "\n" (two characters)
    // would make 41, so the loop stops at 39.
    while (at < text.size()) {
        qsizetype next = at;
        const QString piece = QuotedCharacter(text, next);
        if (quoted.size() + piece.size() > request_limits::QuotedLength)
            break;
        quoted += piece;
        at = next;
    }
    if (at < text.size())
        quoted += u'\u2026';
    // The ellipsis and the two quotes come on top of the 40 characters.
    return u'\'' + quoted + u'\'';
}

std::optional<std::int64_t> ReadDuration(QStringView text)
{
    // The length is checked first, so no more than 16 characters are ever scanned.
    if (text.isEmpty() || text.size() > request_limits::TimeLength)
        return std::nullopt;
    std::int64_t seconds = 0;
    qsizetype at = 0;
    const std::optional<std::int64_t> first = Digits(text, at, DurationDigits);
    if (!first)
        return std::nullopt;
    // A bare number means minutes: "90" gives 5400 seconds.
    if (at == text.size()) {
        seconds = *first * 60;
    } else {
        // Each unit once, hours before minutes before seconds.
        constexpr std::array<std::pair<QChar, std::int64_t>, 3> Units{{{u'h', 3600}, {u'm', 60}, {u's', 1}}};
        std::size_t nextUnit = 0;
        std::optional<std::int64_t> number = first;
        while (true) {
            // Fails when digits have no unit after them, as in "1h30", or when a unit has no
            // number before it, as in "1hm".
            if (!number || at == text.size())
                return std::nullopt;
            // The unit search starts after the last unit used, so units must come in order.
            // "1h30m" gives 3600 + 1800 = 5400. In "30m1h" the h is never found, because the
            // search begins at s.
            std::size_t unit = nextUnit;
            while (unit < Units.size() && Units[unit].first != text[at])
                ++unit;
            if (unit == Units.size())
                return std::nullopt;
            seconds += *number * Units[unit].second;
            nextUnit = unit + 1;
            ++at;
            if (at == text.size())
                break;
            number = Digits(text, at, DurationDigits);
        }
    }
    // The range is checked on the total: "0s" and "366d"-long totals such as "8785h" are refused.
    if (seconds < MinimumRequestSeconds || seconds > MaximumRequestSeconds)
        return std::nullopt;
    return seconds;
}

std::optional<TDateTime> ReadTimeOfDay(QStringView text)
{
    if (text.size() > request_limits::TimeLength)
        return std::nullopt;
    qsizetype at = 0;
    const std::optional<std::int64_t> hours = Digits(text, at, 2);
    // Hours take one or two digits, but minutes must take exactly two: "7:05" is accepted and
    // "7:5" is refused.
    if (!hours || at == text.size() || text[at] != u':')
        return std::nullopt;
    const qsizetype minuteStart = ++at;
    const std::optional<std::int64_t> minutes = Digits(text, at, 2);
    if (!minutes || at - minuteStart != 2 || at != text.size() || *hours > 23 || *minutes > 59)
        return std::nullopt;
    // The value is seconds times OneSecond: "23:00" is 82800 seconds, as a fraction of a day.
    return static_cast<double>(*hours * 3600 + *minutes * 60) * OneSecond;
}

std::optional<std::int64_t> ReadWholeNumber(QStringView text)
{
    qsizetype at = 0;
    // Only a leading "-" is taken; "+" is left in place and makes Digits find nothing. A lone "-"
    // also yields nothing.
    const bool negative = !text.isEmpty() && text.front() == u'-';
    if (negative)
        ++at;
    const std::optional<std::int64_t> number = Digits(text, at, NumberDigits);
    if (!number || at != text.size())
        return std::nullopt;
    return negative ? -*number : *number;
}

std::optional<QString> ReadProgramName(QStringView text)
{
    // Lone surrogates fail isValidUtf16; they are the form in which command-line bytes that were
    // not UTF-8 arrive.
    if (text.isEmpty() || text.size() > request_limits::NameLength || text == u"." || text == u".." ||
        text.contains(u'/') || text.front().isSpace() || text.back().isSpace() || !text.isValidUtf16())
        return std::nullopt;
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            return std::nullopt;
    }
    // Lower-casing lets names compare independently of case, and ReadRequestNames drops duplicates
    // by this lowered form.
    return text.toString().toLower();
}

std::optional<qint64> RequestInteger(const QVariant &value)
{
    // Matches on the exact stored type, so doubles, strings, booleans and a missing key all give
    // nothing.
    switch (value.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // Clamped rather than wrapped, so a huge unsigned value still fails a maximum check
        // instead of turning negative.
        if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return static_cast<qint64>(number);
    }
    default:
        return std::nullopt;
    }
}

std::optional<TRequestError> ReadRequestInteger(const QVariantMap &values, const QString &key, qint64 minimum,
                                                qint64 maximum, std::int32_t &target)
{
    const std::optional<qint64> number = RequestInteger(values.value(key));
    // A missing key, a wrong type or a value out of range all give the same message.
    if (!number || *number < minimum || *number > maximum)
        return TRequestError{key, u"must be an integer from "_s + QString::number(minimum) + u" to "_s +
                                      QString::number(maximum)};
    // The narrowing fits the limits used here: 365 days is 31,536,000 seconds, and a percent is at
    // most 99.
    target = static_cast<std::int32_t>(*number);
    return std::nullopt;
}

std::optional<TRequestError> ReadRequestSeconds(const QVariantMap &values, const QString &key, std::int32_t &target)
{
    return ReadRequestInteger(values, key, MinimumRequestSeconds, MaximumRequestSeconds, target);
}

std::optional<TRequestError> ReadRequestPercent(const QVariantMap &values, const QString &key, std::int32_t &target)
{
    return ReadRequestInteger(values, key, MinimumRequestPercent, MaximumRequestPercent, target);
}

std::optional<TRequestError> ReadRequestTimeOfDay(const QVariantMap &values, const QString &key, TDateTime &target)
{
    const QVariant value = values.value(key);
    // Only a string value is read; a number is refused even if it could stand for a time.
    const std::optional<TDateTime> time =
        value.metaType().id() == QMetaType::QString ? ReadTimeOfDay(value.toString()) : std::nullopt;
    if (!time)
        return TRequestError{key, u"must be a time of day \"HH:MM\", 00:00 to 23:59"_s};
    target = *time;
    return std::nullopt;
}

std::optional<TRequestError> ReadRequestNames(const QVariantMap &values, const QString &key,
                                              std::optional<QStringList> &target)
{
    const QVariant value = values.value(key);
    // The value must be stored as a string list exactly; other list types are refused.
    if (value.metaType().id() != QMetaType::QStringList || value.toStringList().isEmpty())
        return TRequestError{key, u"must be a non-empty array of program names"_s};
    const QStringList given = value.toStringList();
    // The count is checked before the names are read, so 101 entries are refused even if they are
    // all duplicates.
    if (given.size() > request_limits::NamesPerCondition)
        return TRequestError{key, u"holds "_s + QString::number(given.size()) + u" names, more than "_s +
                                      QString::number(request_limits::NamesPerCondition)};
    QStringList names;
    QSet<QString> seen;
    for (const QString &text : given) {
        const std::optional<QString> name = ReadProgramName(text);
        if (!name)
            return TRequestError{key, u"holds "_s + QuotedValue(text) + u", which is no program name (1 to "_s +
                                          QString::number(request_limits::NameLength) + u" characters, no folder)"_s};
        // The first occurrence keeps its position: ["Foo", "foo", "bar"] gives ["foo", "bar"].
        if (!seen.contains(*name)) {
            seen.insert(*name);
            names.append(*name);
        }
    }
    // The target is written only after every name has passed, so a failing request leaves it
    // untouched.
    target = names;
    return std::nullopt;
}

std::optional<std::int32_t> ParseActionWord(QStringView word)
{
    for (const auto &[text, kind] : ActionWordTable) {
        // The comparison is exact and case-sensitive, so "PowerOff" finds no kind.
        if (word == text)
            return kind;
    }
    return std::nullopt;
}

QString ActionWord(std::int32_t actionKind)
{
    for (const auto &[text, kind] : ActionWordTable) {
        if (kind == actionKind)
            return text.toString();
    }
    return {};
}

QString ActionWords()
{
    QStringList words;
    for (const auto &[text, kind] : ActionWordTable)
        words.append(text.toString());
    return words.join(u", "_s);
}

} // namespace corvane
