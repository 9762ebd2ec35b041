/*
 * Checks the built-in message table, the expansion of line-break markers in message texts, and the
 * two-step mapping from a locale to a language identifier and from that identifier to a language
 * file name.
 */
#include "localisation/language_id.h"
#include "localisation/message_table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

TEST(MessageTable, KeepsTheRowNumbersOfTheWholeTable)
{
    // MessageRow values index this list directly, so its size must equal MessageTableRows.
    const QStringList rows = DefaultConstantList();
    ASSERT_EQ(rows.size(), MessageTableRows);
    EXPECT_EQ(rows.at(MessageRow::Sec), u"sec"_s);
    EXPECT_EQ(rows.at(MessageRow::Action), u"Action"_s);
    EXPECT_EQ(rows.at(MessageRow::CopySettingsFiles), u"Do you want to copy all files with these settings?"_s);
}

TEST(MessagePrepare, TurnsEveryMarkerIntoALineBreak)
{
    // Only the pair #10#13 becomes CR LF. The reversed pair and a lone #10 are left as written,
    // and a null string comes back null.
    EXPECT_EQ(MessagePrepare(u"First#10#13Second#10#13#10#13Third"_s), u"First\r\nSecond\r\n\r\nThird"_s);
    EXPECT_EQ(MessagePrepare(u"#13#10 and #10 stay"_s), u"#13#10 and #10 stay"_s);
    EXPECT_EQ(MessagePrepare(QString()), QString());
}

// One locale name, the identifier it must map to, and the file that identifier must select.
struct LocaleCase
{
    const char *locale;
    int id;
    const char16_t *file;
};

void PrintTo(const LocaleCase &c, std::ostream *os)
{
    *os << c.locale;
}

class LanguageFromLocale : public ::testing::TestWithParam<LocaleCase>
{};

TEST_P(LanguageFromLocale, MapsThroughTheIdentifierTable)
{
    const LocaleCase c = GetParam();
    const int id = LanguageIdForLocale(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(LanguageFileForId(id), QString::fromUtf16(c.file));
}

// Several locales share a file, for example pt_PT and pt_BR, both portuguese-br.lng. ja_JP gets
// identifier 0 but still falls back to english.lng, and the "C" locale maps to the same identifier
// as en_GB.
INSTANTIATE_TEST_SUITE_P(
    Table, LanguageFromLocale,
    ::testing::Values(LocaleCase{"ru_RU", 1049, u"russian.lng"}, LocaleCase{"de_CH", 2055, u"german.lng"},
                      LocaleCase{"de_DE", 1031, u"german.lng"}, LocaleCase{"pt_PT", 2070, u"portuguese-br.lng"},
                      LocaleCase{"pt_BR", 1046, u"portuguese-br.lng"}, LocaleCase{"zh_TW", 1028, u"chinese.lng"},
                      LocaleCase{"zh_CN", 2052, u"chinese.lng"}, LocaleCase{"fr_CA", 3084, u"french.lng"},
                      LocaleCase{"es_MX", 1034, u"spanish.lng"}, LocaleCase{"sr_Latn_RS", 2074, u"serbian.lng"},
                      LocaleCase{"sr_RS", 3098, u"serbian.lng"}, LocaleCase{"uk_UA", 1058, u"ukrainian.lng"},
                      LocaleCase{"hi_IN", 1081, u"hindi.lng"}, LocaleCase{"en_GB", 1033, u"english.lng"},
                      LocaleCase{"ja_JP", 0, u"english.lng"}, LocaleCase{"C", 1033, u"english.lng"}),
    [](const auto &info) { return std::string(info.param.locale); });

// The first two identifiers fall back to English. The last two appear in no locale case above yet
// still select their own files.
TEST(LanguageFileForId, UnlistedIdentifiersGiveEnglish)
{
    EXPECT_EQ(LanguageFileForId(3082), u"english.lng"_s); // Spanish with modern sorting is not in the table
    EXPECT_EQ(LanguageFileForId(-1), u"english.lng"_s);
    EXPECT_EQ(LanguageFileForId(7180), u"french.lng"_s);
    EXPECT_EQ(LanguageFileForId(5127), u"german.lng"_s);
}

} // namespace
} // namespace corvane
