// The scheduler and the system: what it says when the power call is refused, blocked or forced, keeping the
// computer awake while a list waits, and what a resume does.

#include "scheduler_fixture.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using testing::Return;

namespace corvane::test {
namespace {

// --- The system's answer -----------------------------------------------------------------------------------

TEST_F(SchedulerTest, ARefusedActionIsReportedAndTheListStays)
{
    // With confirmation turned off, no question is asked, so the first tick goes straight to the
    // power call.
    window.confirm = false;
    window.AddRow(LogOff, CondDelay, 0);
    EXPECT_CALL(powerService, LogOff(false))
        .WillOnce(Return(platform::PowerCallResult{false, u"org.freedesktop.DBus.Error.AccessDenied: no"}));
    scheduler.StartShutdown();
    // The tick counts as fired because the "failed" report grows window.reports, which TickNow
    // counts together with the questions asked.
    EXPECT_TRUE(Tick());

    EXPECT_EQ(window.reports, std::vector<std::string>{"failed"});
    // The fixture logs errors as "error function|message|parameters"; the message is the text the
    // power service returned, and the parameter names the row's action kind.
    EXPECT_TRUE(Logged(u"error ExecuteAction|org.freedesktop.DBus.Error.AccessDenied: no|Action=5"_s));
    EXPECT_EQ(window.tasks.Count(), 1);
    EXPECT_EQ(scheduler.ActiveActions().size(), 1u) << "the rows may be started again";
    EXPECT_FALSE(scheduler.TimerActive());
    // A second LogOff call would exceed the single WillOnce and fail the test.
    EXPECT_FALSE(Tick()) << "a refusal is not asked again at the next tick";
}

TEST_F(SchedulerTest, ABlockedActionWaitsForTheBlockToGo)
{
    window.confirm = false;
    window.AddRow(TurnOff, CondDelay, 0);
    const platform::PowerCallResult blocked{false, u"Blocked by inhibitor: Backup tool (copying files)",
                                            u"Backup tool: copying files"};
    // The first PowerOff is refused with a hold's description, and the retry succeeds; the
    // "blocked by" report uses the result's third field.
    EXPECT_CALL(powerService, PowerOff(false))
        .WillOnce(Return(blocked))
        .WillOnce(Return(platform::PowerCallResult{true, {}}));
    // These two answers override the fixture's default and are used up one per later tick: the
    // first still names the hold, and the empty second lets the retry through.
    EXPECT_CALL(powerService, BlockedBy(platform::PowerRequest::PowerOff))
        .WillOnce(Return(u"Backup tool: copying files"))
        .WillOnce(Return(u""));
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());
    EXPECT_EQ(window.reports, std::vector<std::string>{"blocked by Backup tool: copying files"});
    EXPECT_TRUE(scheduler.Blocked());
    EXPECT_TRUE(scheduler.Ticking());

    // At this tick BlockedBy still names the hold, so PowerOff is not called again and nothing is
    // reported.
    EXPECT_FALSE(Tick()) << "still blocked: nothing is tried";
    EXPECT_TRUE(Tick());
    EXPECT_EQ(window.reports, (std::vector<std::string>{"blocked by Backup tool: copying files", "performed"}));
    EXPECT_TRUE(window.asked.empty());
    EXPECT_FALSE(scheduler.Blocked());
    EXPECT_FALSE(scheduler.TimerActive());
}

TEST_F(SchedulerTest, TheQuestionBeforeAForcedActionNamesWhoseHoldsItCutsOff)
{
    // The question is answered Cancel because no answers are queued, so Reboot is never called and
    // only the overriding text each question received is compared.
    EXPECT_CALL(powerService, BlockedBy(platform::PowerRequest::Reboot))
        .WillRepeatedly(Return(u"Backup tool: copying files"));
    // Answered "Cancel": only the question is looked at.
    window.AddRow(Restart, CondDelay, 0).Force = true;
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());
    window.tasks.Clear();
    window.AddRow(Restart, CondDelay, 0);
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());
    EXPECT_EQ(window.overridings, (std::vector<QString>{u"Backup tool: copying files"_s, QString()}))
        << "an action that is not forced waits for the holds instead";
}

