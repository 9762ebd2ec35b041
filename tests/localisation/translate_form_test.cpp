/*
 * Drives the translator against a cut-down main window and a few other forms. MainWindowTest
 * builds named buttons, lists, a radio group, labels, menus and a TStrList in SetUp. Each test
 * writes language files, selects a language and calls TranslateComponent or TranslateAll, then
 * checks texts, item lists, selections, message rows and TranslatedState. IgnoreListRedirect and
 * FormCaption install no rows themselves, so what they check comes from the ignore-list rows the
 * translator already holds.
 */
#include "localisation/translator.h"
#include "localisation/message_table.h"
#include "test_forms.h"
#include "translation_fixture.h"
#include "ui/controls/list_view.h"
#include "ui/controls/str_list.h"
#include "ui/translation/widget_adapters.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <ostream>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using test::Named;

// The main window's object name, which starts every section name the language files below use for
// it.
const QString MainForm = u"shutdown_manager"_s;

// A cut-down main window: the controls whose texts the tests watch, named as the real window names them.
class MainWindowTest : public test::TranslationFixture
{
protected:
    void SetUp() override
    {
        TranslationFixture::SetUp();
        form.setObjectName(MainForm);
        form.setWindowTitle(u"Corvane Shutdown"_s);
        // Each control takes the name the real window uses, so the translator's own rows for those
        // names apply to it.
        rightNow = Named<QPushButton>(&form, u"SpTBXButton18"_s, u"Right now"_s);
        force = Named<QCheckBox>(&form, u"SpTBXCheckBox1"_s, u"Force if hung"_s);
        actions = Named<QComboBox>(&form, u"SpTBXComboBox1"_s);
        actions->addItems({u"Shutdown"_s, u"Restart"_s, u"Sleep"_s});
        // Item data on the first entry and a current index of 2 let the item-list tests check that
        // both survive renaming.
        actions->setItemData(0, 42);
        actions->setCurrentIndex(2);
        delays = Named<QListWidget>(&form, u"DelayListBox"_s);
        delays->addItems({u"1 min"_s, u"5 min"_s, u"10 min"_s});
        delays->setCurrentRow(1);
        conditions = Named<QGroupBox>(&form, u"ConditionRadioGroup"_s);
        // The property gives this group box the class tag TSpTBXRadioGroup, so its texts are read
        // from the matching section.
        conditions->setProperty(TranslationClassProperty, u"TSpTBXRadioGroup"_s);
        conditions->setTitle(u" Under conditions "_s);
        Named<QRadioButton>(conditions, u"DelayRadio"_s, u"Delay"_s)->setChecked(true);
        Named<QRadioButton>(conditions, u"ExactRadio"_s, u"Specific time"_s);
        // Only labels 1 to 5 and 8 are made, and the array has nine slots so each label is indexed
        // by its own number; the other slots stay null.
        for (const int n : {1, 2, 3, 4, 5, 8})
            labels[n] = Named<QLabel>(&form, u"SpTBXLabel"_s + QString::number(n), u"English"_s);
        // The language submenu and its English item sit under popOptions, as in the real window,
        // and exit is a direct child of the options menu.
        options = Named<QMenu>(&form, u"popOptions"_s);
        language = Named<QMenu>(options, u"sbmLanguage"_s);
        language->setTitle(u"Language"_s);
        english = Named<QAction>(language, u"itmEnglish"_s, u"English"_s);
        exit = Named<QAction>(options, u"itmExit"_s, u"Exit"_s);
        programs = Named<TStrList>(&form, u"StrList1"_s);
        programs->SetList({u"one"_s, u"two"_s});
    }

    QWidget form;
    QPushButton *rightNow = nullptr;
    QCheckBox *force = nullptr;
    QComboBox *actions = nullptr;
    QListWidget *delays = nullptr;
    QGroupBox *conditions = nullptr;
    QLabel *labels[9] = {};
    QMenu *options = nullptr;
    QMenu *language = nullptr;
    QAction *english = nullptr;
    QAction *exit = nullptr;
    TStrList *programs = nullptr;
};

