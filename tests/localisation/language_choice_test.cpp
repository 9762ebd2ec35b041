/*
 * Tests how the translator picks, records and loads a language file, over the private language
 * folder and registry key of TranslationFixture, with a form named shutdown_manager holding one
 * button whose English caption is "Right now". The cases cover lower-casing the chosen name,
 * finding files in any case, keeping stored names inside the language folder, reading the choice
 * from the registry, offering the locale's language, quoted item lists through the file reader,
 * and keeping English when a file cannot be used.
 */
#include "localisation/translator.h"
#include "localisation/message_table.h"
#include "test_forms.h"
#include "translation_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <ostream>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using test::Named;

// Gives the button SpTBXButton18 of shutdown_manager a Russian caption and message row 26 a
// Russian word; the tests check for both.
const QString RussianButton = u"[shutdown_manager-TSpTBXButton]\nSpTBXButton18=Сейчас\n[Data-const]\n26=сек\n"_s;

class LanguageChoice : public test::TranslationFixture
{
protected:
    // The base SetUp runs first; the form's object name must match the section name used in the
    // language files.
    void SetUp() override
    {
        TranslationFixture::SetUp();
        form.setObjectName(u"shutdown_manager"_s);
        button = Named<QPushButton>(&form, u"SpTBXButton18"_s, u"Right now"_s);
    }

    void TranslateAll() { TranslationFixture::TranslateAll(form); }

    QWidget form;
    QPushButton *button = nullptr;
};

TEST_F(LanguageChoice, TheChoiceIsRecordedOnlyInAKeyThatExists)
{
    // Surrounding blanks are trimmed and the name lower-cased: "  Russian.LNG " becomes
    // "russian.lng".
    Trans().SetCurrentLang(u"  Russian.LNG "_s);
    EXPECT_EQ(Trans().CurrentLang(), u"russian.lng"_s);
    EXPECT_FALSE(LanguageKeyExists()) << "the key is never created";

    // Once the key exists, the next choice is stored there, lower-cased.
    CreateLanguageKey();
    Trans().SetCurrentLang(u"German.lng"_s);
    EXPECT_EQ(LanguageKeyString(u"Language"_s), u"german.lng"_s);
}

TEST_F(LanguageChoice, AFileNamedInAnotherCaseIsFound)
{
    // The file on disk is "Russian.lng" while the lookup uses "russian.lng".
    WriteLanguageFile(u"Russian.lng"_s, RussianButton);
    Trans().SetCurrentLang(u"Russian.lng"_s);
    TranslateAll();

    EXPECT_EQ(Trans().CurrentLang(), u"russian.lng"_s);
    EXPECT_EQ(button->text(), u"Сейчас"_s);
}

TEST_F(LanguageChoice, AStoredNameWithFoldersNeverLeadsOutOfTheLanguageFolder)
{
    // A file beside the language folder, and one of the same name inside it.
    WriteLanguageFile(u"../outside.lng"_s, RussianButton);
    // A plain parent step and one hidden behind the folder's own name both must stay inside.
    for (const QString &stored : {u"../outside.lng"_s, u"Language/../../outside.lng"_s}) {
        SCOPED_TRACE(stored.toStdString());
        Trans().SetCurrentLang(stored);
        TranslateAll();
        EXPECT_EQ(button->text(), u"Right now"_s) << "the file outside was not read";
    }

    // Same file name, now inside the language folder: the stored folders are dropped and this file
    // is read.
    WriteLanguageFile(u"outside.lng"_s, u"[shutdown_manager-TSpTBXButton]\nSpTBXButton18=Inside\n"_s);
    Trans().SetCurrentLang(u"../outside.lng"_s);
    TranslateAll();
    EXPECT_EQ(button->text(), u"Inside"_s) << "only the file name counts";
}

TEST_F(LanguageChoice, WithoutAChoiceTheRegistryNamesTheLanguage)
{
    WriteLanguageFile(u"russian.lng"_s, RussianButton);
    WriteLanguageKeyString(u"Language"_s, u"Russian.lng"_s);
    // No SetCurrentLang here: the language comes from the "Language" value in the registry.
    TranslateAll();

    EXPECT_EQ(Trans().CurrentLang(), u"russian.lng"_s);
    EXPECT_EQ(button->text(), u"Сейчас"_s);
    EXPECT_EQ(Trans().Const(MessageRow::Sec), u"сек"_s);
}

