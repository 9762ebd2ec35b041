// The scheduler's moments under clock changes and suspend, and the single-shot timer for a moment known in advance.

#include "scheduler_fixture.h"
#include "helpers/dbus_mock.h"

#include <QDateTime>

#include <cmath>
#include <ctime>
#include <string>

using namespace std::chrono_literals;

namespace corvane::test {
namespace {

// --- Clock changes and suspend ------------------------------------------------------------------------------

enum class ClockEvent
{
    None,
    WallForward,
    WallBack,
    Suspend,
};

enum class Waiting
{
    Delay,
    CpuPeriod,
    RunIn,
    TimeOfDay,
};

struct ClockCase
{
    const char *name;
    Waiting waiting;
    ClockEvent event;
    /// The tick (after the event) that fires; ten minutes are 120 ticks, so 121 is "on time".
    int firingTick;
};

class ClockChangeTest : public SchedulerTest, public testing::WithParamInterface<ClockCase>
{};

INSTANTIATE_TEST_SUITE_P(
    Table, ClockChangeTest,
    testing::Values(ClockCase{"DelayOnTime", Waiting::Delay, ClockEvent::None, 121},
                    ClockCase{"DelayWallForward", Waiting::Delay, ClockEvent::WallForward, 121},
                    ClockCase{"DelayWallBack", Waiting::Delay, ClockEvent::WallBack, 121},
                    ClockCase{"DelaySuspendedPastIt", Waiting::Delay, ClockEvent::Suspend, 1},
                    ClockCase{"CpuWallForward", Waiting::CpuPeriod, ClockEvent::WallForward, 121},
                    ClockCase{"CpuWallBack", Waiting::CpuPeriod, ClockEvent::WallBack, 121},
                    ClockCase{"CpuSuspendedPastIt", Waiting::CpuPeriod, ClockEvent::Suspend, 1},
                    ClockCase{"RunInWallForward", Waiting::RunIn, ClockEvent::WallForward, 121},
                    ClockCase{"RunInWallBack", Waiting::RunIn, ClockEvent::WallBack, 121},
                    ClockCase{"RunInSuspendedPastIt", Waiting::RunIn, ClockEvent::Suspend, 1},
                    ClockCase{"TimeOnTime", Waiting::TimeOfDay, ClockEvent::None, 121},
                    ClockCase{"TimeWallForwardPassesIt", Waiting::TimeOfDay, ClockEvent::WallForward, 1},
                    ClockCase{"TimeWallBackWaitsAnHourMore", Waiting::TimeOfDay, ClockEvent::WallBack, 841},
                    ClockCase{"TimeSuspendedPastIt", Waiting::TimeOfDay, ClockEvent::Suspend, 1}),
    [](const testing::TestParamInfo<ClockCase> &info) { return std::string(info.param.name); });

TEST_P(ClockChangeTest, DurationsFollowTheClockSinceBootAndATimeOfDayTheWallClock)
{
    const ClockCase &c = GetParam();
    constexpr std::int32_t TenMinutes = 600;
    switch (c.waiting) {
    case Waiting::Delay:
        window.AddRow(TurnOff, CondDelay, TenMinutes);
        break;
    case Waiting::CpuPeriod: {
        TShutdownAction &action = window.AddRow(TurnOff, CondCpu, TenMinutes);
        action.CpuLimit = 50;
        break;
    }
    case Waiting::RunIn:
        window.AddRow(TurnOff, CondDelay, 0);
        window.answers = {TenMinutes};
        break;
    case Waiting::TimeOfDay:
        window.AddRow(TurnOff, CondExsact).ExactTime = Now(clock) + TenMinutes * OneSecond;
        break;
    }
    scheduler.StartShutdown();
    if (c.waiting == Waiting::RunIn) {
        ASSERT_TRUE(Tick());
        clock.Advance(-TickStep + std::chrono::milliseconds(1)); // the ten minutes count from the answer
    }

    switch (c.event) {
    case ClockEvent::None:
        break;
    case ClockEvent::WallForward:
        clock.StepWall(std::chrono::hours(1));
        break;
    case ClockEvent::WallBack:
        clock.StepWall(-std::chrono::hours(1));
        break;
    case ClockEvent::Suspend:
        clock.Advance(std::chrono::hours(2));
        break;
    }
    const std::size_t asked = window.asked.size();
    EXPECT_EQ(TicksUntilFired(1000), c.firingTick);
    EXPECT_EQ(window.asked.size(), asked + 1);
}

// --- Daylight-saving changes -------------------------------------------------------------------------------

/// The process's local time zone, for as long as it lives.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone) : m_variable("TZ", zone) { ::tzset(); }
    ~ScopedTimeZone() { ::tzset(); }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    ScopedEnvironmentVariable m_variable;
};

struct DaylightCase
{
    const char *name;
    /// The start, in UTC: Berlin's clocks go from 02:00 to 03:00 on 29 March 2026 and from 03:00 back to 02:00 on
    /// 25 October 2026.
    int month, day, utcHours, utcMinutes;
    bool timeOfDay; // a "Specific time" of 02:30, else a delay of seconds
    std::int32_t seconds;
    /// The tick that fires; a tick is five real seconds.
    int firingTick;
};

class DaylightSavingTest : public SchedulerTest, public testing::WithParamInterface<DaylightCase>
{};

INSTANTIATE_TEST_SUITE_P(
    Berlin, DaylightSavingTest,
    testing::Values(
        // 01:50 in winter time: 02:30 does not exist that night, so the first moment after the gap (03:00, ten real
        // minutes later) has passed it.
        DaylightCase{"SpringGapTimeIsDueAfterTheGap", 3, 29, 0, 50, true, 0, 120},
        DaylightCase{"SpringDelayKeepsItsLength", 3, 29, 0, 50, false, 600, 121},
        // 02:10 in summer time: 02:30 comes twice, and the first one (twenty real minutes later) counts.
        DaylightCase{"AutumnRepeatedTimeIsDueAtItsFirstOccurrence", 10, 25, 0, 10, true, 0, 241},
        DaylightCase{"AutumnDelayKeepsItsLength", 10, 25, 0, 10, false, 3600, 721}),
    [](const testing::TestParamInfo<DaylightCase> &info) { return std::string(info.param.name); });

TEST_P(DaylightSavingTest, TimesOfDayFollowTheLocalClockAndDelaysRealTime)
{
    const DaylightCase &c = GetParam();
    const ScopedTimeZone berlin("Europe/Berlin");
    const QDateTime start(QDate(2026, c.month, c.day), QTime(c.utcHours, c.utcMinutes), Qt::UTC);
    clock.Set(platform::Clock::TimePoint(std::chrono::milliseconds(start.toMSecsSinceEpoch())));
    if (c.timeOfDay)
        window.AddRow(TurnOff, CondExsact).ExactTime = 2.5 / 24;
    else
        window.AddRow(TurnOff, CondDelay, c.seconds);
    scheduler.StartShutdown();

    EXPECT_EQ(TicksUntilFired(1000), c.firingTick);
}

// The single-shot's wait for a time of day is real time, so it counts the hour a daylight-saving change adds or
// takes away; the starts are in UTC, the times of day are Berlin's.
TEST(WallTimeUntil, CountsTheHourADaylightSavingChangeAddsOrTakesAway)
{
    struct Case
    {
        const char *name;
        int month, day, utcHours, utcMinutes;
        double localHours;
        std::int64_t minutes;
    };
    const ScopedTimeZone berlin("Europe/Berlin");
    for (const Case &c : {
             Case{"an ordinary night", 6, 10, 0, 50, 3.5, 40},
             Case{"spring, inside the gap: the gap's end", 3, 29, 0, 50, 2.5, 10},
             Case{"spring, after the gap: an hour sooner", 3, 29, 0, 50, 4.0, 70},
             Case{"autumn, the repeated hour: its first occurrence", 10, 25, 0, 10, 2.5, 20},
             Case{"autumn, after the repeated hour: an hour later", 10, 25, 0, 10, 3.5, 140},
             Case{"passed", 6, 10, 0, 50, 1.0, 0},
         }) {
        SCOPED_TRACE(c.name);
        const QDateTime start(QDate(2026, c.month, c.day), QTime(c.utcHours, c.utcMinutes), Qt::UTC);
        const test::FakeClock clock(platform::Clock::TimePoint(std::chrono::milliseconds(start.toMSecsSinceEpoch())));
        const TDateTime moment = std::floor(Now(clock)) + c.localHours / 24;
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::minutes>(WallTimeUntil(clock, moment)).count(), c.minutes);
    }
}

