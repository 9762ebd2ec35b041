// The task list: the And/Or rule, adding, removing and clearing rows, starting and stopping, and what the window
// shows when the list is due, performed, refused or held back.

#include "condition_page_fixture.h"

#include "diagnostics/user_notice.h"
#include "engine/scheduler.h"
#include "engine/task_status.h"
#include "ui/confirm_window.h"
#include "ui/controls/list_view.h"
#include "ui/controls/spin_edit.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusMessage>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

// One row of the And/Or table: the action given to each task row in turn, whether the radio group
// must then be enabled, and the index LogicalConditionIndex must report.
struct LogicalCase
{
    const char *name;
    // One entry per task row; the test adds actions.size() - 1 rows to the one OpenPage gives, so
    // the list ends with exactly this many.
    std::vector<int> actions;
    bool groupEnabled;
    // Expected LogicalConditionIndex; in the cases below, 1 goes with a disabled group (some
    // action differs) and 0 with an enabled one (all alike).
    int choice;
};

class LogicalRuleTest : public ConditionPageTest, public ::testing::WithParamInterface<LogicalCase>
{};

// Each row is selected before its action is chosen, so the action lands on that row. Then the
// group's enabled state and index are checked once after editing and again after a start and a
// stop.
TEST_P(LogicalRuleTest, DifferentActionsAlwaysRunWithOr)
{
    Tshutdown_manager &window = OpenPage();
    const std::vector<int> &actions = GetParam().actions;
    // Starts at 1 because the page opens with one row already; with three actions, two clicks give
    // three rows.
    for (std::size_t i = 1; i < actions.size(); ++i)
        window.SpTBXItem3Click();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // Selecting first matters: ChooseAction edits whichever row is selected.
        ClickRow(static_cast<int>(i));
        ChooseAction(actions[i]);
    }
    EXPECT_EQ(window.SpTBXRadioGroup1()->isEnabled(), GetParam().groupEnabled);
    EXPECT_EQ(window.LogicalConditionIndex(), GetParam().choice);
    EXPECT_TRUE(window.SpTBXRadioGroup1()->isVisible());

    // Started and stopped, the group still follows the rule.
    window.SpTBXButton14Click();
    window.SpTBXButton14Click();
    EXPECT_EQ(window.SpTBXRadioGroup1()->isEnabled(), GetParam().groupEnabled);
}

// The third argument names each instance after its name field, so a failure reads as
// Rows/LogicalRuleTest.DifferentActionsAlwaysRunWithOr/MiddleDiffers.
INSTANTIATE_TEST_SUITE_P(Rows, LogicalRuleTest,
                         ::testing::Values(LogicalCase{"MiddleDiffers", {TurnOff, Restart, TurnOff}, false, 1},
                                           LogicalCase{"AllAlike", {TurnOff, TurnOff}, true, 0},
                                           LogicalCase{"LastDiffers", {LockWork, LockWork, LogOff}, false, 1}),
                         [](const ::testing::TestParamInfo<LogicalCase> &info) { return info.param.name; });

// Index 1 is set by hand while both rows share TurnOff; choosing the same action again must not
// reset it to 0 or disable the group.
TEST_F(ConditionPageTest, AlikeActionsKeepTheUsersChoice)
{
    Tshutdown_manager &window = OpenPage();
    window.SpTBXItem3Click();
    window.SetLogicalConditionIndex(1);
    ChooseAction(TurnOff);
    EXPECT_TRUE(window.SpTBXRadioGroup1()->isEnabled());
    EXPECT_EQ(window.LogicalConditionIndex(), 1);
}