// English is the default language here. Translating into it reads nothing: the button keeps its
// text, the Sec row keeps "sec" though the file gives row 26 a text, and the state records only
// the message table.
TEST_F(MainWindowTest, FirstShowInTheDefaultLanguageReadsNothing)
{
    WriteLanguageFile(u"english.lng"_s, u"[shutdown_manager-TSpTBXButton]\nSpTBXButton18=From the file\n"
                                        u"[Data-const]\n26=From the file\n"_s);
    Trans().SetCurrentLang(u"english.lng"_s);

    TranslateAll(form);

    EXPECT_EQ(rightNow->text(), u"Right now"_s);
    EXPECT_EQ(Trans().Const(MessageRow::Sec), u"sec"_s);
    EXPECT_EQ(Trans().TranslatedState(), QStringList{u"ConstList=english.lng"_s});
}

TEST_F(MainWindowTest, BackToEnglishRereadsEnglishAndKeepsTheTextsItLacks)
{
    // The English file lacks the checkbox and row 196, so switching back shows which texts are
    // re-read and which stay Russian.
    WriteLanguageFile(u"russian.lng"_s, u"[shutdown_manager-TSpTBXButton]\nSpTBXButton18=Сейчас\n"
                                        u"[shutdown_manager-TSpTBXCheckBox]\nSpTBXCheckBox1=Принудительно\n"
                                        u"[Data-const]\n162=Стоп\n196=Укажите путь\n"_s);
    WriteLanguageFile(u"english.lng"_s, u"[shutdown_manager-TSpTBXButton]\nSpTBXButton18=Right now!\n"
                                        u"[Data-const]\n162=Stop!\n"_s);

    Trans().SetCurrentLang(u"russian.lng"_s);
    TranslateAll(form);
    ASSERT_EQ(rightNow->text(), u"Сейчас"_s);
    ASSERT_EQ(force->text(), u"Принудительно"_s);

    // Switching back rereads English. The checkbox and row 196 keep their Russian texts, and the
    // state now records the main window as English.
    Trans().SetCurrentLang(u"english.lng"_s);
    TranslateAll(form);

    EXPECT_EQ(rightNow->text(), u"Right now!"_s);
    EXPECT_EQ(force->text(), u"Принудительно"_s);
    EXPECT_EQ(Trans().Const(MessageRow::Stop), u"Stop!"_s);
    EXPECT_EQ(Trans().Const(MessageRow::SpecifyCorrectPath), u"Укажите путь"_s);
    EXPECT_TRUE(Trans().TranslatedState().contains(u"shutdown_manager=english.lng"_s));
}

TEST_F(MainWindowTest, ItemListsAreReplacedAndKeepTheirSelection)
{
    // Items are comma-separated. Quotes let an item hold spaces, and the title keeps the spaces
    // inside its quotes.
    WriteLanguageFile(u"russian.lng"_s, u"[shutdown_manager-TSpTBXComboBox]\n"
                                        u"SpTBXComboBox1-items=Выключение,Перезагрузка,\"Спящий режим\"\n"
                                        u"SpTBXComboBox1-hint=Действие\n"
                                        u"[shutdown_manager-TSpTBXListBox]\nDelayListBox-items=Минута,\"Пять минут\"\n"
                                        u"[shutdown_manager-TSpTBXRadioGroup]\n"
                                        u"ConditionRadioGroup=\" Условия \"\n"
                                        u"ConditionRadioGroup-items=Задержка,\"Точное время\"\n"
                                        u"[shutdown_manager-TStrList]\nStrList1-items=один,два,три\n"_s);
    Trans().SetCurrentLang(u"russian.lng"_s);
    Trans().TranslateComponent(&form);

    // Three new items for three old ones are renamed in place, so the current index and the data
    // of item 0 stay.
    ASSERT_EQ(actions->count(), 3);
    EXPECT_EQ(actions->itemText(2), u"Спящий режим"_s);
    EXPECT_EQ(actions->currentIndex(), 2);
    EXPECT_EQ(actions->itemData(0), 42) << "items renamed in place keep their data";
    EXPECT_EQ(actions->toolTip(), u"Действие"_s);

    // The list shrinks from three rows to two, and current row 1 survives because it is still in
    // range.
    ASSERT_EQ(delays->count(), 2);
    EXPECT_EQ(delays->item(1)->text(), u"Пять минут"_s);
    EXPECT_EQ(delays->currentRow(), 1);

    EXPECT_EQ(conditions->title(), u" Условия "_s);
    // The radio group's items go to its radio buttons in child order, and the checked state is
    // kept.
    const auto radios = conditions->findChildren<QRadioButton *>();
    EXPECT_EQ(radios.at(0)->text(), u"Задержка"_s);
    EXPECT_EQ(radios.at(1)->text(), u"Точное время"_s);
    EXPECT_TRUE(radios.at(0)->isChecked());

    // A TStrList takes the whole new list, here growing from two entries to three.
    EXPECT_EQ(programs->List(), (QStringList{u"один"_s, u"два"_s, u"три"_s}));
}

