// The one reader of request values: exact durations, times of day, numbers and program names, the quoting of bad
// values in messages, and the kinds told apart by their words, each reading its own request.

#include "engine/condition_kind.h"
#include "engine/request_limits.h"
#include "engine/request_values.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

// A bare number counts minutes. Otherwise the text is h, m and s parts in that order, each at most
// once, so 1h30m15s = 3600 + 1800 + 15 = 5415. 525600 minutes (31536000 s) is the most accepted;
// signs, spaces, line ends, other scripts' digits and zero are refused.
TEST(RequestValues, DurationsAreReadExactly)
{
    struct Case
    {
        QString text;
        std::optional<std::int64_t> seconds;
    };
    const Case cases[] = {
        {u"30"_s, 1800},
        {u"90s"_s, 90},
        {u"2h"_s, 7200},
        {u"1h30m"_s, 5400},
        {u"1h30m15s"_s, 5415},
        {u"1h15s"_s, 3615},
        {u"525600"_s, 31536000},
        {u"1s"_s, 1},
        {u"525601"_s, std::nullopt},
        {u"0s"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"h"_s, std::nullopt},
        {u"30m1h"_s, std::nullopt},
        {u"1h1h"_s, std::nullopt},
        {u"1m2"_s, std::nullopt},
        {u"-5"_s, std::nullopt},
        {u"+5"_s, std::nullopt},
        {u"30\n"_s, std::nullopt},
        {u"30s\n"_s, std::nullopt},
        {u" 30"_s, std::nullopt},
        {u"30 "_s, std::nullopt},
        {u"1 h"_s, std::nullopt},
        {u"1234567890s"_s, std::nullopt},
        {u"\u0663\u0660"_s, std::nullopt}, // digits of another script
        {QString(100000, u'9'), std::nullopt},
    };
    for (const Case &c : cases) {
        // QuotedValue keeps a failing case readable in the trace even when it holds line ends.
        SCOPED_TRACE(QuotedValue(c.text).toStdString());
        EXPECT_EQ(ReadDuration(c.text), c.seconds);
    }
}

TEST(RequestValues, TimesNumbersAndNamesAreReadExactly)
{
    // A time of day is a fraction of a day: 0:05 is 300 × OneSecond.
    const auto time = [](int hours, int minutes) { return (hours * 3600 + minutes * 60) * OneSecond; };
    EXPECT_EQ(ReadTimeOfDay(u"0:05"), time(0, 5));
    EXPECT_EQ(ReadTimeOfDay(u"23:59"), time(23, 59));
    // Hours take one or two digits from 0 to 23, minutes exactly two from 00 to 59; seconds,
    // padding and line ends are refused.
    for (const QString &bad : QStringList{u"24:00"_s, u"23:60"_s, u"1:5"_s, u"123:00"_s, u"01:05\n"_s, u" 01:05"_s,
                                          u"01:05 "_s, u"01:05:00"_s, u":05"_s, u""_s}) {
        SCOPED_TRACE(QuotedValue(bad).toStdString());
        EXPECT_FALSE(ReadTimeOfDay(bad));
    }

    EXPECT_EQ(ReadWholeNumber(u"50"), 50);
    EXPECT_EQ(ReadWholeNumber(u"-5"), -5);
    // Only an optional minus and decimal digits are read, and a 19-digit value is refused as too
    // large.
    for (const QString &bad :
         {u" 50"_s, u"50 "_s, u"50\n"_s, u"+5"_s, u"-"_s, u""_s, u"5e2"_s, u"1234567890123456789"_s}) {
        SCOPED_TRACE(QuotedValue(bad).toStdString());
        EXPECT_FALSE(ReadWholeNumber(bad));
    }

    // Names are lower-cased, and an inner space is kept.
    EXPECT_EQ(ReadProgramName(u"FFmpeg"), u"ffmpeg"_s);
    EXPECT_EQ(ReadProgramName(u"Web Content"), u"web content"_s);
    EXPECT_EQ(ReadProgramName(QString(request_limits::NameLength, u'a')), QString(request_limits::NameLength, u'a'));
    // A lone low surrogate, as left by bytes that were not UTF-8, makes a name unreadable.
    const QString unpaired(QChar(static_cast<char16_t>(0xDCE9)));
    // Paths, the dot names, spaces at either end, control characters and names over NameLength are
    // all refused.
    for (const QString &bad :
         QStringList{u""_s, u"/usr/bin/rsync"_s, u"."_s, u".."_s, u" rsync"_s, u"rsync "_s, u"rsync\n"_s, u"rs\tync"_s,
                     u"caf"_s + unpaired, QString(request_limits::NameLength + 1, u'a')}) {
        SCOPED_TRACE(QuotedValue(bad).toStdString());
        EXPECT_FALSE(ReadProgramName(bad));
    }
}

