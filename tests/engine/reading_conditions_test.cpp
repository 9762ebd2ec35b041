// The condition kinds that read more of the system than the clock, the input and the processes: network traffic,
// media playback and the battery, each over a source the test gives the engine and changes as it goes.

#include "engine/condition_sources.h"
#include "engine/shutdown_engine.h"
#include "engine/task_status.h"
#include "platform/condition_readings.h"
#include "scheduler_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace corvane {
namespace {

class FakeTraffic final : public platform::NetworkTraffic
{
public:
    std::optional<std::uint64_t> TotalBytes() override { return bytes; }
    std::optional<std::uint64_t> bytes = 0;
};

class FakePlayers final : public platform::MediaPlayback
{
public:
    std::vector<Player> Players() const override { return players; }
    void Set(std::vector<Player> now)
    {
        players = std::move(now);
        Changed();
    }
    std::vector<Player> players;
};

class FakeBattery final : public platform::BatteryState
{
public:
    std::optional<Reading> Current() const override { return reading; }
    void Set(std::optional<Reading> now)
    {
        reading = now;
        Changed();
    }
    std::optional<Reading> reading;
};

const TConditionKind &KindByWord(const QString &word)
{
    for (const TConditionKind *kind : ConditionKinds()) {
        if (kind->ControlWord() == word)
            return *kind;
    }
    ADD_FAILURE() << "no kind " << word.toStdString();
    return *ConditionKinds().front();
}

class ReadingConditionsTest : public testing::Test
{
protected:
    ReadingConditionsTest()
    {
        engine.Sources().Provide<platform::NetworkTraffic>(traffic);
        engine.Sources().Provide<platform::MediaPlayback>(players);
        engine.Sources().Provide<platform::BatteryState>(battery);
        engine.ShutdownScheduler().SetQuestions(&host);
        host.confirm = false;
        QObject::connect(&engine.ShutdownScheduler(), &Scheduler::ActionDue, [this] { ++due; });
        // Acting is the power service's business; the tests count only that the list became due.
        EXPECT_CALL(powerService, BlockedBy(testing::_)).Times(testing::AnyNumber()).WillRepeatedly([](auto) {
            return std::u16string();
        });
        EXPECT_CALL(powerService, PowerOff(testing::_)).Times(testing::AnyNumber());
    }

    TShutdownAction &Add(const QString &word, std::int32_t threshold, std::int32_t seconds)
    {
        TShutdownAction action;
        action.Condition = KindByWord(word).Kind();
        action.Threshold = threshold;
        action.Seconds = seconds;
        return engine.Tasks().Action(engine.Tasks().Add(action));
    }

    /// Moves the clock on and lets the list look, as its tick does.
    void Tick(std::chrono::milliseconds step = 5s)
    {
        clock.Advance(step);
        if (!engine.ShutdownScheduler().TimerBusy())
            engine.ShutdownScheduler().ShutdownTimer();
    }

    QString State() const
    {
        const TTaskStatus status = TaskStatus(const_cast<TShutdownEngine &>(engine));
        return status.conditions.empty() ? QString() : status.conditions.front().state;
    }

