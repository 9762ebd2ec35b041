// The warnings before the list acts, on the desktop's notification service: python-dbusmock's notification daemon
// on a private session bus, the engine on a clock the test moves.

#include "engine/advance_warnings.h"
#include "engine/shutdown_engine.h"
#include "engine/task_status.h"
#include "scheduler_fixture.h"
#include "helpers/dbus_mock.h"
#include "helpers/event_wait.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace corvane {
namespace {

// The interface named in the ActionInvoked signal that Choose has the mock emit, so the warnings
// take the signal as coming from the notification service.
const QString NotificationsInterface = u"org.freedesktop.Notifications"_s;

/// One Notify the daemon received, in plain values.
struct Notice
{
    // The id of the notice this one replaces. Zero asks the daemon for a new notice, which is how
    // the tests tell a first warning from a replacement.
    uint replaces = 0;
    QString summary;
    QString body;
    // Key and label in turn, as Notify lays them out: each action key is followed by its shown
    // text.
    QStringList actions;
    // The urgency hint as a number. It is 0 when the hints carry no urgency, because an empty
    // QVariant converts to 0.
    int urgency = 0;
};

// The mock may hand an array argument back still marshalled as a QDBusArgument or already as a
// list, so both forms are turned into a QStringList.
QStringList Strings(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>());
    return value.toStringList();
}

// Reads the urgency from the Notify hints dictionary. First the dictionary is unwrapped from its
// QDBusArgument, then the value from its QDBusVariant, and a missing key gives 0.
int Urgency(const QVariant &hints)
{
    QVariantMap map;
    if (hints.canConvert<QDBusArgument>())
        map = qdbus_cast<QVariantMap>(hints.value<QDBusArgument>());
    else
        map = hints.toMap();
    QVariant urgency = map.value(u"urgency"_s);
    // Dictionary values arrive wrapped in a D-Bus variant, and toInt on the wrapper would give 0.
    if (urgency.canConvert<QDBusVariant>())
        urgency = urgency.value<QDBusVariant>().variant();
    return urgency.toInt();
}

// The confirmation window as the scheduler sees it: the question stays open until an answer comes from outside, as
// the real window waits for the user.
class WaitingQuestions final : public SchedulerQuestions
{
public:
    // Asking for the window makes the scheduler open its question, which stays open because
    // nothing here answers it; the question test answers it through the notice instead.
    bool ShowConfirmationWindow() const override { return true; }
    void ShowShutdownConfirmWindow(std::int32_t, const QString &) override { ++opened; }
    void CloseShutdownConfirmWindow() override { ++closed; }

    int opened = 0;
    int closed = 0;
};

