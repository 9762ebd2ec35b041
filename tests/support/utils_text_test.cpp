/*
 * Table tests for the text helpers: trimming, cutting from the left and right, lenient integer
 * reading, removal of an ampersand, path parts, relative keys, upper-casing, and copies into
 * char16_t buffers. Narrow and wide variants run on the same inputs, so where they differ the
 * table shows both results side by side. The buffer test fills the target with a sentinel before
 * each copy to show where writing stopped.
 */
#include "support/brix_utils.h"

#include "helpers/utils_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

TEST(TrimTest, StripsEveryCodeUpTo32AndNothingAbove)
{
    struct Case
    {
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {u"  a b \t\r\n"_s, u"a b"_s},
        {u"\x01\x1Fx\x7F"_s, u"x\x7F"_s},         // control codes are blanks here, DEL (127) is not
        {u"\u00A0x\u00A0"_s, u"\u00A0x\u00A0"_s}, // a no-break space is above 32 and stays
        {u" \t "_s, QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        // Trim and WideTrim must agree on every case, the null QString included.
        EXPECT_EQ(Trim(c.input), c.expected) << c.input.toStdString();
        EXPECT_EQ(WideTrim(c.input), c.expected) << c.input.toStdString();
    }
}

TEST(StrLeftRightTest, NarrowAndWideDifferWhereTheTextIsTooShort)
{
    struct Case
    {
        QString s;
        int n;
        QString strLeft;
        QString wideStrLeft;
        QString strRight;
        QString wideStrRight;
    };
    // As the table has it, StrLeft drops n characters from the start and StrRight drops n from the
    // end. They differ from the wide forms only when n reaches or passes the length or is not
    // positive: for "abc" with n=5, StrLeft gives empty while WideStrLeft gives "abc".
    const Case cases[] = {
        {u"abc"_s, 1, u"bc"_s, u"bc"_s, u"ab"_s, u"ab"_s},
        {u"abc"_s, 3, QString(), QString(), QString(), QString()},
        {u"abc"_s, 5, QString(), u"abc"_s, QString(), u"abc"_s},
        {u"abc"_s, 0, u"abc"_s, u"abc"_s, QString(), u"abc"_s},
        {u"abc"_s, -1, u"abc"_s, u"abc"_s, QString(), u"abc"_s},
        {u"/folder/"_s, 1, u"folder/"_s, u"folder/"_s, u"/folder"_s, u"/folder"_s},
        {QString(), 0, QString(), QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s.toStdString() + " n=" + std::to_string(c.n));
        EXPECT_EQ(StrLeft(c.s, c.n), c.strLeft);
        EXPECT_EQ(WideStrLeft(c.s, c.n), c.wideStrLeft);
        EXPECT_EQ(StrRight(c.s, c.n), c.strRight);
        EXPECT_EQ(WideStrRight(c.s, c.n), c.wideStrRight);
    }
}

TEST(StrToIntTest, ReadsTheNumberAtTheStartAndNeverFails)
{
    struct Case
    {
        QString input;
        int expected;
    };
    // Reading stops before the digit that would overflow: "3000000000" yields 300000000, and
    // "$123456789" stops after eight hex digits at 0x12345678. "$FFFFFFFF" fits the 32 bits and
    // reads as -1.
    const Case cases[] = {
        {u"12ab"_s, 12},
        {u"x"_s, 0},
        {QString(), 0},
        {u"  \t-42"_s, -42},
        {u"+7"_s, 7},
        {u"1 2"_s, 1},
        {u"$1F"_s, 31},
        {u"0x1f"_s, 31},
        {u"0X10g"_s, 16},
        {u"-$10"_s, -16},
        {u"$FFFFFFFF"_s, -1},
        {u"$"_s, 0},
        {u"0x"_s, 0},
        {u"2147483647"_s, INT_MAX},
        {u"-2147483648"_s, INT_MIN},
        // A digit that would leave the 32-bit range is where reading stops.
        {u"3000000000"_s, 300000000},
        {u"$123456789"_s, 0x12345678},
        {u"\u0661\u0662"_s, 0}, // digits of other scripts are not decimal digits here
    };
    for (const Case &c : cases)
        EXPECT_EQ(StrToInt(c.input), c.expected) << c.input.toStdString();
}

TEST(DeleteAmperstandTest, RemovesOnlyTheFirstMark)
{
    // Only the first single ampersand goes; in "&&x" the first of the pair is removed, leaving
    // "&x".
    const std::array<std::pair<QString, QString>, 5> cases{{
        {u"Save &as && exit"_s, u"Save as && exit"_s},
        {u"&&x"_s, u"&x"_s},
        {u"&"_s, QString()},
        {u"E&xit&"_s, u"Exit&"_s},
        {u"none"_s, u"none"_s},
    }};
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(DeleteAmperstand(input), expected) << input.toStdString();
}

TEST(PathTextTest, FolderPartEndsAtTheLastSeparator)
{
    // The folder part keeps its trailing separator, and a name without "/" has none.
    const std::array<std::pair<QString, QString>, 6> cases{{
        {u"/home/user/file.txt"_s, u"/home/user/"_s},
        {u"/home/user/"_s, u"/home/user/"_s},
        {u"/file"_s, u"/"_s},
        {u"file"_s, QString()},
        {u"name:with:colons"_s, QString()}, // a colon is an ordinary character in a file name here
        {QString(), QString()},
    }};
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(ExtractFilePath(input), expected) << input.toStdString();

    // LastDelimiter counts from 1: the '.' in "a/b.c" sits at index 3, so it gives 4, and it gives
    // 0 when no delimiter occurs.
    EXPECT_EQ(LastDelimiter(u"/."_s, u"a/b.c"_s), 4);
    EXPECT_EQ(LastDelimiter(u"/."_s, u"abc"_s), 0);
    EXPECT_EQ(LastDelimiter(QString(), u"abc"_s), 0);
}

TEST(IsRelativeTest, OnlyALeadingBackslashMakesAKeyAbsolute)
{
    // Only a leading backslash makes a key absolute; a leading forward slash still counts as
    // relative.
    EXPECT_FALSE(IsRelative(u"\\Software\\Ostrelware"_s));
    EXPECT_TRUE(IsRelative(u"Software\\Ostrelware"_s));
    EXPECT_TRUE(IsRelative(u"/Software"_s));
    EXPECT_TRUE(IsRelative(QString()));
}

TEST(AnsiUpperCaseTest, UpperCasesLettersBeyondAscii)
{
    EXPECT_EQ(AnsiUpperCase(u"abc \u00E4\u00F6\u00FC 1"_s), u"ABC \u00C4\u00D6\u00DC 1"_s);
}

// The buffer routines: a sentinel after the copied text shows that nothing is written past its terminator.
TEST(BufferCopyTest, CopiesStopAtTheirLimitAndTerminate)
{
    constexpr char16_t kSentinel = u'#';
    std::array<char16_t, 16> dest{};

    dest.fill(kSentinel);
    // With a limit of 3, three characters are copied and the terminator lands at index 3, so index
    // 4 keeps the sentinel.
    EXPECT_EQ(WStrLCopy(dest.data(), u"hello", 3), dest.data());
    EXPECT_EQ(StrPas(dest.data()), u"hel"_s);
    EXPECT_EQ(dest[4], kSentinel);

    dest.fill(kSentinel);
    // The copy stops at the zero inside the literal, so the terminator is at index 2 and index 3
    // is untouched.
    WStrLCopy(dest.data(), u"ab\0cd", 10);
    EXPECT_EQ(StrPas(dest.data()), u"ab"_s);
    EXPECT_EQ(dest[3], kSentinel);

    dest.fill(kSentinel);
    // A negative limit copies nothing and writes only the terminator.
    WStrLCopy(dest.data(), u"abc", -1);
    EXPECT_EQ(dest[0], u'\0');
    EXPECT_EQ(dest[1], kSentinel);

    dest.fill(kSentinel);
    // "text" fills indexes 0 to 3 and the terminator takes index 4, leaving index 5 as the
    // sentinel.
    StrPCopy(dest.data(), u"text"_s);
    EXPECT_EQ(StrPas(dest.data()), u"text"_s);
    EXPECT_EQ(dest[5], kSentinel);

    // WideStrLCopy counts the text's own length, so it also carries a zero inside the text.
    dest.fill(kSentinel);
    const QString withZero = QString::fromUtf16(u"ab\0cd", 5);
    WideStrLCopy(dest.data(), withZero, 10);
    EXPECT_EQ(QString::fromUtf16(dest.data(), 5), withZero);
    // All five characters, the inner zero included, are copied, and the terminator follows at
    // index 5.
    EXPECT_EQ(dest[5], u'\0');
    EXPECT_EQ(dest[6], kSentinel);

    dest.fill(kSentinel);
    // A limit of 2 cuts "abcdef" to "ab", terminated at index 2.
    WideStrLCopy(dest.data(), u"abcdef"_s, 2);
    EXPECT_EQ(StrPas(dest.data()), u"ab"_s);
    EXPECT_EQ(dest[3], kSentinel);

    // A null pointer reads as an empty string.
    EXPECT_EQ(StrPas(nullptr), QString());
}

} // namespace
} // namespace corvane
