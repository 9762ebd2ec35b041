/*
 * Checks ParseCommaText against a table of texts and the item lists they must yield, one
 * parameterised case per row, then checks that lists written by ToCommaText read back unchanged.
 * The rows pin down quoting, doubled quotes, blanks and control characters as separators, empty
 * items, an unclosed quote, and a NUL ending the text.
 */
#include "localisation/comma_text.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

struct CommaCase
{
    // Shown as the case's name on failure, through PrintTo below.
    const char16_t *name;
    QString text;
    QStringList items;
};

// Lets gtest print a case by its name rather than as raw bytes of the struct.
void PrintTo(const CommaCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.name).toStdString();
}

class ParseCommaTextTest : public ::testing::TestWithParam<CommaCase>
{};

TEST_P(ParseCommaTextTest, SplitsIntoItems)
{
    EXPECT_EQ(ParseCommaText(GetParam().text), GetParam().items);
}

// Compare "quoted item keeps its blank" with "unquoted blank splits": the same words give two
// items inside quotes and three without.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseCommaTextTest,
    ::testing::Values(CommaCase{u"plain", u"Shutdown,Restart,Sleep"_s, {u"Shutdown"_s, u"Restart"_s, u"Sleep"_s}},
                      CommaCase{u"quoted item keeps its blank", u"\"Log off\",Lock"_s, {u"Log off"_s, u"Lock"_s}},
                      CommaCase{u"unquoted blank splits", u"Log off,Lock"_s, {u"Log"_s, u"off"_s, u"Lock"_s}},
                      CommaCase{u"quoted comma", u"\"a, b\",c"_s, {u"a, b"_s, u"c"_s}},
                      CommaCase{u"doubled quote", u"\"say \"\"hi\"\"\",x"_s, {u"say \"hi\""_s, u"x"_s}},
                      CommaCase{u"empty item between commas", u"a,,b"_s, {u"a"_s, QString(), u"b"_s}},
                      CommaCase{u"trailing comma closes an empty item", u"a,"_s, {u"a"_s, QString()}},
                      CommaCase{u"blanks around items", u"  a , b  "_s, {u"a"_s, u"b"_s}},
                      CommaCase{u"tab and control characters separate", u"a\tb\u0001c"_s, {u"a"_s, u"b"_s, u"c"_s}},
                      CommaCase{u"unclosed quote runs to the end", u"\"open, item"_s, {u"open, item"_s}},
                      CommaCase{u"text after a closing quote starts an item", u"\"a b\"c"_s, {u"a b"_s, u"c"_s}},
                      CommaCase{u"two quotes are one empty item", u"\"\""_s, {QString()}},
                      CommaCase{u"empty text has no items", QString(), {}},
                      CommaCase{u"only blanks has no items", u"   "_s, {}},
                      CommaCase{u"NUL ends the text", QString(u"a,b\0,c"_s.data(), 6), {u"a"_s, u"b"_s}},
                      CommaCase{u"non-ASCII items", u"\"Спящий режим\",Выход"_s, {u"Спящий режим"_s, u"Выход"_s}}));

// Each list holds items that only survive if ToCommaText quotes them: a comma, quotes, an empty
// item, and leading or trailing blanks.
TEST(CommaText, WrittenListsReadBackUnchanged)
{
    const QStringList lists[] = {
        {u"Delay"_s, u"Specific time"_s, u"Idle time"_s},
        {u"a,b"_s, u"\"quoted\""_s, QString(), u"x"_s},
        {QString()},
        {u" leading"_s, u"trailing "_s},
    };
    // On failure the written text is printed, to show how it was quoted.
    for (const QStringList &items : lists)
        EXPECT_EQ(ParseCommaText(ToCommaText(items)), items) << ToCommaText(items).toStdString();
}

} // namespace
} // namespace corvane