// Where ReadRegistryLanguage finds the language: the stored choice, the installer's language identifier; where
// neither is stored, nowhere (the default language follows), whatever the user's locale.
struct RegistryCase
{
    const char *name;
    // Writes the registry values before the lookup; null stores nothing at all.
    std::function<void(const test::TranslationFixture &)> store;
    const char *locale;
    // The CurrentLang expected afterwards; empty means no language was chosen.
    const char16_t *expected;
};

void PrintTo(const RegistryCase &c, std::ostream *os)
{
    *os << c.name;
}

class RegistryLanguage : public test::TranslationFixture, public ::testing::WithParamInterface<RegistryCase>
{};

TEST_P(RegistryLanguage, PicksTheLanguageFile)
{
    const RegistryCase &c = GetParam();
    // The translator is rebuilt with the case's locale before anything is stored, so the store
    // acts on the fresh one.
    Recreate(QLocale(QString::fromLatin1(c.locale)));
    if (c.store)
        c.store(*this);

    Trans().ReadRegistryLanguage();

    EXPECT_EQ(Trans().CurrentLang(), QString::fromUtf16(c.expected));
}

// The last lambda names each test after its case, as in
// Table/RegistryLanguage.PicksTheLanguageFile/StoredChoice.
INSTANTIATE_TEST_SUITE_P(
    Table, RegistryLanguage,
    ::testing::Values(
        RegistryCase{"StoredChoice", [](auto &f) { f.WriteLanguageKeyString(u"Language"_s, u" German.LNG"_s); },
                     "ru_RU", u"german.lng"},
        RegistryCase{"StoredChoiceBeatsInstaller",
                     [](auto &f) {
                         // Both values are stored; the "Language" one must win.
                         f.WriteLanguageKeyString(u"Language"_s, u"english.lng"_s);
                         f.WriteLanguageKeyString(u"LanguageInstall"_s, u"1049"_s);
                     },
                     "C", u"english.lng"},
        RegistryCase{"InstallerIdentifier", [](auto &f) { f.WriteLanguageKeyString(u"LanguageInstall"_s, u"1049"_s); },
                     "C", u"russian.lng"},
        RegistryCase{"InstallerCountryVariant",
                     [](auto &f) { f.WriteLanguageKeyString(u"LanguageInstall"_s, u"3079"_s); }, "C", u"german.lng"},
        RegistryCase{"InstallerIdentifierAsNumber",
                     [](auto &f) { f.WriteLanguageKeyNumber(u"LanguageInstall"_s, 1036); }, "C", u"french.lng"},
        RegistryCase{"InstallerIdentifierNotANumber",
                     [](auto &f) { f.WriteLanguageKeyString(u"LanguageInstall"_s, u"Russian"_s); }, "ru_RU",
                     u"english.lng"},
        RegistryCase{"NoKeyLeavesTheDefault", nullptr, "ru_RU", u""},
        RegistryCase{"EmptyKeyLeavesTheDefault", [](auto &f) { f.CreateLanguageKey(); }, "de_AT", u""}),
    [](const auto &info) { return std::string(info.param.name); });

// The user's own language is offered while nothing is recorded, when its file is there and it is not the default.
TEST_F(LanguageChoice, TheLocalesLanguageIsOfferedWhileNoneIsRecorded)
{
    const struct
    {
        const char *locale;
        std::function<void(const test::TranslationFixture &)> store;
        const char16_t *offered;
    } cases[] = {
        {"ru_RU", nullptr, u"russian.lng"},
        {"de_AT", nullptr, u""}, // no german.lng here
        {"en_GB", nullptr, u""},
        {"ru_RU", [](auto &f) { f.WriteLanguageKeyString(u"Language"_s, u"english.lng"_s); }, u""},
        {"ru_RU", [](auto &f) { f.WriteLanguageKeyString(u"LanguageInstall"_s, u"1036"_s); }, u""},
    };
    // Each pass rebuilds the translator and writes russian.lng again, so the file is there for
    // every case and only locale and registry differ.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        Recreate(QLocale(QString::fromLatin1(c.locale)));
        WriteLanguageFile(u"russian.lng"_s, RussianButton);
        if (c.store)
            c.store(*this);
        // de_AT offers nothing because no german.lng exists; any stored value also stops the
        // offer.
        EXPECT_EQ(Trans().OfferedLanguage(), QString::fromUtf16(c.offered));
        Trans().ReadRegistryLanguage();
        // Only where nothing is stored can CurrentLang stay empty: offering a language must not
        // choose it.
        if (!c.store) {
            EXPECT_TRUE(Trans().CurrentLang().isEmpty()) << "offered, not chosen";
        }
    }
}