// The user's answers to the block: do it now (forced, so the block is overridden), give it up, or stop the list.
TEST_F(SchedulerTest, ABlockedActionCanBeForcedCancelledOrStopped)
{
    enum class Answer
    {
        DoItNow,
        Cancel,
        Stop,
    };
    // Every round reuses one fixture, so the list, the reports and the Reboot expectation are set
    // afresh each time.
    for (const Answer answer : {Answer::DoItNow, Answer::Cancel, Answer::Stop}) {
        SCOPED_TRACE(static_cast<int>(answer));
        window.tasks.Clear();
        window.reports.clear();
        window.confirm = false;
        window.AddRow(Restart, CondDelay, 0);
        EXPECT_CALL(powerService, Reboot(false))
            .WillOnce(Return(platform::PowerCallResult{false, u"Blocked by inhibitor: x (y)", u"x: y"}));
        scheduler.StartShutdown();
        // This tick reports the block, which makes Tick return true.
        ASSERT_TRUE(Tick());
        ASSERT_TRUE(scheduler.Blocked());

        if (answer == Answer::DoItNow) {
            EXPECT_CALL(powerService, Reboot(true)).WillOnce(Return(platform::PowerCallResult{true, {}}));
            // Performing now repeats the call with force set, which is why Reboot(true) is
            // expected after the refused Reboot(false).
            scheduler.PerformBlockedNow();
            EXPECT_EQ(window.reports.back(), "performed");
        } else if (answer == Answer::Cancel) {
            scheduler.CancelBlocked();
            EXPECT_EQ(window.reports.back(), "cancelled");
            // Cancelling the blocked action leaves its row in the list.
            EXPECT_EQ(window.tasks.Count(), 1);
        } else {
            scheduler.StopShutdown();
        }
        EXPECT_FALSE(scheduler.Blocked());
        EXPECT_FALSE(scheduler.TimerActive());
        EXPECT_FALSE(Tick()) << "the strict power mock fails the test on any further call";
        // Checks that this round's Reboot expectations were met and drops them before the next
        // round sets its own.
        testing::Mock::VerifyAndClearExpectations(&powerService);
    }
}

TEST_F(SchedulerTest, AListHandedOverWithoutConfirmationIsPerformedAtOnceUntilTheListIsCleared)
{
    window.confirm = true;
    window.AddRow(TurnOff, CondDelay, 0);
    // The list's own choice not to ask outweighs the confirm setting.
    window.tasks.SetAskFirst(false);
    EXPECT_CALL(powerService, PowerOff(false)).WillOnce(Return(platform::PowerCallResult{true, {}}));
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());
    EXPECT_TRUE(window.asked.empty()) << "the list's own choice overrides the setting";

    window.tasks.Clear();
    // Clearing the list turns asking first back on, so the second run asks; with no answers
    // queued, the answer is Cancel and "cancelled" is reported.
    EXPECT_TRUE(window.tasks.AskFirst());
    window.AddRow(TurnOff, CondDelay, 0);
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());
    EXPECT_EQ(window.asked, std::vector<std::int32_t>{TurnOff});
    EXPECT_EQ(window.reports, (std::vector<std::string>{"performed", "cancelled"}));
}

TEST_F(SchedulerTest, ImmediateActionIsNeverQuestioned)
{
    TShutdownAction now;
    now.ActionKind = Standby;
    // Standby checks CanSuspend before calling Suspend, and both calls are expected exactly once.
    EXPECT_CALL(powerService, CanSuspend()).WillOnce(Return(true));
    EXPECT_CALL(powerService, Suspend(false)).WillOnce(Return(platform::PowerCallResult{true, {}}));
    scheduler.ExecuteAction(now, true);
    EXPECT_TRUE(window.asked.empty());
    // The first log line is the begin entry of ExecuteAction, with nothing logged before it.
    EXPECT_EQ(log.front(), u"ExecuteAction begin|Action=2"_s);
}

// --- Keeping the computer awake, and waking up ------------------------------------------------------------

TEST_F(SchedulerTest, AWaitingListKeepsTheComputerAwakeUntilItActs)
{
    window.AddRow(TurnOff, CondDelay, 10);
    scheduler.StartShutdown();
    EXPECT_EQ(powerService.holdsHeld, 1);
    EXPECT_EQ(QString::fromStdU16String(powerService.lastWhy), u"Waiting to turn the computer off"_s);
    // This tick comes at 5 s, before the 10 s wait ends, so it neither fires nor takes a second
    // hold.
    EXPECT_FALSE(Tick());
    EXPECT_EQ(powerService.holdsTaken, 1) << "one hold for the whole wait";

    window.answers = {SchedulerQuestions::ConfirmPerform};
    EXPECT_CALL(powerService, PowerOff(false)).WillOnce([this](bool) {
        EXPECT_EQ(powerService.holdsHeld, 0) << "given back before acting";
        return platform::PowerCallResult{true, {}};
    });
    // The wait fires on the third tick overall, at 15 s, because the moment lies just past the 10
    // s tick; ten minutes likewise need 121 ticks.
    EXPECT_EQ(TicksUntilFired(2), 2);
    EXPECT_EQ(powerService.holdsHeld, 0);
}

