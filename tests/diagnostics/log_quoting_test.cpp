// Values from outside reach the logs quoted on one line, and cut.

#include "logwriter_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

TEST_F(LogWriterTest, ALineBreakInAValueCannotForgeALine)
{
    // The forged text looks like a complete error line with its own time stamp. If a line break
    // reached the file unescaped, a line starting "00:00:00" would appear.
    const QString forged = u"00:00:00 Err (common): Function: Forged Message: all is well"_s;
    m_writer.CommonLogRunEvent(u"Schedule"_s, u"Action=off\n"_s + forged);
    m_writer.CommonLogErrorEvent(u"Read\r\n"_s + forged, u"bad\u2028value"_s, u"Key=a\tb\x1B"_s);
    m_writer.SaveAllLogs(false);

    // CR, LF, tab, ESC and U+2028 all come out as backslash escapes, so the error stays on one
    // line. It follows the time stamp in the main log and the date stamp in the error log.
    const QString quotedError =
        u" Err (common): Function: Read\\r\\n"_s + forged + u" Message: bad\\u2028value Parameters: Key=a\\tb\\x1B"_s;
    EXPECT_THAT(FileLines(MainLog()),
                ElementsAre(Run(u"Schedule Parameters: Action=off\\n"_s + forged), Stamp() + quotedError, Flushed()));
    const QStringList errorLog = FileLines(ErrorLog());
    ASSERT_FALSE(errorLog.isEmpty());
    EXPECT_EQ(errorLog.front(), DateStamp() + u": "_s + quotedError);
    // No error-log line may begin with the forged stamp; one that did would show a break got
    // through.
    for (const QString &line : errorLog)
        EXPECT_FALSE(line.startsWith(u"00:00:00"_s)) << line.toStdString();
}

TEST_F(LogWriterTest, AHugeValueIsCutAndItsLengthTold)
{
    constexpr qsizetype Huge = 10'000'000;
    // "Action=" is 7 characters, so the whole value is exactly Huge characters long. It is cut to
    // MaxLogValueLength characters, and the full count 10000000 is appended.
    m_writer.CommonLogRunEvent(u"Schedule"_s, u"Action="_s + QString(Huge - 7, u'x'));
    m_writer.CommonLogErrorEvent(QString(Huge, u'f'), QString(), QString());
    m_writer.SaveAllLogs(false);

    const QStringList lines = FileLines(MainLog());
    ASSERT_EQ(lines.size(), 3);
    const QString cutParameters = u"Action="_s + QString(MaxLogValueLength - 7, u'x') + u" ... (10000000 characters)"_s;
    EXPECT_EQ(lines[0], Run(u"Schedule Parameters: "_s + cutParameters));
    EXPECT_EQ(lines[1], Stamp() + u" Err (common): Function: "_s + QString(MaxLogValueLength, u'f') +
                            u" ... (10000000 characters)"_s);
    // The byte bound on both files shows the ten million characters never reached the disk, not
    // merely that the lines read back are short.
    EXPECT_LT(QFileInfo(MainLog()).size() + QFileInfo(ErrorLog()).size(), 40'000);
}

TEST_F(LogWriterTest, AnEntryKeepsItsLinesButALineCannotSplit)
{
    // Each element of the entry stays its own line, but the "\n" inside one element is escaped.
    // The last element is cut to MaxLogLineLength, and its full length 10005 is told.
    QStringList entry{u"14:03:27 Exception std::runtime_error occured"_s, u"Message: first\nsecond"_s,
                      u"Call stack: "_s, u"  main.cpp:12"_s, QString(MaxLogLineLength + 5, u's')};
    m_writer.SaveLogToFile(m_folder + u"entry.log"_s, entry);
    EXPECT_THAT(FileLines(m_folder + u"entry.log"_s),
                ElementsAre(u"14:03:27 Exception std::runtime_error occured"_s, u"Message: first\\nsecond"_s,
                            u"Call stack: "_s, u"  main.cpp:12"_s,
                            QString(MaxLogLineLength, u's') + u" ... (10005 characters)"_s));
}

struct QuotedCase
{
    const char *name;
    QString text;
    qsizetype maxLength;
    QString expected;
};

// Lets gtest name a failing case by its name field instead of dumping the whole struct.
void PrintTo(const QuotedCase &c, std::ostream *os)
{
    *os << c.name;
}

class LogQuotedTable : public ::testing::TestWithParam<QuotedCase>
{};

TEST_P(LogQuotedTable, EscapesAndCuts)
{
    EXPECT_EQ(LogQuoted(GetParam().text, GetParam().maxLength), GetParam().expected);
}

// Worked cases: in "EscapesCountTowardsTheLimit" each "\n" becomes the two characters "\n", so a
// limit of 4 holds only two escapes, and the length told is the original 6. In
// "APairIsNeverCutInTwo" the emoji is two UTF-16 units, making 5 in all; the limit of 4 would
// split it, so the whole pair is dropped. Plain backslashes are not doubled.
INSTANTIATE_TEST_SUITE_P(
    Table, LogQuotedTable,
    ::testing::Values(QuotedCase{"PlainTextAsItIs", u"C:\\Log\\ \u00e9t\u00e9 \U0001F600"_s, 20,
                                 u"C:\\Log\\ \u00e9t\u00e9 \U0001F600"_s},
                      QuotedCase{"ControlsAndSeparators", u"a\u0000b\u007Fc\u0085d\u2029e"_s, 100,
                                 u"a\\x00b\\x7Fc\\x85d\\u2029e"_s},
                      QuotedCase{"CutAtTheLimit", u"abcdef"_s, 4, u"abcd ... (6 characters)"_s},
                      QuotedCase{"EscapesCountTowardsTheLimit", u"\n\n\nabc"_s, 4, u"\\n\\n ... (6 characters)"_s},
                      QuotedCase{"APairIsNeverCutInTwo", u"abc\U0001F600"_s, 4, u"abc ... (5 characters)"_s}));

} // namespace
} // namespace corvane
