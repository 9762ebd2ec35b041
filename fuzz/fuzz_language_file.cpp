// The language-file engine: any language file is read and applied to a form of every kind of control the
// engine dispatches on, to the message table and to the data module, and then replaced by a missing language,
// without fault. The message table keeps its rows, and a list keeps its selection where its new items allow.
#include "fuzz_support.h"

#include "localisation/translator.h"
#include "ui/controls/list_view.h"
#include "ui/controls/str_list.h"
#include "ui/translation/widget_adapters.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {
namespace {

// The input is written under FuzzLanguage in the program's Language folder. No file is ever
// written for MissingLanguage, so switching to it at the end runs the engine on a language without
// a file.
const QString FuzzLanguage = u"fuzz.lng"_s;
const QString MissingLanguage = u"english.lng"_s;
// Reset selects these rows: combo index 2 of four items, and list row 1 of three. CheckSelection
// expects them to survive translation.
constexpr int ComboIndex = 2;
constexpr int ListIndex = 1;

// The parent owns the new object and deletes it with itself. The object name is what the
// translation engine matches against.
template <typename T, typename Parent> T *Named(Parent *parent, const QString &name)
{
    auto *object = new T(parent);
    object->setObjectName(name);
    return object;
}

// The main window's kinds of control under names the built-in ignore list redirects or excludes, and under
// names it does not know. Built once, since widgets are costly; Reset gives every text its designed value, so
// each input starts from the same form.
class MainForm
{
public:
    MainForm()
    {
        form.setObjectName(u"shutdown_manager"_s);
        button = Named<QPushButton>(&form, u"SpTBXButton14"_s);
        panel = Named<QDockWidget>(&form, u"SpTBXButton13"_s);
        // The panel and the radio group carry a class name under TranslationClassProperty, so the
        // engine can handle them as that kind of control rather than by their Qt class.
        panel->setProperty(TranslationClassProperty, u"TSpTBXDockablePanelPlus"_s);
        seconds = Named<QLabel>(&form, u"SpTBXLabel1"_s);
        label = Named<QLabel>(&form, u"SpTBXLabel8"_s);
        check = Named<QCheckBox>(&form, u"SpTBXCheckBox1"_s);
        combo = Named<QComboBox>(&form, u"ComboBox1"_s);
        list = Named<QListWidget>(&form, u"ListBox1"_s);
        group = Named<QGroupBox>(&form, u"ConditionRadioGroup"_s);
        group->setProperty(TranslationClassProperty, u"TSpTBXRadioGroup"_s);
        // The radio buttons get no object names; the group holds RadioButtons of them.
        for (int i = 0; i < RadioButtons; ++i)
            new QRadioButton(group);
        tree = Named<QTreeWidget>(&form, u"TreeView1"_s);
        view = Named<TBrixTntListView>(&form, u"BrixTntListView1"_s);
        strings = Named<TStrList>(&form, u"StrList1"_s);
        auto *tabs = Named<QTabWidget>(&form, u"SpTBXTabControl1"_s);
        tabs->addTab(Named<QWidget>(&form, u"SpTBXTabSheet1"_s), u"Quick"_s);
        auto *menu = Named<QMenu>(&form, u"sbmLanguage"_s);
        Named<QAction>(menu, u"itmEnglish"_s);
        exitItem = Named<QAction>(&form, u"itmExit"_s);
    }

    void Reset()
    {
        button->setText(u"Shutdown"_s);
        button->setToolTip(QString());
        panel->setWindowTitle(u"Panel"_s);
        seconds->setText(u"sec"_s);
        label->setText(u"Label"_s);
        check->setText(u"Force if hung"_s);
        // Clearing before adding makes every input start with exactly the same items and
        // selection, whatever an earlier input translated them to.
        combo->clear();
        combo->addItems({u"Shutdown"_s, u"Restart"_s, u"Standby"_s, u"Hibernate"_s});
        combo->setCurrentIndex(ComboIndex);
        list->clear();
        list->addItems({u"one"_s, u"two"_s, u"three"_s});
        list->setCurrentRow(ListIndex);
        group->setTitle(u"Condition"_s);
        for (QRadioButton *radio : group->findChildren<QRadioButton *>())
            radio->setText(u"Item"_s);
        // The tree is rebuilt each time as two top-level nodes, the first with one child.
        tree->clear();
        auto *node = new QTreeWidgetItem(tree, {u"First"_s});
        new QTreeWidgetItem(node, {u"Child"_s});
        new QTreeWidgetItem(tree, {u"Second"_s});
        // The list view's columns are set anew and prepared on every input, so columns changed by
        // an earlier language start from their designed values.
        view->SetColumns(
            {TDesignColumn{u"Action"_s, 153, 0, 200, -2, false}, TDesignColumn{u"Condition"_s, 100, 0, 300, -2, true}});
        view->PrepareColumns(true);
        strings->SetList({u"a"_s, u"b"_s});
        exitItem->setText(u"Exit"_s);
    }

