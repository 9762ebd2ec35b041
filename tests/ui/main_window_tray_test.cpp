// The tray icon: when it shows, what a click on it does, its "Exit" item, and a minimised window brought back.

#include "main_window_fixture.h"

#include "engine/scheduler.h"
#include "engine/task_status.h"
#include "forms_test_support.h"
#include "ui/confirm_window.h"
#include "ui/confirmation_flow.h"

#include <QAction>
#include <QSystemTrayIcon>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

class TrayTest : public MainWindowTest
{
protected:
    // The condition page with one task, started: the window hidden, the icon shown.
    Tshutdown_manager &StartList()
    {
        Tshutdown_manager &window = CreateWindow();
        PressPanelButton(TurnOff, false);
        window.SpTBXButton14Click();
        return window;
    }
};

TEST_F(TrayTest, MenuHoldsExitAndARightClickLeavesTheWindowHidden)
{
    Tshutdown_manager &window = StartList();
    ASSERT_EQ(window.TrayIcon1()->SystemIcon() ? window.TrayIcon1()->SystemIcon()->contextMenu() : window.popTray(),
              window.popTray());
    Q_EMIT window.popTray()->aboutToShow(); // the menu is brought up to date as it opens
    QStringList shown;
    for (const QAction *item : window.popTray()->actions()) {
        if (item->isVisible() && !item->isSeparator())
            shown << (item->isEnabled() ? item->text() : u"(status)"_s);
    }
    EXPECT_EQ(shown, (QStringList{u"(status)"_s, u"Show"_s, u"Cancel the list"_s, u"Postpone 10 min"_s, u"Exit"_s}));

    Q_EMIT window.TrayIcon1()->MouseUp(Qt::RightButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.TrayIcon1()->Visible());
}

TEST_F(TrayTest, LeftClickWhileTheListRunsShowsItWithStop)
{
    Tshutdown_manager &window = StartList();
    Q_EMIT window.TrayIcon1()->MouseUp(Qt::LeftButton);

    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.ActivePage(), Tshutdown_manager::ConditionPage);
    EXPECT_EQ(window.SpTBXButton14()->text(), u"Stop"_s);
    EXPECT_TRUE(window.ShutdownStarted());
    EXPECT_TRUE(window.ShutdownScheduler().TimerActive());
    // Autostart is off: the icon goes once the window is back.
    EXPECT_FALSE(window.TrayIcon1()->Visible());
    EXPECT_EQ(LogCapture::Count(m_log->MainLog(), u"shutdown_manager.TrayIcon1MouseDown Parameters: click$"_s), 1);
}

TEST_F(TrayTest, LeftClickOnTheQuickPageStopsTheSchedulersTimer)
{
    Tshutdown_manager &window = CreateWindow();
    // A postponed action keeps the timer running with the quick-action page shown.
    TShutdownAction action;
    m_confirmAnswers.push_back(300);
    window.ShutdownScheduler().ExecuteAction(action, false);
    ASSERT_TRUE(window.ShutdownScheduler().TimerActive());
    ASSERT_TRUE(window.TrayIcon1()->Visible());
    window.hide();

    window.TrayLeftClick();
    EXPECT_FALSE(window.ShutdownScheduler().TimerActive());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(TrayTest, WithAutostartTheIconStaysAfterAClick)
{
    WriteSettingsFile(u"[Options]\nAutoStart=1\n"_s);
    Tshutdown_manager &window = CreateWindow(u"/startup"_s);
    ASSERT_FALSE(window.isVisible());
    window.TrayLeftClick();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.TrayIcon1()->Visible());
}

TEST_F(TrayTest, ExitWhileTheWindowIsHiddenEndsTheProgramAndSaves)
{
    Tshutdown_manager &window = StartList();
    QSignalSpy closed(&window, &Tshutdown_manager::Closed);
    QFile::remove(Settings().SettingsFile());
    window.itmExit()->trigger();
    EXPECT_EQ(m_yesNoQuestions, QStringList{u"A scheduled power off is waiting. Exit and cancel it?"_s});
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(window.QuitRequested());
    EXPECT_TRUE(QFile::exists(Settings().SettingsFile()));
    EXPECT_FALSE(window.TrayIcon1()->Visible());
}

TEST_F(TrayTest, ExitFromTheTrayIsAskedOnlyWhileAListWaits)
{
    Tshutdown_manager &window = StartList();
    QSignalSpy closed(&window, &Tshutdown_manager::Closed);
    m_yesNoAnswer = false;
    window.itmExit()->trigger();
    EXPECT_EQ(m_yesNoQuestions.size(), 1);
    EXPECT_EQ(closed.count(), 0) << "no: the program stays and the list goes on";
    EXPECT_TRUE(window.ShutdownStarted());

    window.itmCancelList()->trigger();
    EXPECT_FALSE(window.ShutdownStarted());
    EXPECT_EQ(window.TaskCount(), 1) << "cancelling the list keeps its rows";
    window.hide();
    window.itmExit()->trigger();
    EXPECT_EQ(m_yesNoQuestions.size(), 1) << "nothing waits: not asked";
    EXPECT_EQ(closed.count(), 1);
}

