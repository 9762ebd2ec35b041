// A start that waits in the tray leaves the main window's pages unmade: the tray menu, the question before the action
// and the settings file do without them, and every way of showing the window makes them then, with the state of
// then: the list handed in meanwhile, the language, the stored values and what the computer offers.

#include "main_window_fixture.h"

#include "engine/scheduler.h"
#include "support/registry_wrapper.h"
#include "ui/controls/spin_edit.h"
#include "ui/tray.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

// A language that names the first action, "Start" and "Stop" in words of its own.
const QString RussianFile = u"russian.lng"_s;
const QString Russian = u"[shutdown_manager-TSpTBXButton]\nSpTBXButton17=Выключение\nSpTBXButton14=Пуск\n"
                        u"[Data-const]\n162=Стоп\n"_s;
// Where the family's installer records the language it installed.
const QString InstallerLanguageKey = u"\\Software\\Ostrelware\\System Manager"_s;

class HiddenStartTest : public MainWindowTest
{
protected:
    // A list handed in from outside, as the command line and the bus hand one in: two delays, either enough.
    void ScheduleFromOutside()
    {
        TTaskListModel &tasks = Engine().Tasks();
        tasks.Clear();
        tasks.SetOrMode(true);
        for (const std::int32_t seconds : {1800, 3600}) {
            TShutdownAction row;
            row.ActionKind = TurnOff;
            row.Condition = CondDelay;
            row.Seconds = seconds;
            tasks.Add(row);
        }
        ASSERT_TRUE(Engine().Start());
    }

    // Whether anything of the pages exists: a control where the pages go, or a menu besides the tray's.
    static bool HasPageWidgets(const Tshutdown_manager &window)
    {
        return !window.ClientArea()->findChildren<QWidget *>().isEmpty() ||
               window.findChildren<QMenu *>() != QList<QMenu *>{window.popTray()};
    }
};

TEST_F(HiddenStartTest, WaitingInTheTrayMakesNoPagesAndTheTrayMenuWorksWithoutThem)
{
    Tshutdown_manager &window = CreateWindow(u"/startup"_s);
    ScheduleFromOutside();
    ASSERT_FALSE(window.isVisible());
    EXPECT_TRUE(window.TrayIcon1()->Visible());
    EXPECT_FALSE(window.PagesBuilt());
    EXPECT_FALSE(HasPageWidgets(window));

    Q_EMIT window.popTray()->aboutToShow();
    ASSERT_TRUE(window.itmTrayStatus()->isVisible());
    EXPECT_TRUE(window.itmTrayStatus()->text().startsWith(u"Power off in 30 min"_s))
        << window.itmTrayStatus()->text().toStdString();
    ASSERT_TRUE(window.itmPostpone()->isEnabled());
    ASSERT_FALSE(window.ShutdownScheduler().ActiveActions().empty());
    const TShutdownAction &first = *window.ShutdownScheduler().ActiveActions().front();
    ASSERT_TRUE(first.DueSinceBoot.has_value());
    const std::chrono::milliseconds due = *first.DueSinceBoot;
    window.itmPostpone()->trigger();
    EXPECT_EQ(*first.DueSinceBoot - due, std::chrono::minutes(10));

    window.itmCancelList()->trigger();
    EXPECT_FALSE(window.ShutdownStarted());
    EXPECT_EQ(window.TaskCount(), 2) << "cancelling keeps the rows";
    EXPECT_FALSE(window.PagesBuilt());
    EXPECT_FALSE(HasPageWidgets(window));
}

// The question before the action names it as the window's button does, in the window's language, though the button
// has never been shown; asking shows nothing else.
TEST_F(HiddenStartTest, TheQuestionBeforeTheActionNamesItInTheWindowsLanguage)
{
    WriteLanguageFile(RussianFile, Russian);
    WriteSettingsFile(u"[Options]\nLanguage=russian.lng\n"_s);
    Tshutdown_manager &window = CreateWindow(u"/startup"_s);
    constexpr std::int32_t PostponeFiveMinutes = 300;
    m_confirmAnswers.push_back(PostponeFiveMinutes);
    TShutdownAction action;
    action.ActionKind = TurnOff;
    window.ShutdownScheduler().ExecuteAction(action, false);
    EXPECT_EQ(m_confirmQuestions, QStringList{u"Выключение"_s});
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.TrayIcon1()->Visible());
}

struct ShowCase
{
    const char *name;
    std::function<void(Tshutdown_manager &)> show;
    // The installer recorded the language too: the window, made in it, is translated before it has pages.
    bool installerLanguage;
};

void PrintTo(const ShowCase &c, std::ostream *out)
{
    *out << c.name;
}

class HiddenStartShowTest : public HiddenStartTest, public ::testing::WithParamInterface<ShowCase>
{};

