/*
 * Checks WithoutTimeZone against a table of time formats. Each case gives a format and the text
 * expected once its time-zone letters are gone. The one test also compares the result with the
 * regular expression "\s*\bt+\b\s*", which removes every whole-word run of "t" together with the
 * whitespace on both sides of it. The two removals must agree on every case.
 */
#include "diagnostics/locale_format.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

struct ZoneCase
{
    const char16_t *format;
    const char16_t *expected;
};

class TimeZoneRemoval : public testing::TestWithParam<ZoneCase>
{};

INSTANTIATE_TEST_SUITE_P(Formats, TimeZoneRemoval,
                         testing::Values(ZoneCase{u"HH:mm:ss t", u"HH:mm:ss"}, ZoneCase{u"h:mm:ss AP t", u"h:mm:ss AP"},
                                         ZoneCase{u"t HH:mm:ss", u"HH:mm:ss"}, ZoneCase{u"HH:mm:ss tttt", u"HH:mm:ss"},
                                         ZoneCase{u"HH.mm.ss (t)", u"HH.mm.ss ()"}, ZoneCase{u"HH t mm", u"HHmm"},
                                         // "t" inside a word is not the zone.
                                         ZoneCase{u"HH 'at' mm", u"HH 'at' mm"}, ZoneCase{u"HH:mm:ss_t", u"HH:mm:ss_t"},
                                         ZoneCase{u"t", u""}, ZoneCase{u"", u""}, ZoneCase{u"H:mm:ss", u"H:mm:ss"}));

TEST_P(TimeZoneRemoval, RemovesWholeWordRunsOfTWithTheirBlanksAsTheExpressionDid)
{
    const QString format = QString::fromUtf16(GetParam().format);
    EXPECT_EQ(WithoutTimeZone(format), QString::fromUtf16(GetParam().expected));
    // The same as the regular expression the program used to remove the zone with.
    EXPECT_EQ(WithoutTimeZone(format), QString(format).remove(QRegularExpression(u"\\s*\\bt+\\b\\s*"_s)));
}

} // namespace
} // namespace corvane
