// The scheduler's question before it acts: the answers, the open question as a state, the reports that follow.

#include "scheduler_fixture.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using testing::Return;

namespace corvane::test {
namespace {

TEST_F(SchedulerTest, CancelStopsTheListKeepsTheRowsAndAFreshStartClearsDone)
{
    window.AddRow(TurnOff, CondDelay, 0);
    window.AddRow(TurnOff, CondIdle, 10);
    idle.idle = 11s;
    // Answers are handed out in order, one per question asked. With the delay of 0 and 11 s idle
    // against a threshold of 10, the list is due on the first tick and its question is answered
    // with the cancel.
    window.answers = {SchedulerQuestions::ConfirmCancel};
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());

    EXPECT_EQ(window.reports, std::vector<std::string>{"cancelled"});
    EXPECT_EQ(window.tasks.Count(), 2);
    EXPECT_TRUE(window.tasks.Action(0).Done);
    EXPECT_FALSE(scheduler.TimerActive());
    // A cancel leaves the timer stopped yet still reported busy, so a tick that only calls the
    // scheduler when it is not busy does nothing until a fresh start.
    EXPECT_TRUE(scheduler.TimerBusy());
    EXPECT_TRUE(Logged(u"ExecuteAction|Result=Abort"_s));

    // Idle goes back to 0 so the new start is not due at once; what is checked is that
    // StartShutdown clears Done on every row.
    idle.idle = 0ms;
    scheduler.StartShutdown();
    EXPECT_FALSE(window.tasks.Action(0).Done);
    EXPECT_FALSE(window.tasks.Action(1).Done);
}

TEST_F(SchedulerTest, RunInReplacesTheListByOneActionDueThatManySecondsLater)
{
    TShutdownAction &row = window.AddRow(Restart, CondDelay, 0);
    row.Force = true;
    window.AddRow(Standby, CondIdle, 0);
    window.tasks.SetOrMode(true);
    // The first answer, 300, is a "Run in" of 300 seconds; the second answers the question asked
    // again when the postponed action comes due.
    window.answers = {300, SchedulerQuestions::ConfirmPerform};
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());
    EXPECT_TRUE(Logged(u"ExecuteAction|Result=300"_s));

    // The postponement is a separate action, not either row: it copies the kind and Force of the
    // row that was due and takes CondExsact with a RunTime of now plus 300 s, within 1 ms.
    ASSERT_EQ(scheduler.ActiveActions().size(), 1u);
    const TShutdownAction *postponed = scheduler.ActiveActions()[0];
    EXPECT_NE(postponed, &window.tasks.Action(0));
    EXPECT_NE(postponed, &window.tasks.Action(1));
    EXPECT_EQ(postponed->ActionKind, Restart);
    EXPECT_TRUE(postponed->Force);
    EXPECT_EQ(postponed->Condition, CondExsact);
    EXPECT_FALSE(postponed->Done);
    EXPECT_NEAR(postponed->RunTime, Now(clock) + 300 * OneSecond, 1e-3 * OneSecond);
    EXPECT_TRUE(scheduler.TimerActive());
    EXPECT_FALSE(scheduler.TimerBusy());
    EXPECT_EQ(window.reports, std::vector<std::string>{"postponed"});
    EXPECT_EQ(window.tasks.Count(), 2);

    // The extra 300 ms leaves 299.7 s before the postponed action is due, so the due time does not
    // fall exactly on the clock's starting point.
    clock.Advance(300ms);
    EXPECT_CALL(powerService, Reboot(true)).WillOnce(Return(platform::PowerCallResult{true, {}}));
    EXPECT_EQ(TicksUntilFired(100), 60);
    // Restart is asked twice, once for the row and once for its postponement, and the second
    // ConfirmPerform leads to Reboot(true) because Force was copied.
    EXPECT_EQ(window.asked, (std::vector<std::int32_t>{Restart, Restart}));
}