    test::FakeClock clock{test::LocalMoment(2024, 6, 12, 22, 11, 0)};
    testing::NiceMock<test::MockPowerService> powerService;
    PowerOperations power{powerService, clock};
    std::atomic<std::int32_t> cpu{50};
    test::FakeIdle idle;
    test::FakeLister processes;
    test::FakeHost host;
    TShutdownEngine engine{TEngineServices{power, clock, cpu, idle, processes},
                           SchedulerLog{[](const QString &, const QString &) {}, {}}};
    std::shared_ptr<FakeTraffic> traffic = std::make_shared<FakeTraffic>();
    std::shared_ptr<FakePlayers> players = std::make_shared<FakePlayers>();
    std::shared_ptr<FakeBattery> battery = std::make_shared<FakeBattery>();
    int due = 0;
};

// The counters a test feeds in, one value a look (every 5 seconds), and the look at which the list becomes due.
TEST_F(ReadingConditionsTest, NetworkTrafficIsAveragedOverTheWholePeriod)
{
    constexpr std::uint64_t KB = 1024;
    const struct
    {
        const char *name;
        std::function<std::optional<std::uint64_t>(int look)> bytes;
        // 0: never within 40 looks.
        int dueAt;
    } cases[] = {
        // 2 KB/s against 20 KB/s: due once a whole minute has been looked at.
        {"quiet", [](int look) { return look * 10 * KB; }, 12},
        // 40 KB/s: never.
        {"busy", [](int look) { return look * 200 * KB; }, 0},
        // 80 KB/s for the first half minute, then quiet: due once the minute's average has fallen below the limit.
        {"busy, then quiet", [](int look) { return look <= 6 ? look * 400 * KB : 2400 * KB + (look - 6) * KB; }, 16},
        // A burst in the middle of a quiet stretch is averaged with it: 150 KB in a minute is 2.5 KB/s.
        {"one burst", [](int look) { return look < 5 ? look * KB : 150 * KB + look * KB; }, 12},
        // Counters that cannot be read never make the list due.
        {"unreadable", [](int) { return std::optional<std::uint64_t>(); }, 0},
        // Counters that go back (an interface went away) start the period again.
        {"counters reset", [](int look) { return look < 8 ? 1000 * KB + look * KB : (look - 8) * KB; }, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine.Stop();
        engine.Tasks().Clear();
        due = 0;
        Add(u"network"_s, 20, 60);
        traffic->bytes = c.bytes(0);
        ASSERT_TRUE(engine.Start());
        int dueAt = 0;
        for (int look = 1; look <= 40 && dueAt == 0; ++look) {
            traffic->bytes = c.bytes(look);
            Tick();
            if (due > 0)
                dueAt = look;
        }
        EXPECT_EQ(dueAt, c.dueAt);
    }
}

TEST_F(ReadingConditionsTest, NetworkStatusTellsTheAverageMeasuredSoFar)
{
    Add(u"network"_s, 20, 300);
    traffic->bytes = 0;
    ASSERT_TRUE(engine.Start());
    EXPECT_EQ(State(), u"measuring"_s);
    traffic->bytes = 60 * 1024 * 3;
    Tick(60s);
    EXPECT_EQ(State(), u"3.0 KB/s over the last 1 min"_s);
    EXPECT_EQ(StatusText(TaskStatus(engine)), u"Power off when network traffic stays below 20 KB/s for 5 min."_s);
    traffic->bytes.reset();
    Tick();
    EXPECT_EQ(State(), u"no traffic information"_s);
}

TEST_F(ReadingConditionsTest, PlaybackCountsFromWhenTheLastPlayerStopped)
{
    players->players = {{u"vlc", u"Playing"}, {u"spotify", u"Paused"}};
    Add(u"playback"_s, 0, 120);
    ASSERT_TRUE(engine.Start());
    Tick(10min);
    EXPECT_EQ(due, 0) << "a player plays";
    EXPECT_EQ(State(), u"playing: vlc"_s);

    // Pausing is told; the two minutes count from then.
    players->Set({{u"vlc", u"Paused"}, {u"spotify", u"Paused"}});
    Tick(100s);
    EXPECT_EQ(due, 0);
    EXPECT_EQ(State(), u"stopped for 2 min"_s);
    // A player that starts again starts the period again.
    players->Set({{u"vlc", u"Playing"}});
    Tick(30s);
    players->Set({{u"vlc", u"Stopped"}});
    Tick(100s);
    EXPECT_EQ(due, 0);
    Tick(25s);
    EXPECT_EQ(due, 1);
}

TEST_F(ReadingConditionsTest, PlaybackTakesAClosedPlayerAsStoppedAndAnUnreadableOneAsPlaying)
{
    players->players = {{u"vlc", u""}};
    Add(u"playback"_s, 0, 60);
    ASSERT_TRUE(engine.Start());
    Tick(5min);
    EXPECT_EQ(due, 0) << "a player whose status cannot be read counts as playing";
    players->Set({});
    EXPECT_EQ(State(), u"no media player, stopped for 0 s"_s);
    Tick(61s);
    EXPECT_EQ(due, 1);
}

TEST_F(ReadingConditionsTest, PlaybackWithoutTheSessionBusIsNeverMet)
{
    engine.Sources().Provide<platform::MediaPlayback>(nullptr);
    Add(u"playback"_s, 0, 60);
    EXPECT_EQ(KindByWord(u"playback"_s).Unavailable(engine.Sources()), u"no media player information"_s);
    ASSERT_TRUE(engine.Start());
    Tick(10min);
    EXPECT_EQ(due, 0);
    EXPECT_EQ(State(), u"no media player information"_s);
}

TEST_F(ReadingConditionsTest, BatteryIsMetOnBatteryAtOrBelowItsPercentageAsSoonAsItIsTold)
{
    using Reading = platform::BatteryState::Reading;
    battery->reading = Reading{true, true, 50};
    Add(u"battery"_s, 10, 0);
    ASSERT_TRUE(engine.Start());
    Tick();
    EXPECT_EQ(State(), u"50 %, on battery"_s);
    // Charging at 5 % is no reason to act; falling below 10 % on battery is, at once, without waiting for a tick.
    battery->Set(Reading{true, false, 5});
    EXPECT_EQ(due, 0);
    EXPECT_EQ(State(), u"5 %, on mains power"_s);
    battery->Set(Reading{true, true, 9.6});
    EXPECT_EQ(due, 1);
}

TEST_F(ReadingConditionsTest, WithoutABatteryOrItsServiceTheBatteryIsUnavailableAndNeverMet)
{
    using Reading = platform::BatteryState::Reading;
    const TConditionKind &kind = KindByWord(u"battery"_s);
    const struct
    {
        const char *name;
        std::optional<Reading> reading;
        QString said;
    } cases[] = {
        {"no battery", Reading{false, true, 0}, u"no battery"_s},
        {"service not answering", std::nullopt, u"no battery information"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine.Stop();
        engine.Tasks().Clear();
        battery->reading = c.reading;
        EXPECT_EQ(kind.Unavailable(engine.Sources()), c.said);
        Add(u"battery"_s, 99, 0);
        ASSERT_TRUE(engine.Start());
        Tick();
        battery->Set(c.reading);
        EXPECT_EQ(due, 0);
        EXPECT_EQ(State(), c.said);
    }
    engine.Stop();
    engine.Sources().Provide<platform::BatteryState>(nullptr);
    EXPECT_EQ(kind.Unavailable(engine.Sources()), u"no battery information"_s) << "no system bus at all";
}

TEST_F(ReadingConditionsTest, AnAndListOfABatteryAndADelayWaitsForBoth)
{
    battery->reading = platform::BatteryState::Reading{true, true, 5};
    Add(u"battery"_s, 10, 0);
    TShutdownAction delay;
    delay.Condition = CondDelay;
    delay.Seconds = 60;
    engine.Tasks().Add(delay);
    ASSERT_TRUE(engine.Start());
    Tick(30s);
    EXPECT_EQ(due, 0) << "the delay has not passed";
    Tick(31s);
    EXPECT_EQ(due, 1);
}

TEST_F(ReadingConditionsTest, APeriodOfNothingIsAnIncompleteTask)
{
    for (const QString &word : {u"network"_s, u"playback"_s}) {
        engine.Tasks().Clear();
        Add(word, 20, 0);
        EXPECT_EQ(engine.IncompleteRow(), 0) << word.toStdString();
        EXPECT_FALSE(engine.Start());
        EXPECT_FALSE(KindByWord(word).IncompleteText().isEmpty());
    }
}

// Sources opened on demand are closed when the list stops; provided ones stay.
TEST(ConditionSourcesTest, WhatWasOpenedForARunIsClosedAfterIt)
{
    struct Reading
    {
        explicit Reading(int &open) : open(open) { ++open; }
        ~Reading() { --open; }
        int &open;
    };
    static int open = 0;
    TConditionSources sources;
    const auto opener = +[]() { return std::make_unique<Reading>(open); };
    Reading *first = sources.Get<Reading>(opener);
    EXPECT_EQ(sources.Get<Reading>(opener), first) << "opened once";
    EXPECT_EQ(open, 1);
    sources.Release();
    EXPECT_EQ(open, 0);
    auto kept = std::make_shared<Reading>(open);
    sources.Provide<Reading>(kept);
    sources.Release();
    EXPECT_EQ(sources.Get<Reading>(opener), kept.get());
    EXPECT_EQ(open, 1);
}

} // namespace
} // namespace corvane
