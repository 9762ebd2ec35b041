// The status of the running list: per condition its state, what remains and whether it is met, the due moment
// when it is known in advance, and the status line made from it.

#include "engine/request_limits.h"
#include "engine/shutdown_engine.h"
#include "engine/task_status.h"
#include "scheduler_fixture.h"

#include <gmock/gmock.h>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace corvane {
namespace {

// Builds a shutdown engine over fakes: a clock at 22:11:00, a strict power service mock, CPU usage
// of 50, an idle source and a process lister, so each test steers what the conditions see.
class TaskStatusTest : public testing::Test
{
protected:
    // Returns the row as the list keeps it, so callers can set further fields after adding; the
    // list keeps a row's address while the row exists.
    TShutdownAction &Add(std::int32_t condition, std::int32_t seconds = 0)
    {
        TShutdownAction action;
        action.Condition = condition;
        action.Seconds = seconds;
        return engine.Tasks().Action(engine.Tasks().Add(action));
    }

    // A time of day as an offset from midnight: TimeOfDay(23, 0) is 82800 seconds times OneSecond.
    static TDateTime TimeOfDay(int hours, int minutes) { return (hours * 3600 + minutes * 60) * OneSecond; }

    test::FakeClock clock{test::LocalMoment(2024, 6, 12, 22, 11, 0)};
    // StrictMock fails a test on any call it was not told to expect, so only tests that set
    // expectations may reach the power service.
    testing::StrictMock<test::MockPowerService> powerService;
    PowerOperations power{powerService, clock};
    // Usage stays at 50 %, so a processor condition with a limit of 10 never counts as below.
    std::atomic<std::int32_t> cpu{50};
    test::FakeIdle idle;
    test::FakeLister processes;
    // The scheduler log discards every message.
    TShutdownEngine engine{TEngineServices{power, clock, cpu, idle, processes},
                           SchedulerLog{[](const QString &, const QString &) {}, {}}};
};

TEST_F(TaskStatusTest, NothingRunsUntilTheListIsStartedAndAfterItStops)
{
    Add(CondDelay, 1800);
    // Adding a row alone starts nothing; running follows Start and Stop.
    EXPECT_FALSE(TaskStatus(engine).running);
    EXPECT_EQ(StatusText(TaskStatus(engine)), u"Nothing is scheduled."_s);
    engine.Start();
    EXPECT_TRUE(TaskStatus(engine).running);
    engine.Stop();
    EXPECT_FALSE(TaskStatus(engine).running);
}

// A request to act now runs without conditions: the status names its action and invents no condition for it, while
// it is asked about and until it is answered.
TEST_F(TaskStatusTest, ARequestToActNowShowsItsActionWithoutACondition)
{
    test::FakeHost host;
    // holdQuestions keeps the question open, so the scheduler stays in its asking state while the
    // status is read.
    host.holdQuestions = true;
    Scheduler &scheduler = engine.ShutdownScheduler();
    scheduler.SetQuestions(&host);
    // A forced action's question names whose holds it cuts off: nobody's here.
    EXPECT_CALL(powerService, BlockedBy(testing::_)).WillRepeatedly(testing::Return(std::u16string()));
    // Restart is requested directly, with force, and no row is added to the list.
    engine.StartNow(Restart, true);

    ASSERT_TRUE(scheduler.Asking());
    EXPECT_EQ(host.asked, std::vector<std::int32_t>{Restart});
    const TTaskStatus status = TaskStatus(engine);
    EXPECT_TRUE(status.running);
    EXPECT_EQ(status.actionKind, Restart);
    EXPECT_TRUE(status.force);
    EXPECT_TRUE(status.conditions.empty());
    EXPECT_FALSE(status.dueInSeconds);
    EXPECT_EQ(StatusText(status), u"Restart now."_s);
    scheduler.SetQuestions(nullptr);
}

// Marking the list stopped while its action is asked about (Stop, the end of the session) gives the action up as the
// question's Cancel would.
TEST_F(TaskStatusTest, StoppingTheListWhileItIsAskedAboutCancelsTheAction)
{
    test::FakeHost host;
    host.holdQuestions = true;
    // Watching records the scheduler's reports and the question's closings, which the checks after
    // Stop read.
    host.Watch(engine.ShutdownScheduler());
    Scheduler &scheduler = engine.ShutdownScheduler();
    scheduler.SetQuestions(&host);
    Add(CondDelay, 60);
    ASSERT_TRUE(engine.Start());
    // 61 seconds pass the 60-second delay; the timer tick then meets the condition and opens the
    // question.
    clock.Advance(61s);
    scheduler.ShutdownTimer();
    ASSERT_TRUE(scheduler.Asking());
    EXPECT_TRUE(TaskStatus(engine).running) << "a list asked about still runs";

    engine.Stop();
    EXPECT_FALSE(scheduler.Asking());
    EXPECT_EQ(host.reports, std::vector<std::string>{"cancelled"});
    EXPECT_EQ(host.closed, 1);
    EXPECT_FALSE(TaskStatus(engine).running);
    scheduler.SetQuestions(nullptr);
}

TEST_F(TaskStatusTest, ADelayCountsDownToItsDueMoment)
{
    Add(CondDelay, 1800);
    engine.Start();
    clock.Advance(5s);
    const TTaskStatus status = TaskStatus(engine);
    ASSERT_EQ(status.conditions.size(), 1u);
    // 1800 - 5 = 1795 seconds remain; the text rounds that to 30 min, and 22:11:00 plus 1795 s is
    // shown as 22:41.
    EXPECT_EQ(status.conditions[0].remainingSeconds, 1795);
    EXPECT_FALSE(status.conditions[0].met);
    EXPECT_EQ(status.dueInSeconds, 1795);
    EXPECT_EQ(StatusText(status), u"Power off in 30 min (at 22:41)."_s);
}

TEST_F(TaskStatusTest, ADelayKeepsItsTimeLeftWhenTheWallClockIsSet)
{
    Add(CondDelay, 1800);
    engine.Start();
    clock.Advance(5s);
    // Only the wall clock jumps an hour; the time since boot, moved by Advance, does not.
    clock.StepWall(1h);
    const TTaskStatus status = TaskStatus(engine);
    EXPECT_EQ(status.dueInSeconds, 1795) << "measured on the clock since boot, as the scheduler does";
    EXPECT_EQ(StatusText(status), u"Power off in 30 min (at 23:41)."_s) << "at the time the set clock will show";
}

TEST_F(TaskStatusTest, AndWaitsForTheLastTimedConditionOrForTheFirst)
{
    Add(CondDelay, 600);
    Add(CondExsact).ExactTime = TimeOfDay(23, 0);
    engine.Start();
    // In And mode the list is due when both conditions are: 23:00 is 49 min after 22:11, later
    // than the 10-minute delay.
    EXPECT_EQ(TaskStatus(engine).dueInSeconds, 49 * 60);
    engine.Stop();
    engine.Tasks().SetOrMode(true);
    engine.Start();
    const TTaskStatus status = TaskStatus(engine);
    // In Or mode the earliest wins: 600 seconds for the delay, well before 23:00.
    EXPECT_EQ(status.dueInSeconds, 600);
    EXPECT_EQ(StatusText(status), u"Power off in 10 min (at 22:21) or at 23:00."_s);
}

TEST_F(TaskStatusTest, ConditionsThatDependOnTheMachineHaveNoDueMoment)
{
    Add(CondIdle, 600);
    TShutdownAction &cpuRow = Add(CondCpu, 300);
    cpuRow.CpuLimit = 10;
    Add(CondStop).Programs = QStringList{u"rsync"_s, u"ffmpeg"_s};
    // Names match without regard to case: "FFmpeg" counts as ffmpeg running and is reported as the
    // list spells it, while rsync is not running.
    processes.Running({u"FFmpeg", u"bash"});
    // Idle time, usage and processes can change at any moment, so none of these three conditions
    // gives a due moment.
    idle.idle = 125s;
    engine.Tasks().SetOrMode(true);
    engine.Start();
    const TTaskStatus status = TaskStatus(engine);
    EXPECT_FALSE(status.dueInSeconds.has_value());
    ASSERT_EQ(status.conditions.size(), 3u);
    EXPECT_EQ(status.conditions[0].values.value(u"idle_seconds"_s).toLongLong(), 125);
    EXPECT_EQ(status.conditions[1].values.value(u"percent"_s).toInt(), 10);
    EXPECT_EQ(status.conditions[1].values.value(u"below_for_seconds"_s).toLongLong(), 0)
        << "usage at 50 % is not below 10 %";
    EXPECT_EQ(status.conditions[2].values.value(u"running"_s).toStringList(), QStringList{u"ffmpeg"_s});
    EXPECT_EQ(StatusText(status),
              u"Power off when idle for 10 min or the processor stays below 10 % for 5 min or rsync and "
              u"ffmpeg have closed."_s);
}

TEST_F(TaskStatusTest, AMetConditionStaysMetAndIsDueNow)
{
    // A 5-second delay and a 3600-second idle in And mode: after 6 seconds and one tick the delay
    // is met with nothing remaining, while idle still holds the list back.
    Add(CondDelay, 5);
    Add(CondIdle, 3600);
    engine.Start();
    clock.Advance(6s);
    engine.ShutdownScheduler().ShutdownTimer();
    const TTaskStatus status = TaskStatus(engine);
    EXPECT_TRUE(status.conditions[0].met);
    EXPECT_EQ(status.conditions[0].remainingSeconds, 0);
    EXPECT_FALSE(status.conditions[1].met);
}

TEST_F(TaskStatusTest, ListSettingsComeFromTheRows)
{
    TShutdownAction &row = Add(CondDelay, 60);
    row.ActionKind = Hibernate;
    row.Force = true;
    // confirm follows the list's AskFirst, while the action kind and force come from the row.
    engine.Tasks().SetAskFirst(false);
    engine.Start();
    const TTaskStatus status = TaskStatus(engine);
    EXPECT_EQ(status.actionKind, Hibernate);
    EXPECT_TRUE(status.force);
    EXPECT_FALSE(status.confirm);
}

// The tool tip's lines for lists as a user starts them, on the test clock (22:11:00).
TEST_F(TaskStatusTest, StatusLinesGiveTheTimeLeftAndWhereEachConditionStands)
{
    struct Case
    {
        const char *name;
        std::function<void()> start;
        QStringList lines;
    };
    // The host outlives every case and is used only by Postponed, which answers its question with
    // 600 seconds.
    test::FakeHost host;
    const std::vector<Case> cases{
        {"DelayOnly",
         [this] {
             Add(CondDelay, 1800);
             engine.Start();
             clock.Advance(5s);
         },
         {u"Power off in 30 min (at 22:41)"_s, u"in 30 min (at 22:41) \u2014 30 min left"_s}},
        {"DelayOrIdle",
         [this] {
             Add(CondDelay, 600);
             Add(CondIdle, 600);
             idle.idle = 180s;
             engine.Tasks().SetOrMode(true);
             engine.Start();
         },
         {u"Power off in 10 min (at 22:21) or when idle for 10 min."_s, u"in 10 min (at 22:21) \u2014 10 min left"_s,
          u"or: when idle for 10 min \u2014 idle for 3 min"_s}},
        {"AndOfProcessorAndProgram",
         [this] {
             Add(CondCpu, 300).CpuLimit = 10;
             Add(CondStop).Programs = QStringList{u"rsync"_s};
             processes.Running({u"rsync"});
             engine.Start();
         },
         {u"Power off when the processor stays below 10 % for 5 min and rsync has closed."_s,
          u"when the processor stays below 10 % for 5 min \u2014 not below yet"_s,
          u"and: when rsync has closed \u2014 still running: rsync"_s}},
        {"Postponed",
         [this, &host] {
             engine.ShutdownScheduler().SetQuestions(&host);
             host.scheduler = &engine.ShutdownScheduler();
             // Answering 600 postpones the action: 22:11:05 plus 10 min is shown as 22:21.
             host.answers = {600};
             // A zero delay is met on the first tick, which opens the question at once.
             Add(CondDelay, 0);
             engine.Start();
             clock.Advance(5s);
             engine.ShutdownScheduler().ShutdownTimer();
         },
         {u"Power off in 10 min (at 22:21)"_s, u"at 22:21 \u2014 10 min left"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stop, StopShutdown and Clear end any earlier run or postponement and empty the rows, so
        // one case's state never reaches the next; Clear also turns AskFirst back on.
        engine.Stop();
        engine.ShutdownScheduler().StopShutdown();
        engine.Tasks().Clear();
        engine.Tasks().SetOrMode(false);
        // The clock is set back to 22:11:00 because earlier cases advanced it.
        clock.Set(test::LocalMoment(2024, 6, 12, 22, 11, 0));
        c.start();
        EXPECT_EQ(StatusLines(TaskStatus(engine)), c.lines);
    }
    // The host is a local, so the scheduler must drop its pointer before the test ends.
    engine.ShutdownScheduler().SetQuestions(nullptr);
}

// A kept list is not held to the limits of a request: whatever its conditions name, the status stays short.
TEST_F(TaskStatusTest, AListOfManyProgramsMakesAStatusOfBoundedLength)
{
    QStringList names;
    // 40001 names and one name of 100000 characters are far more than a status may show, so both
    // phrases must be cut; the checks expect the ellipsis right before "ha", the start of the
    // closing words.
    for (int i = 0; i < 40001; ++i)
        names.append(u"program-"_s + QString::number(i));
    Add(CondStop).Programs = names;
    Add(CondStop).Programs = QStringList{QString(100000, u'x')};
    processes.Running({u"program-0", u"program-40000", u"bash"});
    engine.Start();
    const TTaskStatus status = TaskStatus(engine);
    ASSERT_EQ(status.conditions.size(), 2u);
    // Only running programs are listed: bash is not named by the row, and both running names are
    // found among 40001.
    EXPECT_EQ(status.conditions[0].values.value(u"running"_s).toStringList(),
              (QStringList{u"program-0"_s, u"program-40000"_s}));
    for (const TConditionStatus &condition : status.conditions) {
        EXPECT_LE(condition.phrase.size(), request_limits::StatusPhraseLength);
        EXPECT_TRUE(condition.phrase.contains(u"\u2026 ha"_s)) << condition.phrase.toStdString();
    }
    EXPECT_TRUE(status.conditions[0].phrase.startsWith(u"when program-0, program-1, "_s));
    EXPECT_LE(StatusText(status).size(), request_limits::StatusLength);
    for (const QString &line : StatusLines(status))
        EXPECT_LE(line.size(), request_limits::StatusLength);
    // Each active action's ConditionSummary is held to the same phrase bound.
    for (const TShutdownAction *action : engine.ShutdownScheduler().ActiveActions())
        EXPECT_LE(ConditionSummary(*action).size(), request_limits::StatusPhraseLength);
}

TEST(StatusText, IsCutWithAnEllipsisNeverInsideASurrogatePair)
{
    EXPECT_EQ(BoundedText(u"abc"_s, 3), u"abc"_s);
    EXPECT_EQ(BoundedText(u"abcd"_s, 3), u"ab\u2026"_s);
    // U+1F600 takes two UTF-16 units, so cutting to 3 units keeps only "a" and the ellipsis rather
    // than half of the pair.
    EXPECT_EQ(BoundedText(u"a\U0001F600bc"_s, 3), u"a\u2026"_s);
}

TEST(StatusTextDuration, ReadsAsPeopleSayIt)
{
    EXPECT_EQ(DurationText(0), u"0 s"_s);
    EXPECT_EQ(DurationText(59), u"59 s"_s);
    // 90 seconds round to 2 min, 1795 to 30 min and 3570 to 1 h, while 5400 shows both units.
    EXPECT_EQ(DurationText(90), u"2 min"_s);
    EXPECT_EQ(DurationText(1795), u"30 min"_s);
    EXPECT_EQ(DurationText(3570), u"1 h"_s);
    EXPECT_EQ(DurationText(5400), u"1 h 30 min"_s);
}

} // namespace
} // namespace corvane