// A row added after a CondStop row does not copy that condition: the new row gets CondDelay with
// TurnOff, becomes the selected row, and the editor shows CondDelay.
TEST_F(ConditionPageTest, AdditionalConditionAfterClosureOfAProgramIsADelay)
{
    Tshutdown_manager &window = OpenPage();
    ChooseCondition(CondStop);
    // Goes through the QAction's trigger() rather than calling SpTBXItem3Click, so the menu
    // entry's connection is exercised as well.
    window.SpTBXItem3()->trigger();
    ASSERT_EQ(window.TaskCount(), 2);
    EXPECT_EQ(window.TaskAction(1)->Condition, CondDelay);
    EXPECT_EQ(window.TaskAction(1)->ActionKind, TurnOff);
    EXPECT_EQ(window.TaskAction(0)->Condition, CondStop);
    EXPECT_EQ(window.ConditionIndex(), CondDelay);
    EXPECT_EQ(window.WindowHeight(), window.Heights().ListPageHeight);
    EXPECT_TRUE(window.SpTBXRadioGroup1()->isVisible());
    // The new second item is selected, so further edits go to it and not to the CondStop row.
    EXPECT_EQ(window.SelectedRow(), window.BrixTntListView1()->topLevelItem(1));
}

// Window height follows the row count: two rows use ListPageHeight, one row SingleConditionHeight
// with the group hidden, and none sends the window back to the quick page.
TEST_F(ConditionPageTest, RemovingRowsShrinksTheWindowAndTheLastOneReturnsToTheQuickPage)
{
    Tshutdown_manager &window = OpenPage();
    window.SpTBXItem3Click();
    ASSERT_EQ(window.TaskCount(), 2);

    // The first removal is a real click; the second calls the slot directly.
    Click(window.SpTBXButton19());
    EXPECT_EQ(window.TaskCount(), 1);
    EXPECT_EQ(window.WindowHeight(), window.Heights().SingleConditionHeight);
    EXPECT_FALSE(window.SpTBXRadioGroup1()->isVisible());
    // A row stays selected after removal, so the second removal below has a row to act on.
    EXPECT_NE(window.SelectedRow(), nullptr);

    window.SpTBXButton19Click();
    EXPECT_EQ(window.TaskCount(), 0);
    EXPECT_EQ(window.ActivePage(), Tshutdown_manager::QuickPage);
    EXPECT_EQ(window.WindowHeight(), window.Heights().QuickPageHeight);
}

// What lies below the window's height is out of the Tab chain until the window grows to show it, and back in after.
TEST_F(ConditionPageTest, TabReachesTheTaskListOnlyWhileItShows)
{
    Tshutdown_manager &window = OpenPage();
    // Packs the focusability of the remove button and the list into one vector, so a single
    // comparison checks both.
    const auto reachable = [&window] {
        return std::vector<bool>{window.SpTBXButton19()->focusPolicy() != Qt::NoFocus,
                                 window.BrixTntListView1()->focusPolicy() != Qt::NoFocus};
    };
    ASSERT_EQ(window.WindowHeight(), window.Heights().QuickPageHeight);
    EXPECT_EQ(reachable(), (std::vector<bool>{false, false})) << "one task: the list is below the window";
    EXPECT_NE(window.SpTBXButton14()->focusPolicy(), Qt::NoFocus) << "Start stays in reach";

    // With two rows the window grows to ListPageHeight; the button and list, and every button in
    // the radio group, must now take focus.
    window.SpTBXItem3Click();
    ASSERT_EQ(window.WindowHeight(), window.Heights().ListPageHeight);
    EXPECT_EQ(reachable(), (std::vector<bool>{true, true}));
    for (QAbstractButton *item : window.SpTBXRadioGroup1()->findChildren<QAbstractButton *>())
        EXPECT_NE(item->focusPolicy(), Qt::NoFocus) << item->text().toStdString();

    // Back to one row, the window shrinks to SingleConditionHeight and both drop out of the Tab
    // chain again.
    window.SpTBXButton19Click();
    ASSERT_EQ(window.WindowHeight(), window.Heights().SingleConditionHeight);
    EXPECT_EQ(reachable(), (std::vector<bool>{false, false}));
}