// Quoting wraps the text in single quotes and escapes backslashes, control characters and
// invisible format characters. A lone surrogate shows as its low byte, so 0xDCE9 gives \xE9, and
// long text is cut at QuotedLength and ends with an ellipsis.
TEST(RequestValues, AQuotedValueIsShortAndShowsItsControlCharacters)
{
    struct Case
    {
        QString text;
        QString quoted;
    };
    const Case cases[] = {
        {u"banana"_s, u"'banana'"_s},
        {u""_s, u"''"_s},
        {u"a\nb\r\tc"_s, u"'a\\nb\\r\\tc'"_s},
        {u"back\\slash"_s, u"'back\\\\slash'"_s},
        {u"\x1b[31m"_s, u"'\\x1B[31m'"_s},
        {u"\u2028\u202e"_s, u"'\\u2028\\u202E'"_s},
        {u"caf"_s + QChar(static_cast<char16_t>(0xDCE9)), u"'caf\\xE9'"_s},
        {u"caf\u00e9 \U0001F600"_s, u"'caf\u00e9 \U0001F600'"_s},
        {QString(10'000'000, u'x'), u"'"_s + QString(request_limits::QuotedLength, u'x') + u"\u2026'"_s},
        // The limit counts the escapes: a value of bytes that were no UTF-8 is cut as short.
        {QString(100, QChar(static_cast<char16_t>(0xDCA5))), u"'"_s + u"\\xA5"_s.repeated(10) + u"\u2026'"_s},
        {u"ab"_s + QString(100, u'\n'), u"'ab"_s + u"\\n"_s.repeated(19) + u"\u2026'"_s},
    };
    // In the last two cases an escape is kept whole or dropped: ten 4-character \xA5 escapes and 2
    // + 19 × 2 characters both come to 40.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quoted.toStdString());
        EXPECT_EQ(QuotedValue(c.text), c.quoted);
    }
}

// Kinds are listed by stored number, and each is found by its exact lower-case word or by its
// number. A capitalised word, or 8 (one past the last kind), finds nothing.
TEST(ConditionKinds, AreToldApartByTheirWordsAndKeepTheirStoredNumbers)
{
    // The numbers are what settings files and the language files' item lists hold: they never change.
    const std::vector<std::pair<QString, std::int32_t>> stored{
        {u"delay"_s, 0},    {u"time"_s, 1},    {u"idle"_s, 2},     {u"cpu"_s, 3},
        {u"programs"_s, 4}, {u"network"_s, 5}, {u"playback"_s, 6}, {u"battery"_s, 7},
    };
    ASSERT_EQ(ConditionKinds().size(), stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const TConditionKind *kind = ConditionKinds()[i];
        EXPECT_EQ(kind->ControlWord(), stored[i].first) << "listed by their stored numbers";
        EXPECT_EQ(kind->Kind(), stored[i].second);
        EXPECT_EQ(FindConditionKind(QStringView(stored[i].first)), kind);
        EXPECT_EQ(FindConditionKind(stored[i].second), kind);
    }
    EXPECT_EQ(FindConditionKind(u"Delay"), nullptr);
    EXPECT_EQ(FindConditionKind(8), nullptr);

    // Across all kinds, first command options and status keys must be unique. Every option must
    // name a key that RequestValues gives even for an empty action.
    std::set<QString> firstOptions;
    std::set<QString> words;
    for (const TConditionKind *kind : ConditionKinds()) {
        SCOPED_TRACE(kind->ControlWord().toStdString());
        ASSERT_FALSE(kind->CommandOptions().empty()) << "every kind can be asked for on the command line";
        EXPECT_TRUE(firstOptions.insert(QString::fromUtf16(kind->CommandOptions().front().option)).second);
        EXPECT_FALSE(kind->Words().empty()) << "every kind brings its status words";
        for (const TKindWord &word : kind->Words())
            EXPECT_TRUE(words.insert(QString::fromUtf16(word.key)).second) << "a status key of two kinds";
        for (const TCommandOption &option : kind->CommandOptions())
            EXPECT_TRUE(kind->RequestValues({}).contains(QString::fromUtf16(option.requestKey)))
                << "an option for a value the request has no key for";
    }
}