// One item replaces three, so current index 2 no longer exists and the selection becomes -1.
TEST_F(MainWindowTest, AShorterListDropsASelectionItNoLongerHolds)
{
    WriteLanguageFile(u"russian.lng"_s, u"[shutdown_manager-TSpTBXComboBox]\nSpTBXComboBox1-items=Один\n"_s);
    Trans().SetCurrentLang(u"russian.lng"_s);
    Trans().TranslateComponent(&form);

    EXPECT_EQ(actions->count(), 1);
    EXPECT_EQ(actions->currentIndex(), -1);
}

TEST_F(MainWindowTest, TimeUnitLabelsTakeTheMessageRowsOfTheLanguageFile)
{
    // Each file text is a decoy, so reading a label's or item's own section instead of its message
    // row would show.
    WriteLanguageFile(u"russian.lng"_s, u"[Data-const]\n26=сек\n27=мин\n69=ч\n180=Выход\n"
                                        u"[shutdown_manager-TSpTBXLabel]\nSpTBXLabel1=Not this one\n"
                                        u"SpTBXLabel8=Когда ниже\n"
                                        u"[shutdown_manager-TSpTBXItem]\nitmExit=Not this one\n"_s);
    Trans().SetCurrentLang(u"russian.lng"_s);
    TranslateAll(form);

    // Labels 1, 2 and 5 read row 26, label 4 reads row 27 and label 3 reads row 69, which is borne
    // out by the Sec check below. Exit reads row 180.
    EXPECT_EQ(labels[1]->text(), u"сек"_s);
    EXPECT_EQ(labels[2]->text(), u"сек"_s);
    EXPECT_EQ(labels[5]->text(), u"сек"_s);
    EXPECT_EQ(labels[4]->text(), u"мин"_s);
    EXPECT_EQ(labels[3]->text(), u"ч"_s);
    EXPECT_EQ(labels[8]->text(), u"Когда ниже"_s) << "labels without a rule keep their own section";
    EXPECT_EQ(exit->text(), u"Выход"_s);
    EXPECT_EQ(Trans().Const(MessageRow::Sec), u"сек"_s);
    // Rows the file does not list keep their built-in English text.
    EXPECT_EQ(Trans().Const(MessageRow::Action), u"Action"_s) << "rows the file lacks keep their text";
}

// The file has texts for all three, yet the language submenu, its English item and the main
// window's caption stay as designed.
TEST_F(MainWindowTest, ExcludedComponentsAndTheWindowCaptionStayAsDesigned)
{
    WriteLanguageFile(u"russian.lng"_s, u"[shutdown_manager-TSpTBXSubmenuItem]\nsbmLanguage=Язык\n"
                                        u"[shutdown_manager-TSpTBXItem]\nitmEnglish=Английский\n"
                                        u"[shutdown_manager]\nshutdown_manager-name=Выключение\n"_s);
    Trans().SetCurrentLang(u"russian.lng"_s);
    Trans().TranslateComponent(&form);

    EXPECT_EQ(language->title(), u"Language"_s);
    EXPECT_EQ(english->text(), u"English"_s);
    EXPECT_EQ(form.windowTitle(), u"Corvane Shutdown"_s);
}