TEST_F(ConditionPageTest, RowWithoutATaskIsLoggedAndRemoved)
{
    Tshutdown_manager &window = OpenPage();
    // The item is put straight into the view, not through the window's add path, so no task backs
    // it.
    auto *stray = new QTreeWidgetItem(QStringList{u"Stray"_s});
    {
        // The blocker silences the view while the stray item is inserted and selected, so the
        // window's selection handling never sees it; signals return when the scope ends.
        const QSignalBlocker blocker(window.BrixTntListView1());
        window.BrixTntListView1()->addTopLevelItem(stray);
        window.BrixTntListView1()->clearSelection();
        stray->setSelected(true);
    }
    // Removing the stray row must leave the one real task untouched and log one error block.
    window.SpTBXButton19Click();
    EXPECT_EQ(window.TaskCount(), 1);
    // The pattern is a regular expression, hence the escaped parentheses; exactly one matching
    // block is expected.
    EXPECT_EQ(m_log->ErrorBlocks(u"Err \\(common\\): Function: shutdown_manager.SpTBXButton19Click Message: "_s
                                 u"Objects isn't exists Parameters: v=1, Caption=Stray"_s),
              1);
}

// Moving with Key_Up must load row 0 into the editor before anything is written back, so the 7
// typed afterwards goes into row 0 and row 1 keeps its 15 min.
TEST_F(ConditionPageTest, KeyboardMovesInTheTaskListLoadTheRowBeforeAnythingIsWritten)
{
    Tshutdown_manager &window = OpenPage();
    ChoosePreset(2); // 5 min in row 0
    window.SpTBXItem3Click();
    ChooseCondition(CondDelay);
    ChoosePreset(4); // 15 min in row 1
    // Both rows must differ before the move; otherwise a wrong load could not be seen.
    ASSERT_EQ(ConditionTexts(), (QStringList{u"Delay: 5 min"_s, u"Delay: 15 min"_s}));

    window.BrixTntListView1()->setFocus();
    QTest::keyClick(window.BrixTntListView1(), Qt::Key_Up);
    EXPECT_EQ(window.SelectedRow(), window.BrixTntListView1()->topLevelItem(0));
    // {0, 5, 0} is row 0's 5 min across the three edits; typing 7 into the third adds 7 seconds to
    // row 0 alone, as the texts then show.
    EXPECT_EQ(Fields(1, 2, 3), (QList<int>{0, 5, 0}));
    TypeInto(window.BrixTBXSpinEdit(3), u"7"_s);
    EXPECT_EQ(ConditionTexts(), (QStringList{u"Delay: 5 min 7 sec"_s, u"Delay: 15 min"_s}));
}

// One click on SpTBXButton1 drops every row at once, with the same end state as removing the last
// row one by one.
TEST_F(ConditionPageTest, ClearEmptiesTheListAndReturnsToTheQuickPage)
{
    Tshutdown_manager &window = OpenPage();
    window.SpTBXItem3Click();
    Click(window.SpTBXButton1());
    EXPECT_EQ(window.TaskCount(), 0);
    EXPECT_EQ(window.ActivePage(), Tshutdown_manager::QuickPage);
    EXPECT_EQ(window.WindowHeight(), window.Heights().QuickPageHeight);
    EXPECT_FALSE(window.SpTBXRadioGroup1()->isVisible());
}