    // The form and the two selection controls are public, because TestOneInput translates the form
    // and reads the selections afterwards.
    QWidget form;
    QComboBox *combo = nullptr;
    QListWidget *list = nullptr;

private:
    static constexpr int RadioButtons = 5;

    QPushButton *button = nullptr;
    QDockWidget *panel = nullptr;
    QLabel *seconds = nullptr;
    QLabel *label = nullptr;
    QCheckBox *check = nullptr;
    QGroupBox *group = nullptr;
    QTreeWidget *tree = nullptr;
    TBrixTntListView *view = nullptr;
    TStrList *strings = nullptr;
    QAction *exitItem = nullptr;
};

// A form whose caption is translated, with a redirected button and an excluded label.
class AboutForm
{
public:
    AboutForm()
    {
        form.setObjectName(u"frmAbout"_s);
        ok = Named<QPushButton>(&form, u"btnOK"_s);
        // Label1 is the excluded label; Label2 is under a name the ignore list does not know.
        excluded = Named<QLabel>(&form, u"Label1"_s);
        label = Named<QLabel>(&form, u"Label2"_s);
    }

    void Reset()
    {
        form.setWindowTitle(u"About"_s);
        ok->setText(u"OK"_s);
        excluded->setText(u"Version"_s);
        label->setText(u"Label"_s);
    }

    QWidget form;

private:
    QPushButton *ok = nullptr;
    QLabel *excluded = nullptr;
    QLabel *label = nullptr;
};

struct Environment
{
    Environment()
    {
        // Creates a program folder with a Language subfolder under the scratch folder, once per
        // run, and derives from it the language file and registry file paths.
        const std::filesystem::path program = ScratchFolder() / "bin";
        std::filesystem::create_directories(program / "Language");
        // The program folder is passed on with a trailing '/'.
        programFolder = QString::fromStdString(program.string()) + u'/';
        languageFile = program / "Language" / FuzzLanguage.toStdString();
        registryFile = ScratchFolder() / "registry.reg";
    }

    QString programFolder;
    std::filesystem::path languageFile;
    std::filesystem::path registryFile;
};

void CheckSelection(int before, int after, int count, const char *what)
{
    // The old selection is expected back if it is still within the new item count, and -1
    // otherwise. With before 2 and four items, 2 is expected; with before 2 and only two items, -1
    // is expected.
    const int expected = before < count ? before : -1;
    if (after != expected)
        Fail(what, u"before "_s + QString::number(before) + u", after "_s + QString::number(after) + u", items "_s +
                       QString::number(count));
}

} // namespace

const Application TargetApplication = Application::Gui;

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Built on the first call only; the language file itself is overwritten with each input's
    // bytes.
    static const Environment environment;
    WriteBytes(environment.languageFile, std::string_view(reinterpret_cast<const char *>(data), size));

    // The data module lives on the stack and is rebuilt on every input. It holds its own itmExit
    // action, apart from the main form's.
    QObject dataModule;
    dataModule.setObjectName(u"Data"_s);
    Named<QAction>(&dataModule, u"itmExit"_s);
    auto *trans = new TBrixTrans(MakeWidgetAdapters(),
                                 TBrixTransEnvironment{environment.programFolder, QString(), environment.registryFile,
                                                       QLocale(QLocale::English, QLocale::UnitedStates)},
                                 &dataModule);
    // Rows are counted after LoadBrixTrans1Properties and before any language is applied, so the
    // check after translation compares against the built-in message table.
    LoadBrixTrans1Properties(*trans);
    const qsizetype rows = trans->ConstantList().size();
    // Both forms are built once, on the first call, and reset on every call.
    static MainForm main;
    static AboutForm about;
    main.Reset();
    about.Reset();

    // The language is chosen first. The message table and each component are then translated under
    // it: the data module, then the main form, then the about form.
    trans->SetCurrentLang(FuzzLanguage);
    trans->TranslateConstants();
    trans->TranslateComponent(&dataModule);
    trans->TranslateComponent(&main.form);
    trans->TranslateComponent(&about.form);
    if (trans->ConstantList().size() != rows)
        Fail("the message table lost or gained rows");
    CheckSelection(ComboIndex, main.combo->currentIndex(), main.combo->count(), "the combo box lost its selection");
    CheckSelection(ListIndex, main.list->currentRow(), main.list->count(), "the list box lost its selection");

    // Back to a language without a file: every form is walked again and keeps what it has.
    trans->SetCurrentLang(MissingLanguage);
    trans->TranslateConstants();
    trans->TranslateComponent(&main.form);
    // The about form goes through ForgetComponent before it is walked again, while the main form
    // is walked without it, so both paths run under the missing language.
    trans->ForgetComponent(&about.form);
    trans->TranslateComponent(&about.form);
}

} // namespace corvane::fuzz