// Each test gets its own clock, engine and warnings, all on the private session bus s_bus that the
// base class shares across the suite.
class AdvanceWarningsTest : public test::SuiteBusTest<testing::Test, test::PrivateBus::Role::Session>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(s_bus, nullptr);
        ASSERT_TRUE(s_bus->IsRunning());
        // Hands the scheduler the waiting window so that a list about to act asks its question and
        // waits.
        engine.ShutdownScheduler().SetQuestions(&questions);
    }

    void TearDown() override
    {
        // Tests that never start the daemon leave it null, as the test without a notification
        // service does.
        if (daemon)
            daemon->Stop();
    }

    void StartDaemon()
    {
        // python-dbusmock's notification_daemon template records Notify and CloseNotification
        // calls and numbers notices from 1, which is why later tests choose on id 1.
        daemon = s_bus->StartTemplate(u"notification_daemon"_s);
        ASSERT_NE(daemon, nullptr);
    }

    // With the clock at 22:00, StartDelay(1800) makes the list due at 22:30, the time the
    // summaries show.
    void StartDelay(std::int32_t seconds)
    {
        TShutdownAction action;
        action.Condition = CondDelay;
        action.Seconds = seconds;
        engine.Tasks().Add(action);
        ASSERT_TRUE(engine.Start());
        // The warnings follow the start from the event loop.
        QCoreApplication::processEvents();
    }

    /// Moves the clock on and lets the warnings look, as their timer would.
    void Pass(std::chrono::milliseconds step)
    {
        // Check reads the moved clock, so the order matters: checking first would see the old time
        // and send nothing.
        clock.Advance(step);
        warnings->Check();
    }

    // The list is rebuilt from the daemon's records on each call, so it includes notices that
    // arrived since the last look. Arguments 1, 3, 4, 5 and 6 are the replaced id, summary, body,
    // actions and hints.
    QList<Notice> Notices() const
    {
        QList<Notice> notices;
        for (const QVariantList &args : daemon->GetMethodCalls(u"Notify"_s)) {
            // A recorded call without Notify's eight arguments is skipped rather than indexed out
            // of range.
            if (args.size() != 8)
                continue;
            notices.append(
                {args[1].toUInt(), args[3].toString(), args[4].toString(), Strings(args[5]), Urgency(args[6])});
        }
        return notices;
    }

    /// Waits until the daemon has received this many notices.
    bool NoticesArrive(qsizetype count) const
    {
        // Notify reaches the daemon asynchronously, so the event loop is spun until the count is
        // reached or the helper's wait runs out.
        return test::ProcessEventsUntil([&] { return Notices().size() >= count; });
    }

    // Each entry holds the arguments of one CloseNotification call, the notice id first.
    QList<QVariantList> Closed() const { return daemon->GetMethodCalls(u"CloseNotification"_s); }

    /// The user chooses an action on the notice with this number.
    void Choose(uint id, const QString &key)
    {
        // The mock emits ActionInvoked with signature us (notice id, action key), as a click
        // would. The id need not belong to a shown notice, which the cancel test relies on.
        daemon->Call(u"org.freedesktop.DBus.Mock"_s, u"EmitSignal"_s,
                     {NotificationsInterface, u"ActionInvoked"_s, u"us"_s,
                      QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(id)),
                                                       QVariant::fromValue(QDBusVariant(key))})});
    }

    std::optional<std::int64_t> DueIn() { return TaskStatus(engine).dueInSeconds; }

    test::FakeClock clock{test::LocalMoment(2024, 6, 12, 22, 0, 0)};
    testing::NiceMock<test::MockPowerService> powerService;
    PowerOperations power{powerService, clock};
    std::atomic<std::int32_t> cpu{50};
    test::FakeIdle idle;
    test::FakeLister processes;
    std::vector<QString> log;
    // Lines are kept as "place|text" and errors as "error function|message|parameters", the forms
    // the tests search for.
    SchedulerLog schedulerLog{[this](const QString &place, const QString &text) { log.push_back(place + u'|' + text); },
                              [this](const QString &function, const QString &message, const QString &parameters) {
                                  log.push_back(u"error "_s + function + u'|' + message + u'|' + parameters);
                              }};
    TShutdownEngine engine{TEngineServices{power, clock, cpu, idle, processes}, schedulerLog};
    WaitingQuestions questions;
    // Leads in minutes. The lambda below returns the current list on every call, so a test can
    // change it between starts; 5 and 1 mean warnings 300 s and 60 s before the due moment.
    QList<std::int32_t> leads{5, 1};
    std::unique_ptr<platform::DesktopNotifications> notices =
        platform::CreateDesktopNotifications(u"Corvane Shutdown", u"corvane-shutdown");
    // Declared after engine and notices, so it is built after both and destroyed before them while
    // still holding references to them.
    std::unique_ptr<TAdvanceWarnings> warnings = std::make_unique<TAdvanceWarnings>(
        engine, *notices, [this] { return leads; }, 20, schedulerLog);
    test::DBusMock *daemon = nullptr;
};