// After the first translation the button is set back by hand. A second TranslateComponent leaves
// it, and only ForgetComponent makes the next call read the file again.
TEST_F(MainWindowTest, AFormIsTranslatedOnceUntilItIsForgotten)
{
    WriteLanguageFile(u"russian.lng"_s, u"[shutdown_manager-TSpTBXButton]\nSpTBXButton18=Сейчас\n"_s);
    Trans().SetCurrentLang(u"russian.lng"_s);
    Trans().TranslateComponent(&form);
    rightNow->setText(u"Right now"_s);

    Trans().TranslateComponent(&form);
    EXPECT_EQ(rightNow->text(), u"Right now"_s) << "a form already in the language is not read again";

    Trans().ForgetComponent(&form);
    Trans().TranslateComponent(&form);
    EXPECT_EQ(rightNow->text(), u"Сейчас"_s);
}

// A dialog child is skipped when its parent form is translated, even though the parent's section
// has a btnOK decoy. Translating the dialog itself reads the row the AboutOk case redirects to.
TEST_F(MainWindowTest, AFormOwnedByTheWindowIsLeftToItsOwnTranslation)
{
    auto *about = Named<QWidget>(&form, u"frmAbout"_s);
    about->setWindowFlag(Qt::Dialog);
    auto *ok = Named<QPushButton>(about, u"btnOK"_s, u"OK"_s);
    WriteLanguageFile(u"russian.lng"_s, u"[shutdown_manager-TSpTBXButton]\nbtnOK=Не то\nSpTBXButton18=Сейчас\n"
                                        u"[StartupEditor-TSpTBXButton]\nButton1=Хорошо\n"_s);
    Trans().SetCurrentLang(u"russian.lng"_s);

    Trans().TranslateComponent(&form);
    EXPECT_EQ(ok->text(), u"OK"_s);

    Trans().TranslateComponent(about);
    EXPECT_EQ(ok->text(), u"Хорошо"_s);
}

// A redirection row of the program's ignore list, checked through a one-control form. The language file also
// carries the control's own key with a decoy, so reading the wrong place shows.
struct RedirectCase
{
    const char *name;
    const char16_t *form;
    // Selects the widget type to build and how to read its text back.
    enum Kind
    {
        Button,
        Label,
        Action
    } kind;
    const char16_t *component;
    const char16_t *ownSection;
    const char16_t *section; // where the text must come from; null: the control stays as designed
    const char16_t *key;
};

void PrintTo(const RedirectCase &c, std::ostream *os)
{
    *os << c.name;
}

class IgnoreListRedirect : public test::TranslationFixture, public ::testing::WithParamInterface<RedirectCase>
{};

TEST_P(IgnoreListRedirect, ReadsTheTextWhereTheRowSends)
{
    const RedirectCase c = GetParam();
    const QString component = QString::fromUtf16(c.component);
    QWidget form;
    form.setObjectName(QString::fromUtf16(c.form));
    // Captureless lambdas convert to this plain function pointer, so one accessor per kind can be
    // picked at run time.
    QString (*text)(QObject *) = nullptr;
    if (c.kind == RedirectCase::Button) {
        Named<QPushButton>(&form, component, u"Designed"_s);
        text = [](QObject *o) { return static_cast<QPushButton *>(o)->text(); };
    } else if (c.kind == RedirectCase::Label) {
        Named<QLabel>(&form, component, u"Designed"_s);
        text = [](QObject *o) { return static_cast<QLabel *>(o)->text(); };
    } else {
        Named<QAction>(&form, component, u"Designed"_s);
        text = [](QObject *o) { return static_cast<QAction *>(o)->text(); };
    }
    // The own section always holds a decoy under the control's name. The redirect section is
    // written only when the case has one.
    QString file = u"["_s + QString::fromUtf16(c.ownSection) + u"]\n"_s + component + u"=Decoy\n"_s;
    if (c.section)
        file += u"["_s + QString::fromUtf16(c.section) + u"]\n"_s + QString::fromUtf16(c.key) + u"=Redirected\n"_s;
    WriteLanguageFile(u"russian.lng"_s, file);
    Trans().SetCurrentLang(u"russian.lng"_s);

    Trans().TranslateComponent(&form);

    // The control is found again by its object name, since each branch creates it without keeping
    // a pointer.
    EXPECT_EQ(text(form.findChild<QObject *>(component)), c.section ? u"Redirected"_s : u"Designed"_s);
}