// Start hides the window to the tray, locks the editing controls and hands exactly row 0's action
// to the scheduler's timer; Stop unlocks them and keeps the row.
TEST_F(ConditionPageTest, StartHidesTheWindowAndRunsTheListUntilStop)
{
    Tshutdown_manager &window = OpenPage();
    Click(window.SpTBXButton14());

    EXPECT_TRUE(window.ShutdownStarted());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.TrayIcon1()->Visible());
    EXPECT_EQ(window.SpTBXButton14()->text(), u"Stop"_s);
    EXPECT_TRUE(window.SpTBXButton14()->isEnabled());
    // Every control that can change the list must be disabled while it runs; the object name in
    // the message shows which one was not.
    for (QWidget *control : std::initializer_list<QWidget *>{
             window.SpTBXComboBox1(), window.SpTBXCheckBox1(), window.ConditionRadioGroup(), window.SpTBXButton1(),
             window.SpTBXButton15(), window.SpTBXButton19(), window.BrixTntListView1(), window.DelayListBox(),
             window.BrixTBXSpinEdit(7)})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(window.ShutdownScheduler().TimerActive());
    ASSERT_EQ(window.ShutdownScheduler().ActiveActions().size(), 1u);
    // Compares pointers: the scheduler's entry is the same object as row 0's action.
    EXPECT_EQ(window.ShutdownScheduler().ActiveActions()[0], window.TaskAction(0));
    // Starting also writes the settings file.
    EXPECT_TRUE(QFile::exists(Settings().SettingsFile()));

    window.SpTBXButton14Click();
    EXPECT_FALSE(window.ShutdownStarted());
    EXPECT_EQ(window.SpTBXButton14()->text(), u"Start"_s);
    EXPECT_TRUE(window.SpTBXComboBox1()->isEnabled());
    EXPECT_FALSE(window.ShutdownScheduler().TimerActive());
    EXPECT_EQ(window.TaskCount(), 1);
}

TEST_F(ConditionPageTest, AListHandedInFromOutsideShowsItsRowsAndTheRunningState)
{
    // As the command line hands a list over: the engine's list is replaced and started, the window only follows.
    Tshutdown_manager &window = CreateWindow();
    TTaskListModel &tasks = window.Tasks();
    // Cleared first so the list holds only the two rows built here.
    tasks.Clear();
    // Or mode set on the model must show in the window as LogicalConditionIndex 1.
    tasks.SetOrMode(true);
    TShutdownAction idle;
    idle.ActionKind = Restart;
    idle.Condition = CondIdle;
    // 600 seconds is shown in the row as "10 min".
    idle.Seconds = 600;
    // Copied from idle, so it shares Restart and 600 seconds and differs only in condition and
    // program list.
    TShutdownAction programs = idle;
    programs.Condition = CondStop;
    programs.Programs = QStringList{u"rsync"_s, u"ffmpeg"_s};
    tasks.Add(idle);
    tasks.Add(programs);
    tasks.SetRunning(true);
    // Started on the scheduler directly, not through the window's Start button; the window has to
    // pick up the running state on its own.
    window.ShutdownScheduler().StartShutdown();

    EXPECT_EQ(ActionCaptions(), (QStringList{u"Restart"_s, u"Restart"_s}));
    const QStringList texts = ConditionTexts();
    ASSERT_EQ(texts.size(), 2);
    // Expected texts are built from the condition buttons' own captions, so they hold whatever the
    // language.
    EXPECT_EQ(texts[0], window.ConditionButton(CondIdle)->text() + u": 10 min"_s);
    EXPECT_EQ(texts[1], window.ConditionButton(CondStop)->text() + u": rsync, ffmpeg"_s);
    EXPECT_EQ(window.LogicalConditionIndex(), 1);
    EXPECT_EQ(window.SpTBXButton14()->text(), u"Stop"_s);
    EXPECT_FALSE(window.SpTBXComboBox1()->isEnabled());
    EXPECT_EQ(window.TaskAction(1)->Programs, programs.Programs) << "the rows were not touched by the editor";

    // A click on the tray icon shows the window; the list goes on waiting, as it reads.
    window.TrayLeftClick();
    EXPECT_TRUE(window.ShutdownScheduler().TimerActive());
    EXPECT_TRUE(TaskStatus(Engine()).running);

    // Stop in the window ends a list it did not start, and both rows stay.
    window.SpTBXButton14Click();
    EXPECT_FALSE(window.ShutdownStarted());
    EXPECT_EQ(window.TaskCount(), 2);
}