// Per kind, values made from an action read back into an action that gives the same values. An
// empty value set is refused with an error naming one of that kind's keys.
TEST(ConditionKinds, EachReadsTheRequestItsValuesMake)
{
    const auto action = [](const QString &word) {
        TShutdownAction made;
        made.Condition = FindConditionKind(QStringView(word))->Kind();
        return made;
    };
    std::vector<TShutdownAction> actions;
    actions.push_back(action(u"delay"_s));
    actions.back().Seconds = 1800;
    actions.push_back(action(u"time"_s));
    actions.back().ExactTime = (23 * 3600 + 5 * 60) * OneSecond;
    actions.push_back(action(u"idle"_s));
    actions.back().Seconds = 600;
    actions.push_back(action(u"cpu"_s));
    actions.back().CpuLimit = 10;
    actions.back().Seconds = 300;
    actions.push_back(action(u"programs"_s));
    actions.back().Programs = QStringList{u"rsync"_s, u"ffmpeg"_s};
    actions.push_back(action(u"network"_s));
    actions.back().Threshold = 20;
    actions.back().Seconds = 300;
    actions.push_back(action(u"playback"_s));
    actions.back().Seconds = 90;
    actions.push_back(action(u"battery"_s));
    actions.back().Threshold = 10;
    ASSERT_EQ(actions.size(), ConditionKinds().size());
    for (const TShutdownAction &given : actions) {
        const TConditionKind &kind = *FindConditionKind(given.Condition);
        SCOPED_TRACE(kind.ControlWord().toStdString());
        TShutdownAction read;
        read.Condition = given.Condition;
        // ReadRequest returns an error, so an empty result means the values were accepted.
        EXPECT_FALSE(kind.ReadRequest(kind.RequestValues(given), read));
        EXPECT_EQ(kind.RequestValues(read), kind.RequestValues(given));
        TShutdownAction refused;
        const std::optional<TRequestError> error = kind.ReadRequest({}, refused);
        ASSERT_TRUE(error) << "a request without its values";
        EXPECT_TRUE(kind.RequestValues(given).contains(error->key)) << error->key.toStdString();
    }
}

TEST(RequestValues, NamesAreLimitedInNumberAndReadOnceEach)
{
    std::optional<QStringList> names;
    // Names are lower-cased before duplicates are dropped, so Rsync and rsync count once and
    // first-seen order is kept.
    EXPECT_FALSE(ReadRequestNames({{u"names"_s, QStringList{u"Rsync"_s, u"rsync"_s, u"ffmpeg"_s}}}, u"names"_s, names));
    EXPECT_EQ(names, (QStringList{u"rsync"_s, u"ffmpeg"_s}));

    QStringList most;
    // Exactly NamesPerCondition names pass; one more is refused with a message that states the
    // limit.
    for (int i = 0; i < request_limits::NamesPerCondition; ++i)
        most.append(u"p"_s + QString::number(i));
    EXPECT_FALSE(ReadRequestNames({{u"names"_s, most}}, u"names"_s, names));
    most.append(u"one-more"_s);
    const std::optional<TRequestError> error = ReadRequestNames({{u"names"_s, most}}, u"names"_s, names);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.contains(QString::number(request_limits::NamesPerCondition)));

    // A name carrying a newline and a text shaped like a log line must not start a new line in the
    // log, so the message shows it escaped.
    const std::optional<TRequestError> forged =
        ReadRequestNames({{u"names"_s, QStringList{u"x\n00:00:00 Err (common): forged"_s}}}, u"names"_s, names);
    ASSERT_TRUE(forged);
    EXPECT_FALSE(forged->message.contains(u'\n')) << forged->message.toStdString();
    EXPECT_TRUE(forged->message.contains(u"'x\\n00:00:00"_s)) << forged->message.toStdString();
}

} // namespace
} // namespace corvane
