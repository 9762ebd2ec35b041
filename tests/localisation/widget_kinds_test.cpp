/*
 * Checks how TBrixTrans applies a language file to different widget kinds on one form: tree items,
 * a task list's columns and header menu captions, tab pages, dockable panels, save dialogs, labels
 * marked as pictures, and the form's own language hook. Most tests build children with Named;
 * TranslateInto then writes russian.lng, selects it and translates the form, and the test checks
 * the resulting texts.
 */
#include "localisation/translator.h"
#include "test_forms.h"
#include "translation_fixture.h"
#include "ui/controls/list_view.h"
#include "ui/translation/widget_adapters.h"

#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using test::Named;

// A form whose language hook counts how often a language was applied to it.
class CountingForm final : public QWidget
{
    Q_OBJECT

public:
    // Q_INVOKABLE makes the hook callable through Qt's meta-object system; the last test counts
    // how often it is reached.
    Q_INVOKABLE void UpdateLang() { ++updates; }
    int updates = 0;
};

class WidgetKinds : public test::TranslationFixture
{
protected:
    void SetUp() override
    {
        TranslationFixture::SetUp();
        // Matches the "shutdown_manager-" prefix of the section names in the language files below.
        form.setObjectName(u"shutdown_manager"_s);
    }

    void TranslateInto(const QString &fileText)
    {
        WriteLanguageFile(u"russian.lng"_s, fileText);
        Trans().SetCurrentLang(u"russian.lng"_s);
        Trans().TranslateComponent(&form);
    }

    CountingForm form;
};

TEST_F(WidgetKinds, TreeNodesAreCountedDepthFirst)
{
    auto *tree = Named<QTreeWidget>(&form, u"TreeView1"_s);
    auto *first = new QTreeWidgetItem(tree, {u"First"_s});
    auto *child = new QTreeWidgetItem(first, {u"Child"_s});
    auto *second = new QTreeWidgetItem(tree, {u"Second"_s});

    // Numbering runs depth first across the whole tree (First 0, Child 1, Second 2), so only
    // items1 and items2 change text and First keeps its own.
    TranslateInto(u"[shutdown_manager-TTreeView]\nTreeView1-items1=Дочерний\nTreeView1-items2=Второй\n"_s);

    EXPECT_EQ(first->text(0), u"First"_s);
    EXPECT_EQ(child->text(0), u"Дочерний"_s);
    EXPECT_EQ(second->text(0), u"Второй"_s);
}

TEST_F(WidgetKinds, TaskListColumnsAndHeaderMenuTexts)
{
    auto *list = Named<TBrixTntListView>(&form, u"BrixTntListView1"_s);
    list->SetColumns(
        {TDesignColumn{u"Action"_s, 153, 0, 200, -2, false}, TDesignColumn{u"Condition"_s, 100, 0, 300, -2, true}});
    list->SetResetCaption(u"Restore defaults"_s);
    list->SetAutoSizeCaption(u"Fit to window"_s);
    list->PrepareColumns(true);

    // The expectations show column 0 taken from constant 330 of the Data section rather than from
    // columns0, and the reset and auto-size captions taken from entries in other forms' sections,
    // while this list's own reset entry goes unused.
    TranslateInto(u"[Data-const]\n330=Действие\n"
                  u"[shutdown_manager-TBrixTntListView]\nBrixTntListView1-columns0=Not this one\n"
                  u"BrixTntListView1-columns1=Условие\nBrixTntListView1-reset=Not this one\n"
                  u"[startup_manager-TBrixTntListView]\nStartupList-reset=Сбросить\n"
                  u"[AssistantForm-TBrixTntListView]\nBrixTntListView4-autosize=По ширине окна\n"_s);

    ASSERT_EQ(list->ColItems().size(), 2);
    EXPECT_EQ(list->ColItems().at(0).Caption, u"Действие"_s);
    EXPECT_EQ(list->DefaultColItems().at(1).Caption, u"Условие"_s) << "Restore defaults keeps the language";
    EXPECT_EQ(list->headerItem()->text(0), u"Действие"_s);
    EXPECT_EQ(list->headerItem()->text(1), u"Условие"_s);
    EXPECT_EQ(list->ResetCaption(), u"Сбросить"_s);
    EXPECT_EQ(list->AutoSizeCaption(), u"По ширине окна"_s);
}

TEST_F(WidgetKinds, PagesPanelsDialogsAndPictures)
{
    auto *tabs = Named<QTabWidget>(&form, u"SpTBXTabControl1"_s);
    auto *page = Named<QWidget>(&form, u"SpTBXTabSheet2"_s);
    tabs->addTab(new QWidget, u"Quick"_s);
    tabs->addTab(page, u"Conditions"_s);
    auto *panel = Named<QDockWidget>(&form, u"SpTBXButton13"_s);
    panel->setWindowTitle(u"Panel"_s);
    // With this class name the panel is expected to take its title from the SpTBXDockablePanel1
    // entry of the startup_manager section, not from an entry under its own name or form.
    panel->setProperty(TranslationClassProperty, u"TSpTBXDockablePanelPlus"_s);
    auto *dialog = Named<QFileDialog>(&form, u"SaveDialog1"_s);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    auto *picture = Named<QLabel>(&form, u"Image1"_s);
    // Marked as a picture, the label is expected to take only the hint, as its tool tip; the
    // caption entry leaves its text empty.
    picture->setProperty(TranslationClassProperty, u"TImage"_s);

    TranslateInto(u"[shutdown_manager-TSpTBXTabSheet]\nSpTBXTabSheet2=Условия\n"
                  u"[startup_manager-TSpTBXDockablePanelPlus]\nSpTBXDockablePanel1=Панель\n"
                  u"[shutdown_manager-TSaveDialog]\nSaveDialog1=Сохранить\n"
                  u"[shutdown_manager-TImage]\nImage1=Не подпись\nImage1-hint=Картинка\n"_s);

    EXPECT_EQ(tabs->tabText(1), u"Условия"_s);
    EXPECT_EQ(panel->windowTitle(), u"Панель"_s);
    EXPECT_EQ(dialog->windowTitle(), u"Сохранить"_s);
    EXPECT_EQ(picture->toolTip(), u"Картинка"_s);
    EXPECT_TRUE(picture->text().isEmpty());
}

TEST_F(WidgetKinds, TheFormHearsOfEveryLanguageAppliedToIt)
{
    WriteLanguageFile(u"russian.lng"_s, u"[frmAbout]\nfrmAbout-name=О программе\n"_s);
    form.setObjectName(u"frmAbout"_s);

    // No english.lng is written; selecting it keeps the built-in texts, and the hook is expected
    // not to run.
    Trans().SetCurrentLang(u"english.lng"_s);
    Trans().TranslateComponent(&form);
    EXPECT_EQ(form.updates, 0) << "nothing is applied to a form showing its built-in texts";

    Trans().SetCurrentLang(u"russian.lng"_s);
    Trans().TranslateComponent(&form);
    // Translating a second time in the same language is expected not to call the hook again.
    Trans().TranslateComponent(&form);
    EXPECT_EQ(form.updates, 1);
    EXPECT_EQ(form.windowTitle(), u"О программе"_s);
}

} // namespace
} // namespace corvane

#include "widget_kinds_test.moc"
