// The scheduler over each condition kind, And and Or, bad input and its run lines.

#include "engine/shutdown_engine.h"
#include "scheduler_fixture.h"

#include "diagnostics/locale_format.h"
#include "monitors/cpu_usage.h"

#include <QDateTime>

#include <climits>
#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace corvane::test {
namespace {

// --- Delay -------------------------------------------------------------------------------------------------

struct DelayCase
{
    // The row's delay in seconds, passed as the row's value; the cases include zero and negative
    // values down to INT_MIN.
    std::int32_t seconds;
    // The number TicksUntilFired should return: the count of the tick that fires, starting from 1
    // after the start, or 0 if none fires within its limit.
    int firingTick;
};

// Runs the same test body on a fresh SchedulerTest for each DelayCase below.
class DelayTest : public SchedulerTest, public testing::WithParamInterface<DelayCase>
{};

// Ticks fall at 5n + 0.3 s. For 7 s, tick 1 at 5.3 s is too early and tick 2 at 10.3 s fires. For
// 600 s, tick 119 at 595.3 s is too early and tick 120 at 600.3 s fires. Zero and negative delays
// are already met at tick 1.
INSTANTIATE_TEST_SUITE_P(Seconds, DelayTest,
                         testing::Values(DelayCase{0, 1}, DelayCase{7, 2}, DelayCase{600, 120}, DelayCase{-5, 1},
                                         DelayCase{INT_MIN, 1}));

TEST_P(DelayTest, FiresAtTheFirstTickAfterItsSecondsHavePassed)
{
    // The third argument is the row's value, here the delay in seconds.
    window.AddRow(TurnOff, CondDelay, GetParam().seconds);
    scheduler.StartShutdown();
    // Ticks come at 5.3 s, 10.3 s, ... after the start: tick 120 is the first after ten minutes.
    clock.Advance(300ms);
    // Ticks up to 200 times and reports which tick fired; 0 would mean it never fired.
    EXPECT_EQ(TicksUntilFired(200), GetParam().firingTick);
    // The window was asked only once, and about the row's own kind, so firing happens once and
    // uses that row's action.
    EXPECT_EQ(window.asked, std::vector<std::int32_t>{TurnOff});
}

// --- Specific time -----------------------------------------------------------------------------------------

struct ExactCase
{
    // The row's time of day, and also the moment at which the due time is built on dueDay.
    int hours, minutes, seconds;
    int dueDay; // 12 today, 13 tomorrow
    // Whether the first tick after the start already finds the row due, as happens for times that
    // passed while the program ran.
    bool dueAtFirstTick;
};

// Runs the same test body on a fresh SchedulerTest for each ExactCase below.
class ExactTimeTest : public SchedulerTest, public testing::WithParamInterface<ExactCase>
{};

// The program started at 08:00 (so StartTimeOfDay is 07:59:50) and the list at 09:00.
INSTANTIATE_TEST_SUITE_P(TimesOfDay, ExactTimeTest,
                         testing::Values(ExactCase{7, 30, 0, 13, false},   // passed before the program started
                                         ExactCase{8, 30, 0, 12, true},    // passed while it ran: due now
                                         ExactCase{7, 59, 55, 12, true},   // within the 10-second margin
                                         ExactCase{7, 59, 45, 13, false},  // just outside it
                                         ExactCase{10, 0, 0, 12, false})); // still to come today

// A time that passed before the program's start moves to tomorrow. A time that passed after the
// start, or within the margin before it, is due now. A later time stays today.
TEST_P(ExactTimeTest, IsScheduledTodayOrTomorrowByWhenItPassed)
{
    const ExactCase &c = GetParam();
    // The program's start moment on 12 June, converted to the TDateTime form, whose whole part is
    // the day.
    const TDateTime programStart = ToDateTime(test::LocalMoment(2024, 6, 12, 7, 59, 50));
    // Subtracting the floor keeps only the fraction of a day: 07:59:50 becomes 28790 / 86400 ≈
    // 0.3332.
    scheduler.SetStartTimeOfDay(programStart - std::floor(programStart));
    TShutdownAction &action = window.AddRow(Hibernate, CondExsact);
    // Builds a pure time of day in OneSecond units. For example, 08:30:00 gives 30600 × OneSecond.
    action.ExactTime = (c.hours * 3600 + c.minutes * 60 + c.seconds) * OneSecond;
    const auto due = test::LocalMoment(2024, 6, c.dueDay, c.hours, c.minutes, c.seconds);

    scheduler.StartShutdown();
    // The computed RunTime must match the expected day and time to within a millisecond.
    EXPECT_NEAR(action.RunTime, ToDateTime(due), 1e-3 * OneSecond);
    // The prepare log names the row index and the due moment, formatted from its milliseconds
    // since the epoch.
    EXPECT_TRUE(Logged(u"PrepareArray|found exact action 0: "_s +
                       ShortDateLongTimeText(QDateTime::fromMSecsSinceEpoch(
                           std::chrono::duration_cast<std::chrono::milliseconds>(due.time_since_epoch()).count()))));

    // Tick returns whether the list fired at that tick.
    EXPECT_EQ(Tick(), c.dueAtFirstTick);
    // Future times are checked on both sides of the due moment: 2 s before it nothing happens, and
    // 3 s after it the row fires.
    if (!c.dueAtFirstTick) {
        // Sets the clock directly, and TickNow ticks at that moment instead of at the next regular
        // tick.
        clock.Set(due - 2s);
        EXPECT_FALSE(TickNow());
        clock.Set(due + 3s);
        EXPECT_TRUE(TickNow());
    }
    EXPECT_TRUE(Logged(u"ShutdownTimer|CondExsact success: Action index=0"_s));
}

TEST_F(SchedulerTest, AListHandedOverWithItsOwnReferenceNeverActsAtOnceForAPassedTime)
{
    // The program has run since 07:00; a list handed over at 09:00 for 08:30 means 08:30 tomorrow.
    scheduler.SetStartTimeOfDay(7.0 / 24);
    const TDateTime now = Now(clock);
    // Hands the list its own time-of-day reference, 09:00 now, which takes the place of the
    // program's start.
    window.tasks.SetTimeOfDayReference(now - std::floor(now));
    // 8.5 / 24 is 08:30. That is before the list's 09:00 reference, so it is read as tomorrow.
    window.AddRow(TurnOff, CondExsact).ExactTime = 8.5 / 24;
    scheduler.StartShutdown();
    // floor(now) + 1 is tomorrow's date; adding 08:30 gives the expected RunTime.
    EXPECT_NEAR(window.tasks.Action(0).RunTime, std::floor(now) + 1 + 8.5 / 24, 1e-9);
    EXPECT_EQ(TicksUntilFired(3), 0);

    // Clearing the list also drops its reference, as the next check shows.
    window.tasks.Clear();
    EXPECT_FALSE(window.tasks.TimeOfDayReference()) << "a list composed afterwards follows the program's start again";
    window.AddRow(TurnOff, CondExsact).ExactTime = 8.5 / 24;
    scheduler.StartShutdown();
    // Without the reference, 08:30 lies after the 07:00 program start and has passed, so it is due
    // at the first tick.
    EXPECT_TRUE(Tick());
}

// ExactTime may carry a whole day count, but it is ignored and only the fraction is used.
TEST_F(SchedulerTest, ExactTimeUsesOnlyTheTimeOfDay)
{
    scheduler.SetStartTimeOfDay(7.0 / 24);
    TShutdownAction &action = window.AddRow(TurnOff, CondExsact);
    // 30000 whole days plus 10:00. 10:00 is after 09:00, so the row is due today, 12 June.
    action.ExactTime = 30000 + 10.0 / 24; // a date part as well as 10:00
    scheduler.StartShutdown();
    EXPECT_NEAR(action.RunTime, ToDateTime(test::LocalMoment(2024, 6, 12, 10, 0, 0)), 1e-3 * OneSecond);
}

// --- Idle time ---------------------------------------------------------------------------------------------

struct IdleCase
{
    // The idle seconds the row requires.
    std::int32_t seconds;
    // The idle monitor's reading; nullopt means the monitor gave no answer.
    std::optional<std::chrono::milliseconds> idle;
    bool met;
};

class IdleTest : public SchedulerTest, public testing::WithParamInterface<IdleCase>
{};

// A reading counts in whole seconds and must exceed the requirement. 600'999 ms truncates to 600,
// which is not more than 600. 601'000 ms gives 601 and is met. With 0 required, 1 s is needed.
// With -1 required, 0 s suffices. No answer and negative readings never meet 600.
INSTANTIATE_TEST_SUITE_P(Readings, IdleTest,
                         testing::Values(IdleCase{600, 600'000ms, false}, IdleCase{600, 600'999ms, false},
                                         IdleCase{600, 601'000ms, true}, IdleCase{600, std::nullopt, false},
                                         IdleCase{600, -5ms, false}, IdleCase{0, 0ms, false},
                                         IdleCase{0, 1'000ms, true}, IdleCase{-1, 0ms, true},
                                         IdleCase{600, std::chrono::hours(24 * 60), true}));

TEST_P(IdleTest, IsMetOnceMoreWholeSecondsThanRequiredHavePassed)
{
    window.AddRow(Standby, CondIdle, GetParam().seconds);
    idle.idle = GetParam().idle;
    scheduler.StartShutdown();
    EXPECT_EQ(Tick(), GetParam().met);
    // A met row is marked Done. An unmet one stays open.
    EXPECT_EQ(window.tasks.Action(0).Done, GetParam().met);
}

// Milliseconds truncate to seconds: 59'999 ms gives 59. A missing reading gives 0, and a huge
// reading is clamped to the largest uint32 value.
TEST_F(SchedulerTest, LastInputIsWholeSecondsAndZeroWithoutAnAnswer)
{
    idle.idle = 59'999ms;
    EXPECT_EQ(scheduler.LastInput(), 59u);
    idle.idle = std::nullopt;
    EXPECT_EQ(scheduler.LastInput(), 0u);
    idle.idle = std::chrono::milliseconds(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(scheduler.LastInput(), std::numeric_limits<std::uint32_t>::max());
}

// --- Processor usage ---------------------------------------------------------------------------------------

TEST_F(SchedulerTest, CpuCountRestartsWhenUsageReachesTheLimit)
{
    // The row waits for 60 s below a 27 % limit.
    TShutdownAction &action = window.AddRow(TurnOff, CondCpu, 60);
    action.CpuLimit = 27;
    // 20 % is below the limit, so the below-limit count starts at StartShutdown.
    cpu = 20;
    scheduler.StartShutdown();
    EXPECT_EQ(action.CpuBelowSince, Now(clock));
    // The prepare log line names the limit and the row's seconds.
    EXPECT_TRUE(Logged(u"PrepareArray|found CPU action 0: CPU=27%, time=60"_s));

    EXPECT_FALSE(Tick());
    EXPECT_FALSE(Tick());
    // 35 % is at or above the limit: the count resets to 0 at this tick.
    cpu = 35;
    EXPECT_FALSE(Tick());
    EXPECT_EQ(action.CpuBelowSince, 0);

    // Back below the limit, the count restarts at the moment of this tick.
    cpu = 20;
    EXPECT_FALSE(Tick());
    const TDateTime restart = Now(clock);
    EXPECT_EQ(action.CpuBelowSince, restart);
    // 11 ticks 5 s apart reach 55 s, still short of 60 s.
    for (int tick = 0; tick < 11; ++tick) // up to 55 s after the restart
        EXPECT_FALSE(Tick()) << tick;
    // 26 % is still below the 27 % limit, so the count continues.
    cpu = 26;
    Tick(); // exactly 60 s: met only once more than 60 s have passed, so this tick may go either way
    // 65 s have passed by now, so the row must be Done whatever the previous tick did.
    Tick();
    EXPECT_TRUE(action.Done);
    EXPECT_TRUE(Logged(u"ShutdownTimer|CondCpu success: Action index=0"_s));
}

// Processor times that grow by the same steps at every reading: a steady usage of busyPercent.
class SteadyTimes final : public platform::CpuTimesSource
{
public:
    // busyPercent is taken as given; the class does not limit its range.
    explicit SteadyTimes(std::int64_t busyPercent) : m_busy(busyPercent) {}

    // Each call adds 100 units in all. Of these, 100 - busy are idle and busy are user time. For
    // example, with 10 each reading adds 90 idle, 90 kernel and 10 user, which is 10 % busy.
    std::optional<platform::SystemTimes> GetSystemTimes() override
    {
        // Kernel time includes the idle time.
        m_times.idle += platform::CpuTime(100 - m_busy);
        m_times.kernel += platform::CpuTime(100 - m_busy);
        m_times.user += platform::CpuTime(m_busy);
        return m_times;
    }

private:
    const std::int64_t m_busy;
    // Starts from default-constructed totals and grows on every call, so successive readings
    // differ by fixed steps.
    platform::SystemTimes m_times;
};

// Drives a real sampler as the program does, and records what the scheduler asked of it.
class RecordingSampling final : public CpuSampling
{
public:
    // Keeps only a reference, so the sampler must outlive this object.
    explicit RecordingSampling(TCPUUsageThread &sampler) : m_sampler(sampler) {}

    // Counts each immediate reading and then passes it on to the sampler.
    void ReadNow() override
    {
        ++readNow;
        m_sampler.ReadNow();
    }
    // Records the latest request before forwarding it. A nullopt moment means no reading is
    // wanted.
    void ReadAt(std::optional<std::chrono::steady_clock::time_point> moment, std::chrono::milliseconds each) override
    {
        wanted = moment;
        every = each;
        m_sampler.ReadAt(moment, each);
    }

    // The number of ReadNow calls so far.
    int readNow = 0;
    // The moment of the last ReadAt request. After a request that wants nothing, it is nullopt.
    std::optional<std::chrono::steady_clock::time_point> wanted;
    // The spacing of the last ReadAt request; 0 until the first request.
    std::chrono::milliseconds every{0};

private:
    TCPUUsageThread &m_sampler;
};

TEST_F(SchedulerTest, CpuListReadsTheUsageAtEachTickAndWantsItOnlyWhileItWaits)
{
    TShutdownAction &action = window.AddRow(TurnOff, CondCpu, 60);
    action.CpuLimit = 27;
    // -1 marks that no reading has arrived yet. Any later value comes from the sampler, which
    // writes into cpu.
    cpu = -1;
    // The sampler's thread is not started: what it would read ahead is asked for, and ReadNow reads on this thread.
    TCPUUsageThread sampler(std::make_unique<SteadyTimes>(10), cpu);
    RecordingSampling sampling(sampler);
    scheduler.SetCpuSampling(&sampling);

    const auto before = std::chrono::steady_clock::now();
    scheduler.StartShutdown();
    EXPECT_EQ(sampling.readNow, 1) << "read before the list is prepared";
    EXPECT_EQ(action.CpuBelowSince, Now(clock));
    ASSERT_TRUE(sampling.wanted);
    // Allows 100 ms of slack for the time StartShutdown itself takes.
    EXPECT_GE(*sampling.wanted, before + Scheduler::ShutdownTimerInterval - 100ms) << "the next tick is wanted";
    EXPECT_LE(*sampling.wanted, std::chrono::steady_clock::now() + Scheduler::ShutdownTimerInterval);
    EXPECT_EQ(sampling.every, Scheduler::ShutdownTimerInterval) << "and one tick after another";

    int ticks = 0;
    // 60 s needs about 13 ticks; the cap of 20 keeps a failing run from looping forever.
    while (!action.Done && ticks < 20) {
        Tick();
        ++ticks;
        EXPECT_EQ(sampling.readNow, 1 + ticks) << "one reading at every tick";
    }
    EXPECT_TRUE(action.Done);
    // SteadyTimes(10) yields exactly 10 %, which is below the 27 % limit.
    EXPECT_EQ(cpu.load(), 10);
    EXPECT_TRUE(Logged(u"ShutdownTimer|CondCpu success: Action index=0"_s));
    // Once the row fires, the scheduler sends a ReadAt request with no moment.
    EXPECT_FALSE(sampling.wanted) << "nothing is read once the list is due";
}

TEST_F(SchedulerTest, ListsThatDoNotLookAtTheProcessorReadNothing)
{
    TCPUUsageThread sampler(std::make_unique<SteadyTimes>(10), cpu);
    RecordingSampling sampling(sampler);
    scheduler.SetCpuSampling(&sampling);
    window.AddRow(TurnOff, CondIdle, 600);
    window.AddRow(TurnOff, CondDelay, 600);
    scheduler.StartShutdown();
    Tick();
    Tick();
    EXPECT_EQ(sampling.readNow, 0);
    EXPECT_FALSE(sampling.wanted);
    // The sampler itself took no readings, so nothing was read ahead either.
    EXPECT_EQ(sampler.Readings(), 0u);

    // A processor row added to a running list is looked at from the next start; stopping wants nothing again.
    window.AddRow(TurnOff, CondCpu, 600).CpuLimit = 50;
    // Restarting prepares the list again. Only then is the processor row seen and a reading
    // requested.
    scheduler.StartShutdown();
    EXPECT_TRUE(sampling.wanted);
    scheduler.StopShutdown();
    EXPECT_FALSE(sampling.wanted);
}

TEST_F(SchedulerTest, CpuLimitAtStartAboveTheUsageLeavesTheCountAtZero)
{
    TShutdownAction &action = window.AddRow(TurnOff, CondCpu, 60);
    action.CpuLimit = 27;
    // Usage equal to the limit does not count as below it, so no count starts.
    cpu = 27;
    scheduler.StartShutdown();
    EXPECT_EQ(action.CpuBelowSince, 0);
}

struct CpuLimitCase
{
    // The usage percentage at or above which the count resets.
    std::int32_t limit;
    std::int32_t usage;
    std::int32_t seconds;
    // Counts ticks as TicksUntilFired does.
    int firingTick; // 0: not within 10 minutes
};

class CpuLimitTest : public SchedulerTest, public testing::WithParamInterface<CpuLimitCase>
{};

// With 0/0, nothing is below 0, so the row never fires. With 101/100 for 60 s, tick 11 at 58.3 s
// is too early and tick 12 at 63.3 s fires. A negative duration fires at tick 1. With 50/50, usage
// is never below the limit.
INSTANTIATE_TEST_SUITE_P(Limits, CpuLimitTest,
                         testing::Values(CpuLimitCase{0, 0, 0, 0}, CpuLimitCase{101, 100, 60, 12},
                                         CpuLimitCase{50, 10, -10, 1}, CpuLimitCase{50, 50, 0, 0}));

TEST_P(CpuLimitTest, LimitsAtTheEdges)
{
    TShutdownAction &action = window.AddRow(TurnOff, CondCpu, GetParam().seconds);
    action.CpuLimit = GetParam().limit;
    cpu = GetParam().usage;
    scheduler.StartShutdown();
    // Offsets every tick by 0.3 s so none falls exactly on the period's end.
    clock.Advance(300ms);
    EXPECT_EQ(TicksUntilFired(120), GetParam().firingTick);
}

// --- Closure of a program ----------------------------------------------------------------------------------

TEST_F(SchedulerTest, ProgramsCountAsRunningWhateverTheCaseOfTheirNames)
{
    TShutdownAction &action = window.AddRow(Restart, CondStop);
    action.Programs = QStringList{u"notepad.exe"_s, u"calc.exe"_s};
    scheduler.StartShutdown();
    // The log joins the program names, each followed by CR LF.
    EXPECT_TRUE(Logged(u"PrepareArray|found program action 0: notepad.exe\r\ncalc.exe\r\n"_s));

    // Names match regardless of letter case, so NOTEPAD.EXE keeps notepad.exe counted as running.
    lister.Running({u"bash", u"NOTEPAD.EXE"});
    EXPECT_FALSE(Tick());
    lister.Running({u"calc.exe"});
    EXPECT_FALSE(Tick());
    // With no process list available, the condition is not judged at this tick.
    lister.processes.reset(); // no snapshot: not tested at this tick
    EXPECT_FALSE(Tick());
    // Names that merely contain or extend a watched name do not match, so both programs count as
    // ended.
    lister.Running({u"bash", u"notepad.exe.bak", u"xcalc.exe"});
    EXPECT_TRUE(Tick());
    EXPECT_TRUE(Logged(u"ShutdownTimer|CondStop success: Action index=0"_s));
}

TEST_F(SchedulerTest, TheEndOfAWatchedProgramIsLookedAtOnceWithoutWaitingForTheTick)
{
    window.AddRow(Restart, CondStop).Programs = QStringList{u"editor"_s};
    lister.Running({u"editor"});
    // The lister will report the program's end itself.
    lister.watched = true;
    scheduler.StartShutdown();
    EXPECT_TRUE(scheduler.Ticking()) << "the first look finds the program";
    EXPECT_FALSE(Tick());
    // The scheduler has handed the lister a callback for the program's end.
    ASSERT_TRUE(lister.ended);
    // Its end will be told: the tick stops, and only a look now and then stays.
    EXPECT_FALSE(scheduler.Ticking());
    ASSERT_TRUE(scheduler.DueIn());
    // Only an occasional look remains scheduled, roughly 60 s away.
    EXPECT_NEAR(static_cast<double>(scheduler.DueIn()->count()), 60'001.0, 50.0);

    lister.Running({u"bash"});
    const std::size_t asked = window.asked.size();
    // Calling the end callback runs the check at once, without waiting for a tick.
    lister.ended();
    EXPECT_EQ(window.asked.size(), asked + 1) << "asked at once";
    EXPECT_TRUE(Logged(u"ShutdownTimer|CondStop success: Action index=0"_s));

    // A stopped list is not looked at, and its processes are watched no more.
    const int stops = lister.stops;
    // Re-opens the row so the same list can be started again.
    window.tasks.Action(0).Done = false;
    lister.Running({u"editor"});
    lister.watched = false;
    scheduler.StartShutdown();
    EXPECT_FALSE(Tick());
    EXPECT_TRUE(scheduler.Ticking()) << "a program whose end cannot be told is looked at every tick";
    scheduler.StopShutdown();
    // Stopping the list also stops watching its processes.
    EXPECT_GT(lister.stops, stops);
    lister.Running({});
    // An end reported after the stop asks nothing.
    lister.ended();
    EXPECT_EQ(window.asked.size(), asked + 1);
}

// A row with no programs, whether unset or an empty list, counts as met. Both rows hold at the
// first tick, even in an And list.
TEST_F(SchedulerTest, ProgramConditionWithoutProgramsIsMetAtTheFirstTick)
{
    window.AddRow(Restart, CondStop);
    window.AddRow(Restart, CondStop).Programs = QStringList();
    window.tasks.SetOrMode(false);
    lister.Running({u"bash"});
    scheduler.StartShutdown();
    EXPECT_TRUE(Logged(u"PrepareArray|found program action 0: "_s));
    EXPECT_TRUE(Tick());
}

// --- And / Or ----------------------------------------------------------------------------------------------

TEST_F(SchedulerTest, OrPerformsTheFirstMetRowWithItsOwnKind)
{
    window.tasks.SetOrMode(true);
    window.AddRow(Restart, CondDelay, 60);
    window.AddRow(Hibernate, CondIdle, 30);
    scheduler.StartShutdown();
    EXPECT_TRUE(scheduler.OrMode());

    // Six ticks, about 30 s, are not enough for the 60 s delay, and the idle row is not met yet.
    EXPECT_EQ(TicksUntilFired(6), 0);
    idle.idle = 31s;
    // 31 s of idle exceeds the row's 30 s, so row 1 fires and its Hibernate kind is used.
    EXPECT_TRUE(Tick());
    EXPECT_EQ(window.asked, std::vector<std::int32_t>{Hibernate});
    EXPECT_TRUE(Logged(u"ShutdownTimer|OR success=1"_s));
}

// All three rows hold at the first tick, and the lowest index wins.
TEST_F(SchedulerTest, OrPrefersTheLowestRowWhenSeveralAreMetAtOnce)
{
    window.tasks.SetOrMode(true);
    window.AddRow(Hibernate, CondIdle, 30);
    window.AddRow(Restart, CondIdle, 10);
    window.AddRow(LogOff, CondDelay, 0);
    idle.idle = 31s;
    scheduler.StartShutdown();
    EXPECT_TRUE(Tick());
    EXPECT_EQ(window.asked, std::vector<std::int32_t>{Hibernate});
    EXPECT_TRUE(Logged(u"ShutdownTimer|OR success=0"_s));
}

TEST_F(SchedulerTest, AndPerformsTheFirstRowsKindOnceAllWereMetAtDifferentTimes)
{
    window.tasks.SetOrMode(false);
    window.AddRow(TurnOff, CondDelay, 60);
    window.AddRow(LogOff, CondIdle, 30);
    scheduler.StartShutdown();
    EXPECT_FALSE(scheduler.OrMode());

    // The idle row holds first and stays Done while the delay runs.
    idle.idle = 31s;
    EXPECT_FALSE(Tick());
    EXPECT_TRUE(window.tasks.Action(1).Done);
    idle.idle = 90s; // the user stays away: the idle row still holds when the delay has passed
    clock.Advance(300ms);
    // Tick 1 came at 5 s, and the 0.3 s shift makes the next ones 10.3 s, 15.3 s, and so on. 60.3
    // s is the 11th of these.
    EXPECT_EQ(TicksUntilFired(20), 11);
    EXPECT_EQ(window.asked, std::vector<std::int32_t>{TurnOff});
    // An And list acts with the first row's kind, TurnOff, not the kind of the row met last.
    EXPECT_TRUE(Logged(u"ShutdownTimer|AND success"_s));
}

TEST_F(SchedulerTest, TickWhileBusyOrStoppedDoesNothing)
{
    window.AddRow(TurnOff, CondDelay, 0);
    EXPECT_FALSE(scheduler.TimerBusy());
    scheduler.StartShutdown();
    EXPECT_TRUE(scheduler.TimerActive());
    scheduler.StopShutdown();
    // After StopShutdown, TimerBusy reports true and TimerActive false.
    EXPECT_TRUE(scheduler.TimerBusy());
    EXPECT_FALSE(scheduler.TimerActive());
    // A tick in this state neither fires nor marks the row Done.
    EXPECT_FALSE(Tick());
    EXPECT_FALSE(window.tasks.Action(0).Done);
    EXPECT_TRUE(Logged(u"StopShutdown|"_s));
}

TEST_F(SchedulerTest, AndListFiresOnlyWhileItsStatesStillHold)
{
    window.AddRow(TurnOff, CondDelay, 60);
    window.AddRow(TurnOff, CondIdle, 30);
    scheduler.StartShutdown();
    idle.idle = 45s;
    EXPECT_FALSE(Tick());
    EXPECT_TRUE(window.tasks.Action(1).Done);

    // The idle row's state no longer holds, so it is re-opened.
    idle.idle = 2s; // the user is back before the delay has passed
    // The delay passes within these ticks, but the list cannot fire while the idle row is open.
    EXPECT_EQ(TicksUntilFired(20), 0);
    EXPECT_TRUE(window.tasks.Action(0).Done);
    EXPECT_FALSE(window.tasks.Action(1).Done);

    idle.idle = 31s;
    EXPECT_TRUE(Tick());
    // The idle row's success is logged on both occasions it was met.
    EXPECT_EQ(CountLogged(u"ShutdownTimer|CondIdle success: Action index=1"_s), 2);
}

TEST_F(SchedulerTest, OrListStillFiresAtTheFirstMetState)
{
    window.tasks.SetOrMode(true);
    window.AddRow(TurnOff, CondDelay, 600);
    window.AddRow(Restart, CondIdle, 30);
    scheduler.StartShutdown();
    idle.idle = 31s;
    EXPECT_TRUE(Tick());
    EXPECT_EQ(window.asked, std::vector<std::int32_t>{Restart});
}

TEST_F(SchedulerTest, EngineDoesNotStartAProgramTaskWithoutAProgram)
{
    // The engine takes its services from the fixture's doubles.
    TShutdownEngine engine(TEngineServices{power, clock, cpu, idle, lister});
    TShutdownAction task;
    task.Condition = CondStop;
    // Row 0 is a default row and is not reported as incomplete.
    engine.Tasks().Add(TShutdownAction{});
    engine.Tasks().Add(task);
    // IncompleteRow gives the index of the program row that has no programs; -1 means there is
    // none.
    EXPECT_EQ(engine.IncompleteRow(), 1);
    // Start refuses such a list. The list does not run and no timer starts.
    EXPECT_FALSE(engine.Start());
    EXPECT_FALSE(engine.Tasks().Running());
    EXPECT_FALSE(engine.ShutdownScheduler().TimerActive());

    task.Programs = QStringList{u"rsync"_s};
    // Once the row names a program, the list becomes complete and starts.
    engine.Tasks().Update(1, task);
    EXPECT_EQ(engine.IncompleteRow(), -1);
    EXPECT_TRUE(engine.Start());
    EXPECT_TRUE(engine.Tasks().Running());
    engine.Stop();
}

// --- Bad input ---------------------------------------------------------------------------------------------

TEST_F(SchedulerTest, InvalidConditionIsLoggedAtStartAndEveryTickAndNeverMet)
{
    window.AddRow(TurnOff, CondDelay, 0);
    window.AddRow(TurnOff, 99);
    window.AddRow(TurnOff, -1);
    // Out-of-range condition values, including negative ones and INT_MIN, are logged with their
    // row index as v.
    window.AddRow(TurnOff, INT_MIN);
    scheduler.StartShutdown();
    EXPECT_TRUE(Logged(u"error PrepareArray|Invalid condition|Condition=99, v=1"_s));
    EXPECT_TRUE(Logged(u"error PrepareArray|Invalid condition|Condition=-1, v=2"_s));
    EXPECT_TRUE(Logged(u"error PrepareArray|Invalid condition|Condition=-2147483648, v=3"_s));

    // Row 0 would be met at once, but the invalid rows stay unmet, so the And list never fires.
    EXPECT_EQ(TicksUntilFired(3), 0) << "an And list with an invalid row never fires";
    // The invalid row is logged again at each of the three ticks.
    EXPECT_EQ(CountLogged(u"error ShutdownTimer|Invalid condition|Condition=99, v=1"_s), 3);
    EXPECT_FALSE(window.tasks.Action(1).Done);
}

// An empty list never fires, in And mode or in Or mode.
TEST_F(SchedulerTest, ListsWithNothingToTestNeverFire)
{
    for (const bool orMode : {false, true}) {
        window.tasks.SetOrMode(orMode);
        scheduler.StartShutdown();
        EXPECT_EQ(TicksUntilFired(2), 0);
    }
}

// --- The run's log -----------------------------------------------------------------------------------------

TEST_F(SchedulerTest, WritesItsRunLinesInOrder)
{
    window.tasks.SetOrMode(true);
    window.AddRow(Restart, CondDelay, 600);
    window.AddRow(LockWork, CondIdle, 30);
    // The window's confirmation question is answered with ConfirmCancel.
    window.answers = {SchedulerQuestions::ConfirmCancel};
    scheduler.StartShutdown();
    idle.idle = 45s;
    Tick();
    // The shutdown is stopped before the action's result is logged, and the cancelled answer is
    // logged as Abort.
    EXPECT_EQ(log, (std::vector<QString>{
                       u"StartShutdown|Total actions=2"_s,
                       u"PrepareArray|begin"_s,
                       u"PrepareArray|found delay action 0: 600"_s,
                       u"PrepareArray|found idle action 1: 30"_s,
                       u"ShutdownTimer|CondIdle success: Action index=1"_s,
                       u"ShutdownTimer|OR success=1"_s,
                       u"ExecuteAction begin|Action=4"_s,
                       u"StopShutdown|"_s,
                       u"ExecuteAction|Result=Abort"_s,
                   }));
}

} // namespace
} // namespace corvane::test