TEST_F(ConditionPageTest, DueTaskAnsweredWithCancelBringsTheWindowBackWithItsRows)
{
    Tshutdown_manager &window = OpenPage();
    // Row 0's time is set to 0 through its three edits, so a 6 second clock advance is enough to
    // make it due.
    SetTimeToEdit(0, window.BrixTBXSpinEdit(1), window.BrixTBXSpinEdit(2), window.BrixTBXSpinEdit(3));
    window.SpTBXItem3Click();
    ChooseCondition(CondDelay);
    // Index 1 is the Or that differing actions force in the first test, so row 0 alone can make
    // the list due.
    window.SetLogicalConditionIndex(1);
    window.SpTBXButton14Click();
    ASSERT_FALSE(window.isVisible());

    m_clock.Advance(std::chrono::seconds(6));
    // Queued before the tick, so the confirmation question is answered with cancel;
    // m_confirmQuestions records what was asked.
    m_confirmAnswers.push_back(SchedulerQuestions::ConfirmCancel);
    // Runs one timer tick by hand after the clock has moved.
    window.ShutdownScheduler().ShutdownTimer();

    EXPECT_EQ(m_confirmQuestions, QStringList{u"Shutdown"_s});
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.ShutdownStarted());
    EXPECT_EQ(window.TaskCount(), 2);
    EXPECT_EQ(window.ActivePage(), Tshutdown_manager::ConditionPage);
    EXPECT_FALSE(window.TrayIcon1()->Visible());
    EXPECT_EQ(window.SpTBXButton14()->text(), u"Start"_s);
}

// autoStart writes AutoStart=1 before the window opens; closes says whether Closed must fire once;
// clears is how often the clear line must be logged.
struct PerformCase
{
    const char *name;
    bool autoStart;
    bool closes;
    int clears;
};

class PerformedTaskTest : public ConditionPageTest, public testing::WithParamInterface<PerformCase>
{};

// Without autostart the program ends after the action; with it the window stays in the tray and
// the clear line is logged twice.
INSTANTIATE_TEST_SUITE_P(AfterSteps, PerformedTaskTest,
                         testing::Values(PerformCase{"Ends", false, true, 1},
                                         PerformCase{"StaysInTheTray", true, false, 2}),
                         [](const testing::TestParamInfo<PerformCase> &info) { return std::string(info.param.name); });

TEST_P(PerformedTaskTest, PerformedTaskClearsTheListStopsItAndClosesOrStaysInTheTray)
{
    // A logind mock on the bus receives the PowerOff call; the test stops if it cannot be started.
    DBusMock *logind = StartLogind({});
    ASSERT_NE(logind, nullptr);
    if (GetParam().autoStart)
        WriteSettingsFile(u"[Options]\nAutoStart=1\n"_s);
    Tshutdown_manager &window = OpenPage();
    QSignalSpy closed(&window, &Tshutdown_manager::Closed);
    SetTimeToEdit(0, window.BrixTBXSpinEdit(1), window.BrixTBXSpinEdit(2), window.BrixTBXSpinEdit(3));
    window.SpTBXButton14Click();
    ASSERT_TRUE(window.ShutdownStarted());

    m_clock.Advance(std::chrono::seconds(6));
    m_confirmAnswers.push_back(SchedulerQuestions::ConfirmPerform);
    window.ShutdownScheduler().ShutdownTimer();
    // What follows comes once logind has answered, from the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&window] { return window.TaskCount() == 0; }));

    // Exactly one PowerOff, after which the list is emptied in the model and in the view, and the
    // scheduler holds nothing.
    EXPECT_EQ(logind->GetMethodCalls(u"PowerOff"_s).size(), 1);
    EXPECT_EQ(window.TaskCount(), 0);
    EXPECT_EQ(window.BrixTntListView1()->topLevelItemCount(), 0);
    EXPECT_FALSE(window.ShutdownStarted());
    EXPECT_EQ(window.SpTBXButton14()->text(), u"Start"_s);
    EXPECT_TRUE(window.ShutdownScheduler().ActiveActions().empty());
    EXPECT_FALSE(window.ShutdownScheduler().TimerActive());
    // Closed fires only in the case that ends; the icon stays only in the one that does not, and
    // the window is hidden either way.
    EXPECT_EQ(closed.count(), GetParam().closes ? 1 : 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.TrayIcon1()->Visible(), !GetParam().closes);
    const QStringList log = m_log->MainLog();
    // The trailing $ anchors the pattern at the line's end, so "clear" must be its last word.
    EXPECT_EQ(LogCapture::Count(log, u"shutdown_manager.SpTBXButton1Click Parameters: clear$"_s), GetParam().clears);
    EXPECT_EQ(LogCapture::Count(log, u"shutdown_manager.SpTBXButton14Click Parameters: Stop$"_s), 1);
}