TEST_F(LanguageChoice, QuotedItemsSurviveTheFileReader)
{
    auto *combo = Named<QComboBox>(&form, u"SpTBXComboBox1"_s);
    const struct
    {
        QString value;
        QStringList items;
    } cases[] = {
        {u"Delay,\"Specific time\",\"Idle time\",CPU"_s, {u"Delay"_s, u"Specific time"_s, u"Idle time"_s, u"CPU"_s}},
        {u"Delay,Specific time"_s, {u"Delay"_s, u"Specific"_s, u"time"_s}},
        // A value that begins and ends with a quote loses that pair when read, so such a list is written in
        // one more pair of quotes.
        {u"\"\"Specific time\",\"Idle time\"\""_s, {u"Specific time"_s, u"Idle time"_s}},
        {u"\"Specific time\",\"Idle time\""_s, {u"Specific"_s, u"time\""_s, u"Idle time"_s}},
    };
    for (const auto &c : cases) {
        WriteLanguageFile(u"russian.lng"_s, u"[shutdown_manager-TSpTBXComboBox]\nSpTBXComboBox1-items="_s + c.value);
        // Forgetting the form before each pass makes TranslateComponent handle it afresh with the
        // new file.
        Trans().ForgetComponent(&form);
        Trans().SetCurrentLang(u"russian.lng"_s);
        Trans().TranslateComponent(&form);

        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        // In the last case the reader strips the outer quote pair, leaving Specific time","Idle
        // time; the unquoted blank then splits it into Specific, time" and Idle time.
        EXPECT_EQ(items, c.items) << c.value.toStdString();
    }
}

// Language files that cannot be used: every text stays English and nothing escapes to the caller.
struct BrokenCase
{
    const char *name;
    std::function<void(const test::TranslationFixture &)> make;
    const char16_t *languageAfter;
};

void PrintTo(const BrokenCase &c, std::ostream *os)
{
    *os << c.name;
}

// Derives from LanguageChoice to get its form and English button.
class BrokenFile : public LanguageChoice, public ::testing::WithParamInterface<BrokenCase>
{};

// Writes the bytes as given, with no encoding or byte order mark added.
void Raw(const test::TranslationFixture &f, const QByteArray &bytes)
{
    f.WriteRawLanguageFile(u"russian.lng"_s, bytes);
}

TEST_P(BrokenFile, LeavesEnglishInPlace)
{
    if (GetParam().make)
        GetParam().make(*this);

    // A broken file must not throw out of either the choice or the translation.
    EXPECT_NO_THROW({
        Trans().SetCurrentLang(u"russian.lng"_s);
        TranslateAll();
    });

    EXPECT_EQ(button->text(), u"Right now"_s);
    EXPECT_EQ(Trans().Const(MessageRow::Sec), u"sec"_s);
    // Missing and folder cases fall back to english.lng; for the others russian.lng stays recorded
    // although nothing was translated from it.
    EXPECT_EQ(Trans().CurrentLang(), QString::fromUtf16(GetParam().languageAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenFile,
    ::testing::Values(
        BrokenCase{"Missing", nullptr, u"english.lng"},
        BrokenCase{"FolderOfThatName", [](auto &f) { QDir(f.LanguageFolder()).mkdir(u"russian.lng"_s); },
                   u"english.lng"},
        BrokenCase{"Empty", [](auto &f) { Raw(f, {}); }, u"russian.lng"},
        BrokenCase{"OnlyTheByteOrderMark", [](auto &f) { Raw(f, QByteArray("\xFF\xFE", 2)); }, u"russian.lng"},
        BrokenCase{"CutInsideTheSectionName", [](auto &f) { Raw(f, test::Utf16LeFile(RussianButton).left(30)); },
                   u"russian.lng"},
        BrokenCase{"OddByteCount", [](auto &f) { Raw(f, test::Utf16LeFile(u"[shutdown_manager-TSpTBXBu"_s) + 'x'); },
                   u"russian.lng"},
        BrokenCase{"Utf8WithoutByteOrderMark", [](auto &f) { Raw(f, RussianButton.toUtf8()); }, u"russian.lng"},
        BrokenCase{"RandomBytes",
                   [](auto &f) {
                       // Bytes from a fixed formula rather than a random generator, so every run
                       // feeds the same 4096 bytes.
                       QByteArray bytes;
                       for (int i = 0; i < 4096; ++i)
                           bytes.append(static_cast<char>((i * 7919 + 13) % 251));
                       Raw(f, bytes);
                   },
                   u"russian.lng"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