// The question is a state the scheduler rests in, not a call it waits inside: the tick returns with it open, nothing
// moves until the answer comes as a call, and only an answer the question has is taken.
TEST_F(SchedulerTest, TheQuestionStaysOpenAfterTheTickUntilItsAnswerIsCalled)
{
    // The fake window does not answer while asking, so the question stays open after the tick.
    window.holdQuestions = true;
    TShutdownAction &row = window.AddRow(Restart, CondDelay, 0);
    row.Force = true;
    EXPECT_FALSE(scheduler.AnswerQuestion(SchedulerQuestions::ConfirmCancel)) << "nothing is asked";
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());

    ASSERT_TRUE(scheduler.Asking());
    ASSERT_TRUE(scheduler.DueAction());
    EXPECT_EQ(scheduler.DueAction()->actionKind, Restart);
    EXPECT_TRUE(scheduler.DueAction()->force);
    EXPECT_EQ(window.asked, std::vector<std::int32_t>{Restart});
    EXPECT_TRUE(window.reports.empty());
    EXPECT_FALSE(scheduler.TimerActive());
    // Ticks, a resume and an ended program change nothing while it asks.
    EXPECT_FALSE(Tick());
    // resumed is the handler the scheduler gave the power service; calling it acts as a return
    // from sleep, and it must not ask again.
    ASSERT_TRUE(powerService.resumed);
    powerService.resumed();
    EXPECT_EQ(window.asked.size(), 1U);
    // Neither 0 nor -60 is taken as an answer here, while 300 was taken as a "Run in" in the
    // earlier test.
    for (const std::int32_t wrong : {0, -60})
        EXPECT_FALSE(scheduler.AnswerQuestion(wrong)) << wrong;
    EXPECT_TRUE(scheduler.Asking());
    EXPECT_FALSE(Logged(u"ExecuteAction|Result=OK"_s));

    EXPECT_CALL(powerService, Reboot(true)).WillOnce(Return(platform::PowerCallResult{true, {}}));
    EXPECT_TRUE(scheduler.AnswerQuestion(SchedulerQuestions::ConfirmPerform));
    EXPECT_FALSE(scheduler.Asking());
    EXPECT_FALSE(scheduler.DueAction()) << "performed";
    EXPECT_EQ(window.reports, std::vector<std::string>{"performed"});
    EXPECT_EQ(window.closed, 1) << "the question is over, told once";
    EXPECT_FALSE(scheduler.AnswerQuestion(SchedulerQuestions::ConfirmPerform)) << "answered only once";
    EXPECT_EQ(CountLogged(u"ExecuteAction|Result=OK"_s), 1);
}

// Postponing while asked is the question's "Run in"; stopping drops the question unanswered, and a new due action
// replaces it.
TEST_F(SchedulerTest, PostponeAnswersTheOpenQuestionAndStopDropsIt)
{
    window.holdQuestions = true;
    window.AddRow(TurnOff, CondDelay, 0);
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());
    ASSERT_TRUE(scheduler.Asking());
    // While a question is open, Postpone(600) answers it like "Run in": the report is "postponed"
    // and DueIn comes out as 600 000 ms, give or take 1 s.
    EXPECT_TRUE(scheduler.Postpone(600));
    EXPECT_FALSE(scheduler.Asking());
    EXPECT_EQ(window.reports, std::vector<std::string>{"postponed"});
    EXPECT_TRUE(Logged(u"ExecuteAction|Result=600"_s));
    ASSERT_TRUE(scheduler.DueIn());
    EXPECT_NEAR(static_cast<double>(scheduler.DueIn()->count()), 600'000, 1000);

    // After 601 s the postponement is past due, so the next tick asks again.
    clock.Advance(601s);
    EXPECT_TRUE(TickNow());
    ASSERT_TRUE(scheduler.Asking());
    const int closed = window.closed;
    // Stopping drops the open question: the window is closed once more, yet no "cancelled" report
    // and no Abort is logged, since nothing answered.
    scheduler.StopShutdown();
    EXPECT_FALSE(scheduler.Asking());
    EXPECT_FALSE(scheduler.DueAction());
    EXPECT_EQ(window.closed, closed + 1) << "the window goes";
    EXPECT_EQ(window.reports, std::vector<std::string>{"postponed"}) << "no answer was given";
    EXPECT_EQ(CountLogged(u"ExecuteAction|Result=Abort"_s), 0);
}