TEST_F(SchedulerTest, AKnownMomentArmsASingleShotForItself)
{
    window.AddRow(TurnOff, CondDelay, 600);
    window.AddRow(TurnOff, CondIdle, 30);
    window.tasks.SetOrMode(true);
    scheduler.StartShutdown();
    ASSERT_TRUE(scheduler.DueIn());
    EXPECT_NEAR(static_cast<double>(scheduler.DueIn()->count()), 600'001.0, 50.0);
    scheduler.StopShutdown();
    EXPECT_FALSE(scheduler.DueIn());

    window.tasks.Clear();
    window.AddRow(TurnOff, CondIdle, 30);
    scheduler.StartShutdown();
    EXPECT_FALSE(scheduler.DueIn()) << "an idle time cannot be known in advance";
}

TEST_F(SchedulerTest, TheTickRunsOnlyWhileAConditionMustBeLookedAt)
{
    struct Case
    {
        const char *name;
        std::int32_t condition;
        bool ticks;
    };
    for (const Case &c : {Case{"delay", CondDelay, false}, Case{"time of day", CondExsact, false},
                          Case{"idle", CondIdle, true}, Case{"processor", CondCpu, true}}) {
        SCOPED_TRACE(c.name);
        window.tasks.Clear();
        TShutdownAction &action = window.AddRow(TurnOff, c.condition, 600);
        action.ExactTime = Now(clock) + 600 * OneSecond;
        action.CpuLimit = 50;
        scheduler.StartShutdown();
        EXPECT_EQ(scheduler.Ticking(), c.ticks);
        EXPECT_TRUE(scheduler.TimerActive());
        scheduler.StopShutdown();
    }

    // A postponement only waits for its moment.
    window.tasks.Clear();
    window.AddRow(TurnOff, CondIdle, 0);
    window.answers = {300};
    idle.idle = 5s;
    scheduler.StartShutdown();
    ASSERT_TRUE(Tick());
    EXPECT_FALSE(scheduler.Ticking());
    ASSERT_TRUE(scheduler.DueIn());
}

TEST_F(SchedulerTest, ATimeOfDayIsLookedAtAtItsMomentAndOnceAMinuteForClockChanges)
{
    TShutdownAction &action = window.AddRow(TurnOff, CondExsact);
    action.ExactTime = Now(clock) + 600 * OneSecond;
    scheduler.StartShutdown();
    EXPECT_FALSE(scheduler.Ticking());
    ASSERT_TRUE(scheduler.DueIn());
    EXPECT_NEAR(static_cast<double>(scheduler.DueIn()->count()), 60'001.0, 50.0);

    // The wall clock set past the time: the look a minute later finds it due.
    clock.StepWall(15min);
    clock.Advance(60s);
    EXPECT_TRUE(TickNow());

    // Less than a minute away: the single-shot waits for the moment itself.
    window.tasks.Clear();
    window.AddRow(TurnOff, CondExsact).ExactTime = Now(clock) + 30 * OneSecond;
    scheduler.StartShutdown();
    ASSERT_TRUE(scheduler.DueIn());
    EXPECT_NEAR(static_cast<double>(scheduler.DueIn()->count()), 30'001.0, 1'000.0);
}

TEST_F(SchedulerTest, AnIdleTimeTooShortSleepsUntilItCouldHaveGrownEnough)
{
    window.AddRow(TurnOff, CondIdle, 600);
    idle.idle = 120s;
    scheduler.StartShutdown();
    EXPECT_TRUE(scheduler.Ticking()) << "the idle time is learnt at the first tick";
    EXPECT_FALSE(Tick());
    EXPECT_FALSE(scheduler.Ticking());
    ASSERT_TRUE(scheduler.DueIn());
    EXPECT_NEAR(static_cast<double>(scheduler.DueIn()->count()), 480'001.0, 50.0) << "600 s less the 120 s idle";

    // Input meanwhile only starts the idle time again: the next look finds it short and sleeps the whole 600 s.
    clock.Advance(480s);
    idle.idle = 3s;
    EXPECT_FALSE(TickNow());
    ASSERT_TRUE(scheduler.DueIn());
    EXPECT_NEAR(static_cast<double>(scheduler.DueIn()->count()), 597'001.0, 50.0);

    // Less than one tick away: the regular tick looks again; once met, the list fires.
    clock.Advance(594s);
    idle.idle = 597s;
    EXPECT_FALSE(TickNow());
    EXPECT_TRUE(scheduler.Ticking());
    clock.Advance(4s);
    idle.idle = 601s;
    EXPECT_TRUE(TickNow());

    // Beside a condition that must be looked at every tick, the tick keeps running.
    window.tasks.Clear();
    window.AddRow(TurnOff, CondIdle, 600);
    window.AddRow(TurnOff, CondCpu, 600).CpuLimit = 50;
    window.tasks.SetOrMode(true);
    cpu = 90;
    idle.idle = 0s;
    scheduler.StartShutdown();
    EXPECT_FALSE(Tick());
    EXPECT_TRUE(scheduler.Ticking());
}

} // namespace
} // namespace corvane::test