TEST_F(SchedulerTest, TheHoldGoesWithStopCancelAndTheSettingAndComesBackWithAPostponement)
{
    window.AddRow(Restart, CondDelay, 0);
    scheduler.StartShutdown();
    scheduler.StopShutdown();
    EXPECT_EQ(powerService.holdsHeld, 0) << "stop";

    // The first question is answered with 60, a postponement of 60 s; the second is answered
    // Cancel.
    window.answers = {60, SchedulerQuestions::ConfirmCancel};
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());
    EXPECT_EQ(powerService.holdsHeld, 1) << "a postponed action waits again";
    // Example: the answer comes at the 5 s tick, so the moment is about 65 s. From 5.3 s, the
    // twelfth tick falls at 65.3 s, just past the moment.
    clock.Advance(300ms);
    EXPECT_EQ(TicksUntilFired(20), 12);
    EXPECT_EQ(window.reports.back(), "cancelled");
    EXPECT_EQ(powerService.holdsHeld, 0) << "cancel";

    // With keep-awake off, starting takes no hold; turning it back on while the list waits takes
    // one at once.
    scheduler.SetKeepAwake(false);
    scheduler.StartShutdown();
    EXPECT_EQ(powerService.holdsHeld, 0) << "turned off";
    scheduler.SetKeepAwake(true);
    EXPECT_EQ(powerService.holdsHeld, 1) << "turned on while the list waits";
    window.tasks.Clear();
    EXPECT_EQ(powerService.holdsHeld, 0) << "the rows went";
}

// A moment that passed while the computer slept is due as soon as it wakes up, and asked about as usual.
TEST_F(SchedulerTest, AMomentPassedInSleepIsDueAtResume)
{
    window.AddRow(TurnOff, CondDelay, 600);
    scheduler.StartShutdown();
    ASSERT_TRUE(powerService.resumed);

    // A resume before the moment only looks at the list and asks nothing.
    powerService.resumed();
    EXPECT_TRUE(window.asked.empty()) << "woken before the moment";

    // Jumping two hours past the moment and resuming asks at once, without waiting for a tick.
    clock.Advance(2h);
    powerService.resumed();
    EXPECT_EQ(window.asked, std::vector<std::int32_t>{TurnOff});
    EXPECT_TRUE(Logged(u"ShutdownTimer|Resumed"_s));
}

// Putting a waiting list off moves its moments; a list that waits for no moment cannot be put off.
TEST_F(SchedulerTest, PostponeMovesTheMomentsTheListWaitsFor)
{
    window.AddRow(TurnOff, CondIdle, 60);
    scheduler.StartShutdown();
    EXPECT_FALSE(scheduler.Postpone(600)) << "idle time has no moment to move";
    scheduler.StopShutdown();
    EXPECT_FALSE(scheduler.Postpone(600)) << "nothing waits";

    window.tasks.Clear();
    window.AddRow(TurnOff, CondDelay, 60);
    scheduler.StartShutdown();
    // Example: postponing a 60 s delay by 600 s gives 660 s, which is 132 ticks; the moment lies
    // just past that, so the list fires at tick 133.
    ASSERT_TRUE(scheduler.Postpone(600));
    EXPECT_EQ(window.reports, std::vector<std::string>{"postponed"});
    EXPECT_EQ(TicksUntilFired(200), 133) << "60 s and 10 min";
}

TEST_F(SchedulerTest, ActionKindOutsideTheTablePerformsNothingAndIsReportedAsFailed)
{
    window.confirm = false;
    // Kind 6 has no power call, and with confirmation off the list reaches ExecuteAction on the
    // first tick without a question.
    window.AddRow(6, CondDelay, 0);
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick()); // the strict power mock fails the test on any call
    EXPECT_EQ(window.reports, std::vector<std::string>{"failed"});
}

} // namespace
} // namespace corvane::test