// Every call that changes where the list stands tells it by StateChanged exactly once, after its reports; calls
// that change nothing tell nothing.
TEST_F(SchedulerTest, StateChangedComesOncePerChange)
{
    window.holdQuestions = true;
    int changes = 0;
    std::vector<std::string> reportsAtChange;
    // The reports are copied at the signal, so a later check can show the report came before
    // StateChanged.
    QObject::connect(&scheduler, &Scheduler::StateChanged, &scheduler, [&] {
        ++changes;
        reportsAtChange = window.reports;
    });
    // Each step zeroes the count, makes its call and compares the number of signals to the
    // expected one.
    const auto step = [&](const char *what, const std::function<void()> &call, int expected) {
        changes = 0;
        call();
        EXPECT_EQ(changes, expected) << what;
    };
    window.AddRow(TurnOff, CondDelay, 60);
    window.AddRow(TurnOff, CondIdle, 600);
    step(
        "start", [&] { scheduler.StartShutdown(); }, 1);
    step(
        "a tick that changes nothing", [&] { Tick(); }, 0);
    step(
        "a tick that meets a condition",
        [&] {
            // After 60 s the delay row is met while the idle row is not, so the state changes but
            // the list is not yet due.
            clock.Advance(60s);
            TickNow();
        },
        1);
    step(
        "a tick that makes the list due and asks",
        [&] {
            idle.idle = 601s;
            Tick();
        },
        1);
    ASSERT_TRUE(scheduler.Asking());
    step(
        "the answer Run in", [&] { scheduler.AnswerQuestion(300); }, 1);
    EXPECT_EQ(reportsAtChange, std::vector<std::string>{"postponed"}) << "told after the report";
    step(
        "a postponement", [&] { scheduler.Postpone(60); }, 1);
    step(
        "a stop", [&] { scheduler.StopShutdown(); }, 1);
    step(
        "a stop of a stopped list", [&] { scheduler.StopShutdown(); }, 0);
}

TEST_F(SchedulerTest, PostponingAPostponedActionKeepsItsKind)
{
    window.AddRow(LockWork, CondDelay, 0);
    // Each 60-second postponement is due after 12 ticks; the third question is answered with the
    // cancel, ending the run.
    window.answers = {60, 60, SchedulerQuestions::ConfirmCancel};
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());
    clock.Advance(300ms);
    EXPECT_EQ(TicksUntilFired(20), 12);
    clock.Advance(300ms);
    EXPECT_EQ(TicksUntilFired(20), 12);
    // Three LockWork questions show that a postponement of a postponement keeps the kind it
    // copied.
    EXPECT_EQ(window.asked, (std::vector<std::int32_t>{LockWork, LockWork, LockWork}));
}

TEST_F(SchedulerTest, PerformsThenReportsAndForgetsTheRun)
{
    window.AddRow(Hibernate, CondDelay, 0).Force = true;
    window.answers = {SchedulerQuestions::ConfirmPerform};
    // Hibernate is performed only after CanHibernate says it can, and Force makes the call
    // Hibernate(true).
    EXPECT_CALL(powerService, CanHibernate()).WillOnce(Return(true));
    EXPECT_CALL(powerService, Hibernate(true)).WillOnce(Return(platform::PowerCallResult{true, {}}));
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());
    EXPECT_EQ(window.reports, std::vector<std::string>{"performed"});
    EXPECT_TRUE(scheduler.ActiveActions().empty());
    EXPECT_FALSE(scheduler.TimerActive());
    // What follows (clearing the list, closing or hiding the window) is the user interface's decision.
    EXPECT_EQ(window.tasks.Count(), 1);
}

TEST_F(SchedulerTest, ClearingTheListLetsGoOfItsActionsButNotOfAPostponement)
{
    window.AddRow(TurnOff, CondDelay, 600);
    scheduler.StartShutdown();
    // Clearing the rows while a delay is counting drops every active action and stops the timer.
    window.tasks.Clear();
    EXPECT_TRUE(scheduler.ActiveActions().empty());
    EXPECT_FALSE(scheduler.TimerActive());

    window.AddRow(Restart, CondDelay, 0);
    window.answers = {60};
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());
    // A postponement is the scheduler's own copy, so clearing the rows leaves it active with the
    // timer running.
    window.tasks.Clear();
    ASSERT_EQ(scheduler.ActiveActions().size(), 1u);
    EXPECT_EQ(scheduler.ActiveActions()[0]->ActionKind, Restart);
    EXPECT_TRUE(scheduler.TimerActive());
}

TEST_F(SchedulerTest, WithoutAnyoneToAskNothingIsPerformed)
{
    // With no one to ask, the due action is reported cancelled and nothing is called on the power
    // service.
    scheduler.SetQuestions(nullptr);
    window.AddRow(TurnOff, CondDelay, 0);
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick()); // the strict power mock fails the test on any call
    EXPECT_EQ(window.reports, std::vector<std::string>{"cancelled"});
}

TEST_F(SchedulerTest, WithoutConfirmationTheActionIsPerformedAtOnce)
{
    // Without confirmation nothing is asked; LogOff gets false because the row does not set Force.
    window.confirm = false;
    window.AddRow(LogOff, CondDelay, 0);
    EXPECT_CALL(powerService, LogOff(false)).WillOnce(Return(platform::PowerCallResult{true, {}}));
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());
    EXPECT_TRUE(window.asked.empty());
    EXPECT_EQ(window.reports, std::vector<std::string>{"performed"});
}

} // namespace
} // namespace corvane::test