// The tray shows where the list stands, and its menu can put the list off.
TEST_F(TrayTest, TrayToolTipAndMenuFollowTheRunningList)
{
    Tshutdown_manager &window = StartList();
    window.RefreshStatus();
    const QString tip = window.TrayIcon1()->SystemIcon() ? window.TrayIcon1()->SystemIcon()->toolTip() : QString();
    ASSERT_TRUE(window.itmTrayStatus()->isVisible());
    const QString status = window.itmTrayStatus()->text();
    EXPECT_TRUE(status.startsWith(u"Power off in "_s)) << status.toStdString();
    if (!tip.isEmpty()) {
        EXPECT_TRUE(tip.contains(status)) << tip.toStdString();
    }
    EXPECT_FALSE(window.Text().contains(status)) << "a hidden window's title waits until it is shown";
    window.TrayLeftClick();
    EXPECT_EQ(window.Text(), status + u" \u2014 Corvane Shutdown"_s)
        << "the title carries the status, and the program's name last, where a window system that adds it finds it";
    EXPECT_FALSE(window.lblStatus()->isHidden()) << "and so does the strip over the pages";
    EXPECT_EQ(window.lblStatus()->text(), status);
    EXPECT_EQ(window.lblStatus()->accessibleName(), status);
    EXPECT_TRUE(window.lblStatus()->accessibleDescription().startsWith(u"in 10 min"_s))
        << window.lblStatus()->accessibleDescription().toStdString();
    ASSERT_TRUE(window.itmPostpone()->isEnabled());

    ASSERT_EQ(window.ShutdownScheduler().ActiveActions().size(), 1u);
    const TShutdownAction &waiting = *window.ShutdownScheduler().ActiveActions().front();
    ASSERT_TRUE(waiting.DueSinceBoot.has_value());
    const std::chrono::milliseconds before = *waiting.DueSinceBoot;
    window.itmPostpone()->trigger();
    EXPECT_EQ(*waiting.DueSinceBoot - before, std::chrono::minutes(10));

    window.itmCancelList()->trigger();
    window.RefreshStatus();
    EXPECT_FALSE(window.itmTrayStatus()->isVisible());
    EXPECT_FALSE(window.itmCancelList()->isVisible());
    EXPECT_FALSE(window.Text().contains(status)) << "the title is the program's again";
    EXPECT_TRUE(window.lblStatus()->isHidden());
}

// The strip over the pages takes its own room while the list runs, and gives it back once the list stops.
TEST_F(TrayTest, TheStatusStripGrowsTheWindowOnlyWhileTheListRuns)
{
    Tshutdown_manager &window = StartList();
    window.TrayLeftClick();
    const int pageHeight = window.SpTBXTabControl1()->height();
    window.RefreshStatus();
    ASSERT_TRUE(window.lblStatus()->isVisible());
    const int running = window.height();
    EXPECT_EQ(window.SpTBXTabControl1()->height(), pageHeight) << "the pages keep their room";

    window.itmCancelList()->trigger();
    window.RefreshStatus();
    EXPECT_FALSE(window.lblStatus()->isVisible());
    EXPECT_EQ(running - window.height(), window.lblStatus()->height());
}

// A status longer than the strip is cut with an ellipsis where it shows, and read whole by a screen reader.
TEST_F(TrayTest, ALongStatusIsElidedInTheStripAndWholeForScreenReaders)
{
    Tshutdown_manager &window = StartList();
    TStatusWords words;
    words.dueLine = u"%1 in %2 (at %3), which is a very long way of saying when the computer will be turned off"_s;
    SetStatusWords(words);
    window.TrayLeftClick();
    const QString whole = window.lblStatus()->accessibleName();
    EXPECT_TRUE(whole.endsWith(u"turned off"_s)) << whole.toStdString();
    EXPECT_TRUE(window.lblStatus()->text().endsWith(QChar(0x2026))) << window.lblStatus()->text().toStdString();
    EXPECT_LE(window.lblStatus()->fontMetrics().horizontalAdvance(window.lblStatus()->text()),
              window.lblStatus()->contentsRect().width());
    SetStatusWords({});
}

TEST_F(TrayTest, ExitWhileTheWindowShowsARunningListOnlyHidesIt)
{
    Tshutdown_manager &window = StartList();
    window.TrayLeftClick();
    QSignalSpy closed(&window, &Tshutdown_manager::Closed);
    window.itmExit()->trigger();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.TrayIcon1()->Visible());
    EXPECT_TRUE(window.ShutdownStarted());
}