TEST_F(AdvanceWarningsTest, WarnsAtEachLeadInOneNoticeAndWithdrawsItWhenTheListStops)
{
    StartDaemon();
    StartDelay(1800);
    ASSERT_TRUE(warnings->NextWarningIn());
    // A 1800 s delay puts the 5-minute lead 1800 − 300 = 1500 s away; after that warning, the
    // 1-minute lead is 300 − 60 = 240 s further.
    EXPECT_NEAR(warnings->NextWarningIn()->count(), 1500'000, 1000) << "asleep until 5 minutes before";

    Pass(1500s);
    ASSERT_TRUE(NoticesArrive(1));
    QList<Notice> sent = Notices();
    EXPECT_EQ(sent[0].replaces, 0u);
    EXPECT_EQ(sent[0].summary, u"Power off in 5 min (at 22:30)"_s);
    EXPECT_EQ(sent[0].actions, (QStringList{u"cancel"_s, u"Cancel"_s, u"postpone"_s, u"Postpone 10 min"_s}));
    EXPECT_EQ(sent[0].urgency, 1);
    ASSERT_TRUE(warnings->NextWarningIn());
    EXPECT_NEAR(warnings->NextWarningIn()->count(), 240'000, 1000);

    Pass(240s);
    ASSERT_TRUE(NoticesArrive(2));
    sent = Notices();
    EXPECT_EQ(sent[1].summary, u"Power off in 1 min (at 22:30)"_s);
    EXPECT_NE(sent[1].replaces, 0u) << "the first notice is replaced, not joined by a second";
    // Both leads are used up, so there is no next warning to wait for.
    EXPECT_FALSE(warnings->NextWarningIn());

    engine.Stop();
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !Closed().isEmpty(); }));
    // The withdrawal names the replacing notice, the one still on screen.
    EXPECT_EQ(Closed().constFirst().value(0).toUInt(), sent[1].replaces);
}

TEST_F(AdvanceWarningsTest, LeadsAlreadyBehindOrTurnedOffAreNotWarnedFor)
{
    StartDaemon();
    StartDelay(180);
    ASSERT_TRUE(warnings->NextWarningIn());
    // With 180 s left, the 5-minute lead is already behind and the 1-minute lead is 180 − 60 = 120
    // s away.
    EXPECT_NEAR(warnings->NextWarningIn()->count(), 120'000, 1000) << "only the 1-minute warning is left";
    engine.Stop();
    QCoreApplication::processEvents();
    EXPECT_FALSE(warnings->NextWarningIn());

    // With no leads, a new list schedules nothing, and even 10 s before its end no notice has gone
    // out.
    leads.clear();
    engine.Tasks().Clear();
    StartDelay(1800);
    EXPECT_FALSE(warnings->NextWarningIn());
    Pass(1790s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Notices().isEmpty());
}

// A script replaces the waiting list in one go: the old list's notice goes, the new list's leads are waited for.
TEST_F(AdvanceWarningsTest, AReplacedListTakesItsNoticeAlong)
{
    StartDaemon();
    StartDelay(600);
    Pass(300s);
    ASSERT_TRUE(NoticesArrive(1));

    engine.Stop();
    engine.Tasks().Clear();
    StartDelay(3600);
    // Stopping and starting at once withdraws the old notice, and the new 3600 s list waits 3600 −
    // 300 = 3300 s for its first lead.
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return !Closed().isEmpty(); }));
    ASSERT_TRUE(warnings->NextWarningIn());
    EXPECT_NEAR(warnings->NextWarningIn()->count(), 3300'000, 1000);
}

TEST_F(AdvanceWarningsTest, CancelOnTheNoticeStopsTheListAndOnlyTheShownNoticeCounts)
{
    StartDaemon();
    StartDelay(600);
    Pass(300s);
    ASSERT_TRUE(NoticesArrive(1));
    // Waits until the warnings hold the shown notice, so that an action can be matched against its
    // id.
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return notices->Showing(); }));

    Choose(4242, u"cancel"_s);
    QCoreApplication::processEvents();
    // 4242 was never given out by the daemon. The 200 ms spin gives a wrongly honoured cancel time
    // to take effect.
    test::ProcessEventsUntil([] { return false; }, 200ms);
    EXPECT_TRUE(engine.Tasks().Running()) << "an action on somebody else's notice";

    // Id 1 is the daemon's first notice, the one on screen.
    Choose(1, u"cancel"_s);
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !engine.Tasks().Running(); }));
    EXPECT_FALSE(TaskStatus(engine).running);
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return !Closed().isEmpty(); }));
    EXPECT_THAT(log, testing::Contains(u"Notification|Cancel"_s));
}