TEST_P(HiddenStartShowTest, ShowingTheWindowMakesThePagesWithTheStateOfThen)
{
    ASSERT_NE(StartLogind({{u"CanSuspend"_s, u"yes"_s}, {u"CanHibernate"_s, u"no"_s}}), nullptr);
    WriteLanguageFile(RussianFile, Russian);
    WriteSettingsFile(u"[Options]\nLanguage=russian.lng\nLastCondition=3\nLastDelay=5400\nLastCPU=35\nLastForce=0\n"_s);
    if (GetParam().installerLanguage) {
        TBrixRegistry registry(PathFromText(m_root + u"registry.reg"_s));
        ASSERT_TRUE(registry.OpenKey(InstallerLanguageKey, true));
        registry.WriteString(u"Language"_s, RussianFile);
        registry.CloseKey();
    }
    Tshutdown_manager &window = CreateWindow(u"/startup"_s);
    ScheduleFromOutside();
    ASSERT_FALSE(window.PagesBuilt());

    GetParam().show(window);

    ASSERT_TRUE(window.PagesBuilt());
    EXPECT_TRUE(window.isVisible());
    // The language of the settings, the language menu ticking it.
    EXPECT_EQ(window.ActionButton(TurnOff)->text(), u"Выключение"_s);
    EXPECT_EQ(window.StartCaption(), u"Пуск"_s);
    const QList<QAction *> languages = window.sbmLanguage()->actions();
    ASSERT_EQ(languages.size(), 2);
    EXPECT_TRUE(languages[1]->isChecked());
    // The stored values, in the editors.
    EXPECT_EQ(window.ConditionIndex(), CondCpu);
    EXPECT_EQ(GetTimeFromEdit(window.BrixTBXSpinEdit(1), window.BrixTBXSpinEdit(2), window.BrixTBXSpinEdit(3)), 5400);
    EXPECT_EQ(window.BrixTBXSpinEdit(7)->value(), 35);
    EXPECT_FALSE(window.SpTBXCheckBox1()->isChecked());
    // What the computer offers.
    EXPECT_TRUE(window.ActionButton(Standby)->isEnabled());
    EXPECT_FALSE(window.ActionButton(Hibernate)->isEnabled());
    // The list handed in while the window waited, running.
    EXPECT_EQ(window.TaskCount(), 2);
    EXPECT_EQ(ActionCaptions(), (QStringList{u"Выключение"_s, u"Выключение"_s}));
    const QStringList conditions = ConditionTexts();
    ASSERT_EQ(conditions.size(), 2);
    for (const QString &text : conditions)
        EXPECT_TRUE(text.startsWith(u"Delay: "_s)) << text.toStdString();
    EXPECT_EQ(window.LogicalConditionIndex(), 1);
    EXPECT_EQ(window.SpTBXButton14()->text(), u"Стоп"_s);
    EXPECT_FALSE(window.SpTBXComboBox1()->isEnabled()) << "a running list is not edited";
    EXPECT_FALSE(window.lblStatus()->isHidden());
    EXPECT_TRUE(window.lblStatus()->accessibleName().startsWith(u"Power off in "_s))
        << window.lblStatus()->accessibleName().toStdString();
    EXPECT_TRUE(window.Text().contains(window.lblStatus()->accessibleName())) << window.Text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HiddenStartShowTest,
    ::testing::Values(ShowCase{"TrayClick", [](Tshutdown_manager &window) { window.TrayLeftClick(); }, true},
                      ShowCase{"TrayMenuShow", [](Tshutdown_manager &window) { window.itmShow()->trigger(); }, false},
                      // What the bus's Show does.
                      ShowCase{"ShowRequest",
                               [](Tshutdown_manager &window) {
                                   window.showNormal();
                                   MoveWindowToFront(&window);
                               },
                               true}),
    [](const ::testing::TestParamInfo<ShowCase> &info) { return std::string(info.param.name); });

struct SavedCase
{
    const char *name;
    QString settings;
};

void PrintTo(const SavedCase &c, std::ostream *out)
{
    *out << c.name;
}

class HiddenStartSavingTest : public HiddenStartTest, public ::testing::WithParamInterface<SavedCase>
{
protected:
    // Starts with the case's settings file (none when empty), ends from the tray menu's "Exit", and answers the bytes
    // of the settings file written at the end.
    QByteArray RunAndExit(const QString &firstArgument)
    {
        QFile::remove(m_root + u"registry.reg"_s);
        QFile::remove(SettingsFolder() + u"settings.ini"_s);
        if (!GetParam().settings.isEmpty())
            WriteSettingsFile(GetParam().settings);
        Tshutdown_manager &window = CreateWindow(firstArgument);
        EXPECT_EQ(window.PagesBuilt(), firstArgument.isEmpty());
        window.itmExit()->trigger();
        QFile file(SettingsFolder() + u"settings.ini"_s);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EndRun();
        return bytes;
    }
};

// Pages that were never made change nothing in what is saved at the end.
TEST_P(HiddenStartSavingTest, EndingFromTheTrayWritesWhatEndingWithTheWindowWrites)
{
    WriteLanguageFile(RussianFile, Russian);
    const QByteArray withWindow = RunAndExit(QString());
    const QByteArray fromTheTray = RunAndExit(u"/startup"_s);
    EXPECT_FALSE(fromTheTray.isEmpty());
    EXPECT_EQ(fromTheTray, withWindow);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HiddenStartSavingTest,
    ::testing::Values(SavedCase{"FirstRun", QString()},
                      SavedCase{"EveryValue",
                                u"[Options]\nLastCondition=3\nLastDelay=5400\nLastExsact=4\nLastIdle=900\n"
                                u"LastCPUtime=1200\nLastCPU=35\nLastForce=0\nShowConfirmationWindow=0\nKeepAwake=0\n"
                                u"WarnMinutesBefore=10\nTheme=Ocean\nLanguage=russian.lng\nTop=120\nLeft=140\n"_s},
                      SavedCase{"AutoStart", u"[Options]\nAutoStart=1\nLastCondition=2\nLastIdle=2700\n"_s}),
    [](const ::testing::TestParamInfo<SavedCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane::test