// A refused request leaves the machine as it was: the user hears why, the list stays and may be started again.
TEST_F(ConditionPageTest, RefusedTaskKeepsTheListAndTellsTheUser)
{
    DBusMock *logind = StartLogind({});
    ASSERT_NE(logind, nullptr);
    // PowerOff is redefined to take one boolean, return nothing and raise AccessDenied, so the
    // request is refused on the bus.
    ASSERT_TRUE(
        logind->AddMethod(u"org.freedesktop.login1.Manager"_s, {u"PowerOff"_s,
                                                                u"b"_s,
                                                                {},
                                                                u"raise dbus.exceptions.DBusException('Access denied', "
                                                                u"name='org.freedesktop.DBus.Error.AccessDenied')"_s}));
    // Earlier notices are dropped so the single-notice check below counts only this run.
    ResetUserNotices();
    Tshutdown_manager &window = OpenPage();
    QSignalSpy closed(&window, &Tshutdown_manager::Closed);
    SetTimeToEdit(0, window.BrixTBXSpinEdit(1), window.BrixTBXSpinEdit(2), window.BrixTBXSpinEdit(3));
    window.SpTBXButton14Click();
    // Hidden by hand, so the visibility check below shows that the refusal brings the window back.
    window.hide();

    m_clock.Advance(std::chrono::seconds(6));
    m_confirmAnswers.push_back(SchedulerQuestions::ConfirmPerform);
    window.ShutdownScheduler().ShutdownTimer();
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window.ShutdownStarted(); }));

    EXPECT_EQ(logind->GetMethodCalls(u"PowerOff"_s).size(), 1);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.TaskCount(), 1);
    EXPECT_EQ(window.SpTBXButton14()->text(), u"Start"_s);
    const std::vector<UserNotice> told = UserNoticesTold();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(QString::fromStdU16String(told[0].subject), u"Shutdown"_s);
    // Only the start of the reason is fixed; the full text is printed when it does not match.
    EXPECT_TRUE(QString::fromStdU16String(told[0].reason).startsWith(u"It did not happen: it was not allowed ("_s))
        << QString::fromStdU16String(told[0].reason).toStdString();
}