TEST_F(AdvanceWarningsTest, PostponeOnTheNoticeMovesTheDueMomentAndWarnsAgain)
{
    StartDaemon();
    StartDelay(600);
    Pass(540s);
    ASSERT_TRUE(NoticesArrive(1));
    // The clock jumps straight to 60 s before the end, past both leads, yet the first notice sent
    // is the 1-minute one.
    EXPECT_EQ(Notices()[0].summary, u"Power off in 1 min (at 22:10)"_s) << "5 minutes were behind at the start";

    Choose(1, u"postpone"_s);
    // Postponing by 10 minutes with 60 s left gives 60 + 600 = 660 s, so the 5-minute lead is 660
    // − 300 = 360 s away again.
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return DueIn() == 660; }));
    EXPECT_TRUE(engine.Tasks().Running());
    ASSERT_TRUE(warnings->NextWarningIn());
    EXPECT_NEAR(warnings->NextWarningIn()->count(), 360'000, 1000) << "the 5-minute warning comes again";
}

TEST_F(AdvanceWarningsTest, AListAboutToActWarnsUntilAnsweredAndTheNoticeAnswersTheQuestion)
{
    StartDaemon();
    TShutdownAction action;
    action.Condition = CondIdle;
    action.Seconds = 600;
    engine.Tasks().Add(action);
    ASSERT_TRUE(engine.Start());
    QCoreApplication::processEvents();
    // An idle condition has no due moment known in advance, so no lead can be scheduled.
    EXPECT_FALSE(warnings->NextWarningIn()) << "nothing known in advance";

    idle.idle = 601s;
    Scheduler &scheduler = engine.ShutdownScheduler();
    // With 601 s idle against a 600 s condition, one scheduler tick finds it met and opens the
    // question.
    scheduler.ShutdownTimer();
    // The tick returned with the question open: the notice and its answer come through the event loop.
    ASSERT_TRUE(scheduler.Asking());
    EXPECT_EQ(questions.opened, 1);
    ASSERT_TRUE(NoticesArrive(1));
    const Notice asked = Notices().constLast();
    EXPECT_EQ(asked.summary, u"Power off in 20 s"_s);
    EXPECT_EQ(asked.urgency, 2) << "kept until answered";
    Choose(1, u"postpone"_s);
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !scheduler.Asking(); }));
    EXPECT_EQ(questions.closed, 1) << "the window goes with the answer given elsewhere";
    // Postpone given on the notice answers the question, so the list now acts 600 s later.
    EXPECT_EQ(DueIn(), 600) << "postponed by 10 minutes";
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return !Closed().isEmpty(); })) << "the question's notice goes";
}

TEST_F(AdvanceWarningsTest, ASuspendOverSeveralLeadsGivesOneWarningWithTheTimeLeft)
{
    StartDaemon();
    StartDelay(1800);
    // The clock moves past both leads with no Check, as across a suspend, leaving 30 s. The resume
    // signal then makes the warnings look once.
    clock.Advance(1770s);
    // The mock power service holds the resume handler the engine registered, and it must be set
    // before it can be called.
    ASSERT_TRUE(powerService.resumed);
    powerService.resumed();
    ASSERT_TRUE(NoticesArrive(1));
    test::ProcessEventsUntil([] { return false; }, 200ms);
    const QList<Notice> sent = Notices();
    // One notice with the time left, not one for each lead the suspend skipped.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].summary, u"Power off in 30 s (at 22:30)"_s);
    EXPECT_FALSE(warnings->NextWarningIn());
}

TEST_F(AdvanceWarningsTest, WithoutANotificationServiceTheListGoesOnAndTheLogSaysSoOnce)
{
    // No daemon is started, so Notify fails on the bus.
    StartDelay(1800);
    Pass(1500s);
    Pass(240s);
    const auto failures = [&] {
        return std::count_if(log.begin(), log.end(),
                             [](const QString &line) { return line.startsWith(u"error Notification|Notify fail|"_s); });
    };
    // Failures are reported through the event loop, and the wait lets the failure and any repeat
    // reach the log.
    test::ProcessEventsUntil([] { return false; }, 500ms);
    // Two warnings were sent and both failed, but the failure is logged once.
    EXPECT_EQ(failures(), 1);
    EXPECT_TRUE(engine.Tasks().Running());
    // The warning text still reaches the log when it cannot be shown.
    EXPECT_THAT(log, testing::Contains(u"Notification|Power off in 1 min (at 22:30)"_s));
}

} // namespace
} // namespace corvane
