/*
 * Checks how ignore-list rows decide where the translator reads a control's caption and hint. Each
 * case writes one language file holding an own section, a shared section and a message section,
 * installs its rows with SetIgnoreList, selects the language and translates a one-button form. The
 * resulting texts show which section each key was read from, or that the designed text survived.
 * SubKeyLookup repeats this for rows that name a sub-key: a combo box's items and a form's
 * caption.
 */
#include "localisation/translator.h"
#include "test_forms.h"
#include "translation_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QWidget>

#include <ostream>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using test::Named;

// Every section a rule may send a lookup to, with distinct texts per section so the test sees where each
// text came from.
const QString RuleFile = u"[TestForm-TSpTBXButton]\nButton1=own caption\nButton1-hint=own hint\n"
                         u"[Shared]\nButton1=shared caption\nButton1-hint=shared hint\nGo=shared go\n"
                         u"GoHint=shared go hint\n"
                         u"[Data-const]\n7=message seven\n"_s;

// One parameter set: the ignore-list rows to install, and the caption and hint the button must end
// up with.
struct RuleCase
{
    const char *name;
    QStringList ignoreRows;
    QString caption;
    QString hint;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const RuleCase &c, std::ostream *os)
{
    *os << c.name;
}

class ButtonLookup : public test::TranslationFixture, public ::testing::WithParamInterface<RuleCase>
{};

TEST_P(ButtonLookup, CaptionAndHintComeFromWhereTheRulesSay)
{
    QWidget form;
    // The object name plus the control's class tag forms the own section, so this button's texts
    // live under TestForm-TSpTBXButton.
    form.setObjectName(u"TestForm"_s);
    auto *button = Named<QPushButton>(&form, u"Button1"_s, u"designed"_s);
    // The designed caption and tooltip are what a case expects when a row excludes the key.
    button->setToolTip(u"designed hint"_s);
    WriteLanguageFile(u"russian.lng"_s, RuleFile);
    // Each test sets the rows first, then the language, then translates.
    Trans().SetIgnoreList(GetParam().ignoreRows);
    Trans().SetCurrentLang(u"russian.lng"_s);

    Trans().TranslateComponent(&form);

    EXPECT_EQ(button->text(), GetParam().caption);
    EXPECT_EQ(button->toolTip(), GetParam().hint);
}

// Traced example, EveryKeyRedirected: the replace row sends Button1 to Shared, the key row renames
// the caption key to Go, and the hint row renames it to GoHint, giving "shared go" and "shared go
// hint". Without a replace row, as in KeyRowAloneHasNoEffect, a key row changes nothing. An empty
// key row leaves that caption as designed, while the hint, having no row, still comes from the own
// section.
INSTANTIATE_TEST_SUITE_P(
    Rules, ButtonLookup,
    ::testing::Values(
        RuleCase{"NoRule", {}, u"own caption"_s, u"own hint"_s},
        RuleCase{
            "EmptyReplaceExcludesCaptionAndHint", {u"TestForm-Button1-replace="_s}, u"designed"_s, u"designed hint"_s},
        RuleCase{"RuleNamesIgnoreCase", {u"TESTFORM-button1-REPLACE="_s}, u"designed"_s, u"designed hint"_s},
        RuleCase{"CommentRowNeverMatches", {u"//TestForm-Button1-replace="_s}, u"own caption"_s, u"own hint"_s},
        RuleCase{"KeysWithoutARowFallBackToTheOwnSection",
                 {u"TestForm-Button1-replace=Shared"_s, u"TestForm-Button1=Go"_s},
                 u"shared go"_s,
                 u"own hint"_s},
        RuleCase{"EveryKeyRedirected",
                 {u"TestForm-Button1-replace=Shared"_s, u"TestForm-Button1=Go"_s, u"TestForm-Button1-hint=GoHint"_s},
                 u"shared go"_s,
                 u"shared go hint"_s},
        RuleCase{"EmptyKeyRowLeavesThatKeyAlone",
                 {u"TestForm-Button1-replace=Shared"_s, u"TestForm-Button1="_s},
                 u"designed"_s,
                 u"own hint"_s},
        RuleCase{"MessageRowRedirect",
                 {u"TestForm-Button1-replace=Data-const"_s, u"TestForm-Button1=7"_s},
                 u"message seven"_s,
                 u"own hint"_s},
        RuleCase{"KeyRowAloneHasNoEffect", {u"TestForm-Button1=Go"_s}, u"own caption"_s, u"own hint"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Runs the same rules against rows naming a sub-key, here a combo box's items.
class SubKeyLookup : public test::TranslationFixture
{
protected:
    void SetUp() override
    {
        TranslationFixture::SetUp();
        form.setObjectName(u"TestForm"_s);
        combo = Named<QComboBox>(&form, u"Combo1"_s);
        combo->addItems({u"a"_s, u"b"_s});
        // The shared section also carries a Combo1-hint, so a hint read from the wrong section
        // would show.
        WriteLanguageFile(u"russian.lng"_s, u"[TestForm-TSpTBXComboBox]\nCombo1-items=own1,own2\nCombo1-hint=own hint\n"
                                            u"[Shared]\nActions=shared1,shared2\nCombo1-hint=shared hint\n"_s);
    }

    // Installs the rows, selects Russian and translates the fixture's form in one step.
    void Translate(const QStringList &rules)
    {
        Trans().SetIgnoreList(rules);
        Trans().SetCurrentLang(u"russian.lng"_s);
        Trans().TranslateComponent(&form);
    }

    QWidget form;
    QComboBox *combo = nullptr;
};

TEST_F(SubKeyLookup, ItemsRedirectedToAnotherSection)
{
    // The replace row sends only the items sub-key to Shared, and the key row reads the list named
    // Actions there.
    Translate({u"TestForm-Combo1-items-replace=Shared"_s, u"TestForm-Combo1-items=Actions"_s});
    EXPECT_EQ(combo->itemText(0), u"shared1"_s);
    EXPECT_EQ(combo->toolTip(), u"own hint"_s) << "the hint has no row and falls back to its own section";
}

TEST_F(SubKeyLookup, EmptySectionLeavesOnlyTheItemsUntranslated)
{
    // An empty section excludes the items alone, so both items keep their designed text while the
    // hint is still read.
    Translate({u"TestForm-Combo1-items-replace="_s});
    EXPECT_EQ(combo->itemText(0), u"a"_s);
    EXPECT_EQ(combo->toolTip(), u"own hint"_s);
}

TEST_F(SubKeyLookup, FormCaptionRedirectNeedsBothRows)
{
    // The caption key is the form's name followed by -name, inside a section named just after the
    // form.
    WriteLanguageFile(u"russian.lng"_s, u"[TestForm]\nTestForm-name=own title\n[Shared]\nTitle=shared title\n"_s);
    Translate({u"TestForm-name-replace=Shared"_s, u"TestForm-name=Title"_s});
    EXPECT_EQ(form.windowTitle(), u"shared title"_s);

    // The form counts as already translated, so it must be forgotten before a second translation
    // reads the file again.
    Trans().ForgetComponent(&form);
    // With an empty section row, the key row is not applied and the title comes from the form's
    // own section.
    Translate({u"TestForm-name-replace="_s, u"TestForm-name=Title"_s});
    EXPECT_EQ(form.windowTitle(), u"own title"_s);
}

} // namespace
} // namespace corvane