// Traced example, HoursLabel: SpTBXLabel12 must read key 69 from Data-const rather than its own
// decoy. AboutMakerExcluded has no section, so Label3 must stay "Designed" despite the decoy in
// frmAbout-TSpTBXLabel.
INSTANTIATE_TEST_SUITE_P(
    ProgramRows, IgnoreListRedirect,
    ::testing::Values(RedirectCase{"HoursLabel", u"shutdown_manager", RedirectCase::Label, u"SpTBXLabel12",
                                   u"shutdown_manager-TSpTBXLabel", u"Data-const", u"69"},
                      RedirectCase{"SharedStartupItem", u"shutdown_manager", RedirectCase::Action, u"SpTBXItem5",
                                   u"shutdown_manager-TSpTBXItem", u"startup_manager-TSpTBXItem", u"SpTBXItem9"},
                      RedirectCase{"RemoveButton", u"shutdown_manager", RedirectCase::Button, u"SpTBXButton19",
                                   u"shutdown_manager-TSpTBXButton", u"Mgr_main_form-TAction", u"acDelete_4"},
                      RedirectCase{"FolderItem", u"shutdown_manager", RedirectCase::Action, u"itmSelectFolder",
                                   u"shutdown_manager-TSpTBXItem", u"Options_form-TSpTBXLabel", u"SpTBXLabel3"},
                      RedirectCase{"ConfirmCancel", u"ShutdownConfirmWindow", RedirectCase::Button, u"TntButton1",
                                   u"ShutdownConfirmWindow-TSpTBXButton", u"Data-const", u"161"},
                      RedirectCase{"ConfirmRightNow", u"ShutdownConfirmWindow", RedirectCase::Button, u"TntButton2",
                                   u"ShutdownConfirmWindow-TSpTBXButton", u"shutdown_manager-TSpTBXButton",
                                   u"SpTBXButton18"},
                      RedirectCase{"ErrorRestart", u"ErrorMessageFormBrx3", RedirectCase::Button, u"SpTBXButton1",
                                   u"ErrorMessageFormBrx3-TSpTBXButton", u"Data-const", u"315"},
                      RedirectCase{"AboutOk", u"frmAbout", RedirectCase::Button, u"btnOK", u"frmAbout-TSpTBXButton",
                                   u"StartupEditor-TSpTBXButton", u"Button1"},
                      RedirectCase{"AboutMakerExcluded", u"frmAbout", RedirectCase::Label, u"Label3",
                                   u"frmAbout-TSpTBXLabel", nullptr, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// Form captions: only the about box's caption is translated; the other windows are named in the ignore list.
struct CaptionCase
{
    const char16_t *form;
    // Whether the caption must change from "Designed" to the file's text.
    bool translated;
};

void PrintTo(const CaptionCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.form).toStdString();
}

class FormCaption : public test::TranslationFixture, public ::testing::WithParamInterface<CaptionCase>
{};

TEST_P(FormCaption, FollowsTheIgnoreList)
{
    const QString name = QString::fromUtf16(GetParam().form);
    QWidget form;
    form.setObjectName(name);
    form.setWindowTitle(u"Designed"_s);
    // The file holds exactly the form's own caption key, so any title change can only come from
    // that key.
    WriteLanguageFile(u"russian.lng"_s, u"["_s + name + u"]\n"_s + name + u"-name=Переведено\n"_s);
    Trans().SetCurrentLang(u"russian.lng"_s);

    Trans().TranslateComponent(&form);

    EXPECT_EQ(form.windowTitle(), GetParam().translated ? u"Переведено"_s : u"Designed"_s);
}

// Only frmAbout's caption is translated; the three other forms keep their designed titles.
INSTANTIATE_TEST_SUITE_P(ProgramForms, FormCaption,
                         ::testing::Values(CaptionCase{u"frmAbout", true}, CaptionCase{u"ShutdownConfirmWindow", false},
                                           CaptionCase{u"ErrorMessageFormBrx3", false},
                                           CaptionCase{u"shutdown_manager", false}));

} // namespace
} // namespace corvane