// Another program's block inhibitor holds the action back: the user is asked, and "Do it now" forces it.
TEST_F(ConditionPageTest, BlockedTaskAsksAndDoItNowForcesIt)
{
    DBusMock *logind = StartLogind({});
    ASSERT_NE(logind, nullptr);
    // Takes a block inhibitor on shutdown, with who and why that the question must later quote;
    // the reply must not be an error.
    const QDBusMessage inhibitor = logind->Call(u"org.freedesktop.login1.Manager"_s, u"Inhibit"_s,
                                                {u"shutdown"_s, u"Backup tool"_s, u"copying files"_s, u"block"_s});
    ASSERT_EQ(inhibitor.type(), QDBusMessage::ReplyMessage);
    Tshutdown_manager &window = OpenPage();
    // The check box is clicked only when Force is set, so the task starts unforced and the
    // inhibitor can hold it back.
    if (window.TaskAction(0)->Force)
        window.SpTBXCheckBox1()->click();
    ASSERT_FALSE(window.TaskAction(0)->Force);
    SetTimeToEdit(0, window.BrixTBXSpinEdit(1), window.BrixTBXSpinEdit(2), window.BrixTBXSpinEdit(3));
    window.SpTBXButton14Click();

    m_clock.Advance(std::chrono::seconds(6));
    m_confirmAnswers.push_back(SchedulerQuestions::ConfirmPerform);
    window.ShutdownScheduler().ShutdownTimer();

    // The question is found by its object name; while it is open no PowerOff has been sent and the
    // list is still started with its row.
    auto *question = window.findChild<QMessageBox *>(u"BlockedQuestion"_s);
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->text().contains(u"Backup tool: copying files"_s)) << question->text().toStdString();
    EXPECT_TRUE(logind->GetMethodCalls(u"PowerOff"_s).isEmpty());
    EXPECT_TRUE(window.ShutdownStarted());
    EXPECT_EQ(window.TaskCount(), 1);

    auto *now = question->findChild<QPushButton *>(u"btnDoItNow"_s);
    ASSERT_NE(now, nullptr);
    // The forcing button must empty the list and send PowerOff once, with true as its only
    // argument.
    now->click();
    EXPECT_TRUE(QTest::qWaitFor([&window] { return window.TaskCount() == 0; }));
    EXPECT_EQ(logind->GetMethodCalls(u"PowerOff"_s), QList<QVariantList>{{true}});
    // The question box goes away afterwards; the check waits, since it may be removed later from
    // the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window.findChild<QMessageBox *>(u"BlockedQuestion"_s); }));
}

TEST_F(ConditionPageTest, BrokenLanguageFileLeavesThePageWorkingAndTheTextsTrue)
{
    // Garbage between good lines, item lists of the wrong length, and message rows that are missing or empty.
    WriteLanguageFile(u"polish.lng"_s, u"[shutdown_manager-TSpTBXRadioGroup]\nConditionRadioGroup-items=Zwłoka,\"\n"
                                       u"\x01\x02 garbage without equals sign\n[Data-const\n"
                                       u"[shutdown_manager-TSpTBXComboBox]\nSpTBXComboBox1-items=A\n"
                                       u"[Data-const]\n27=\n69=godz\n162=\n"_s);
    Tshutdown_manager &window = OpenPage();
    ChoosePreset(9);
    window.English1Click(window.sbmLanguage()->actions().value(1));

    // The combo keeps all ActionCount entries, though the language file lists only one, and
    // TurnOff stays selected.
    EXPECT_EQ(window.SpTBXComboBox1()->count(), Tshutdown_manager::ActionCount);
    EXPECT_EQ(window.SpTBXComboBox1()->currentIndex(), TurnOff);
    // Leaving the delay condition and coming back, then choosing preset 9 again, rebuilds the
    // row's text under the switched language.
    ChooseCondition(CondIdle);
    ChooseCondition(CondDelay);
    ChoosePreset(9);
    const QString condition = window.ConditionButton(CondDelay)->text();
    // The expected text uses FormatDelayTime with the current constant list, so it matches
    // whatever the file did or did not supply; preset 9 stores 5400 seconds.
    EXPECT_EQ(ConditionTexts(),
              QStringList{condition + u": "_s + FormatDelayTime(5400, Data().BrixTrans1().ConstantList())});
    EXPECT_EQ(window.TaskAction(0)->Seconds, 5400);
    // Start and Stop captions must never come out empty, even with empty message rows in the file.
    window.SpTBXButton14Click();
    EXPECT_FALSE(window.SpTBXButton14()->text().isEmpty());
    window.SpTBXButton14Click();
    EXPECT_FALSE(window.SpTBXButton14()->text().isEmpty());
}

} // namespace
} // namespace corvane::test