TEST_F(TrayTest, MinimisedWindowIsRestoredByAClick)
{
    Tshutdown_manager &window = CreateWindow();
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    window.TrayLeftClick();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(TrayTest, WithoutANotificationAreaStartMinimisesInsteadOfHiding)
{
    m_trayAvailable = false;
    Tshutdown_manager &window = StartList();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(window.ShutdownStarted());
}

// The confirmation window asks without a loop of its own: the tick that made the list due returns with the question
// open and the window showing, and every answer comes back to the engine as a call. (Under a nested loop the tick
// would only return once the question was answered.)
class ConfirmationTest : public TrayTest
{
protected:
    // Starts the list of one delay (10 min when nothing is stored), makes it due, and returns the window that asks.
    TShutdownConfirmWindow *AskAboutTheList()
    {
        m_showConfirmationWindow = true;
        StartList();
        m_clock.Advance(std::chrono::seconds(601));
        Window().ShutdownScheduler().ShutdownTimer();
        return Window().ConfirmationFlow().Window();
    }

    int Logged(const QString &line) const { return LogCapture::Count(m_log->MainLog(), line); }
};

TEST_F(ConfirmationTest, TheTickReturnsWithTheQuestionOpenAndCancelComesBackThroughTheEngine)
{
    TShutdownConfirmWindow *confirm = AskAboutTheList();
    Scheduler &scheduler = Window().ShutdownScheduler();
    ASSERT_TRUE(scheduler.Asking()) << m_log->MainLog().join(u'\n').toStdString();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing modal";
    EXPECT_EQ(confirm->TntLabel4()->text(), u"Shutdown"_s);
    EXPECT_EQ(Logged(u"ShowShutdownConfirmWindow Parameters: begin$"_s), 1);
    // While it asks, the event loop runs on: ticks and looks change nothing.
    QTest::qWait(50);
    scheduler.ShutdownTimer();
    EXPECT_TRUE(scheduler.Asking());
    EXPECT_EQ(Window().ConfirmationFlow().Window(), confirm);

    QTest::mouseClick(confirm->TntButton1(), Qt::LeftButton);
    EXPECT_FALSE(scheduler.Asking());
    EXPECT_EQ(Logged(u"ExecuteAction Parameters: Result=Abort$"_s), 1);
    EXPECT_FALSE(Window().ShutdownStarted()) << "the list stops";
    EXPECT_EQ(Window().TaskCount(), 1) << "its rows stay";
    EXPECT_TRUE(Window().isVisible()) << "the window comes back";
    EXPECT_EQ(Window().ConfirmationFlow().Window(), nullptr);
}

TEST_F(ConfirmationTest, AnAnswerFromOutsideClosesTheWindowAndActsOnce)
{
    const QPointer<TShutdownConfirmWindow> confirm = AskAboutTheList();
    ASSERT_TRUE(confirm);

    // A notice's Postpone reaches the open window, which gives its answer to the engine.
    EXPECT_TRUE(Window().AnswerOpenQuestion(600));
    Scheduler &scheduler = Window().ShutdownScheduler();
    EXPECT_FALSE(scheduler.Asking());
    ASSERT_TRUE(scheduler.DueIn());
    EXPECT_NEAR(static_cast<double>(scheduler.DueIn()->count()), 600'000, 2000);
    EXPECT_EQ(Logged(u"ShutdownConfirmWindow.Answer Parameters: 600$"_s), 1);
    EXPECT_EQ(Logged(u"ExecuteAction Parameters: Result=600$"_s), 1);
    EXPECT_FALSE(confirm && confirm->isVisible());
    EXPECT_FALSE(Window().AnswerOpenQuestion(SchedulerQuestions::ConfirmCancel)) << "the window is gone";
    EXPECT_EQ(Logged(u"ExecuteAction Parameters: Result=Abort$"_s), 0);
}

TEST_F(ConfirmationTest, AQuestionAnsweredByTheEngineOrEndedByStopTakesTheWindowAway)
{
    // Answered elsewhere (the bus, a notice): the window goes unanswered, the engine's answer counts.
    QPointer<TShutdownConfirmWindow> confirm = AskAboutTheList();
    ASSERT_TRUE(confirm);
    Scheduler &scheduler = Window().ShutdownScheduler();
    EXPECT_TRUE(scheduler.AnswerQuestion(SchedulerQuestions::ConfirmCancel));
    EXPECT_FALSE(confirm && confirm->isVisible());
    EXPECT_EQ(Logged(u"ExecuteAction Parameters: Result=Abort$"_s), 1);
    EXPECT_EQ(Logged(u"ShutdownConfirmWindow.TntButton1Click"_s), 0);

    // The list stopped with Stop while it asks: the action is given up as Cancel would, once.
    Window().SpTBXButton14Click();
    ASSERT_TRUE(Window().ShutdownStarted());
    m_clock.Advance(std::chrono::seconds(601));
    scheduler.ShutdownTimer();
    confirm = Window().ConfirmationFlow().Window();
    ASSERT_TRUE(scheduler.Asking());
    Window().SpTBXButton14Click();
    EXPECT_FALSE(scheduler.Asking());
    EXPECT_FALSE(confirm && confirm->isVisible());
    EXPECT_EQ(Logged(u"ExecuteAction Parameters: Result=Abort$"_s), 2);
    EXPECT_FALSE(scheduler.TimerActive());
}

} // namespace
} // namespace corvane::test
