/*
 * Runs PowerOperations against python-dbusmock's logind on a private system bus and a mocked GNOME
 * session manager on a private session bus. Each action kind should make one D-Bus call, with its
 * run line logged first and any result line after it. PerformWaiting starts an action and spins
 * the event loop until its callback delivers the outcome, and ActingCalls reduces the mocks'
 * records to calls that change something. Fixtures create the power service only after the buses
 * exist, since it follows the bus addresses current at its creation. The table cases share one set
 * of peers, whose calls are cleared between cases.
 */
#include "engine/power_operations.h"
#include "diagnostics/locale_format.h"
#include "helpers/dbus_mock.h"
#include "helpers/event_wait.h"
#include "helpers/fake_clock.h"

#include <QDBusMessage>
#include <QDateTime>

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Readable failure messages; gtest finds these next to QString and QVariant.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// The type name comes first, so the string "1" and the integer 1 can be told apart in failure
// output.
[[maybe_unused]] static void PrintTo(const QVariant &value, std::ostream *os)
{
    *os << value.typeName() << ' ' << value.toString().toStdString();
}

namespace corvane {
namespace {

using RunLine = std::pair<QString, QString>;

// The logind interface on which tests take inhibitors and replace methods.
const QString LoginManager = u"org.freedesktop.login1.Manager"_s;

// The moment every run line of these tests shows: a fixed local time, far from the real clock.
constexpr int Year = 2026, Month = 3, Day = 14, Hours = 9, Minutes = 26, Seconds = 53;

// The fake clock reports this moment, so the expected run line is formatted from it with the same
// locale helper.
QString RunTimeText()
{
    return ShortDateLongTimeText(QDateTime(QDate(Year, Month, Day), QTime(Hours, Minutes, Seconds), Qt::LocalTime));
}

// "Method(arg,arg)" for each call that acts; questions (Can..., Get..., List...) are left out.
QStringList ActingCalls(const test::DBusMock &mock)
{
    QStringList calls;
    for (const test::MockCall &call : mock.GetCalls()) {
        // Availability and listing queries may be made before acting; dropping them keeps the
        // expected lists to the calls that change something.
        if (call.method.startsWith(u"Can"_s) || call.method.startsWith(u"Get"_s) || call.method.startsWith(u"List"_s))
            continue;
        QStringList args;
        for (const QVariant &arg : call.args)
            args << arg.toString();
        // Arguments are shown through QVariant::toString, giving for example PowerOff(true) or
        // LockSession(c1).
        calls << call.method + u'(' + args.join(u',') + u')';
    }
    return calls;
}

/// Performs the action and waits for its outcome, which the power service hands over from the event loop.
std::optional<platform::PowerCallResult> PerformWaiting(PowerOperations &operations, const TShutdownAction &action)
{
    std::optional<platform::PowerCallResult> outcome;
    operations.Perform(action, [&outcome](const platform::PowerCallResult &result) { outcome = result; });
    // If the wait runs out, the empty optional reaches the caller, and the caller's ASSERT on
    // has_value fails.
    test::ProcessEventsUntil([&outcome] { return outcome.has_value(); });
    return outcome;
}

// logind with this process's session c1 on a private system bus, and GNOME's session manager on a private
// session bus: the real peers of the power service, and nothing that can reach this machine's own.
struct Peers
{
    // ASSERT_* can only return from a void function, so Start returns nothing and callers check
    // Ready afterwards.
    void Start(const QVariantMap &logindParameters)
    {
        system = std::make_unique<test::PrivateBus>(test::PrivateBus::Role::System);
        session = std::make_unique<test::PrivateBus>(test::PrivateBus::Role::Session);
        test::DBusMock *startedLogind = system->StartTemplate(u"logind"_s, logindParameters);
        ASSERT_NE(startedLogind, nullptr);
        // The logind mock gets a session c1 for this process, so locking and terminating have a
        // session to name.
        ASSERT_FALSE(test::AddOwnLogindSession(*startedLogind, u"c1"_s).isEmpty());
        test::DBusMock *startedGnome = session->StartMock(u"org.gnome.SessionManager"_s, u"/org/gnome/SessionManager"_s,
                                                          u"org.gnome.SessionManager"_s);
        ASSERT_NE(startedGnome, nullptr);
        // GNOME's Logout takes one uint; a polite log off shows up as Logout(1).
        ASSERT_TRUE(startedGnome->AddMethod({}, {u"Logout"_s, u"u"_s, {}, {}}));
        logind = startedLogind;
        gnome = startedGnome;
        // Calls made during setup are cleared, so tests see only the calls of their own action.
        ASSERT_TRUE(ClearCalls());
    }

    bool Ready() const { return logind != nullptr && gnome != nullptr; }
    bool ClearCalls() { return logind->ClearCalls() && gnome->ClearCalls(); }
    QStringList AllActingCalls() const { return ActingCalls(*logind) + ActingCalls(*gnome); }

    std::unique_ptr<test::PrivateBus> system;
    std::unique_ptr<test::PrivateBus> session;
    test::DBusMock *logind = nullptr;
    test::DBusMock *gnome = nullptr;
};

class PowerOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override { StartPeers({}); }

    void StartPeers(const QVariantMap &logindParameters)
    {
        m_ownPeers.Start(logindParameters);
        ASSERT_TRUE(m_ownPeers.Ready());
        UsePeers(m_ownPeers);
    }

    // A new power service follows the bus addresses as they are now, that is to the peers' buses.
    void UsePeers(Peers &peers)
    {
        m_peers = &peers;
        m_logind = peers.logind;
        // Created after the buses start, so the service connects to them.
        m_service = platform::CreatePowerService();
        // Each run and result line is kept in m_lines as a (place, parameters) pair.
        m_operations = std::make_unique<PowerOperations>(
            *m_service, m_clock,
            [this](const QString &place, const QString &parameters) { m_lines.emplace_back(place, parameters); });
    }

    QStringList AllActingCalls() const { return m_peers->AllActingCalls(); }

    std::optional<platform::PowerCallResult> PerformAndWait(const TShutdownAction &action)
    {
        return PerformWaiting(*m_operations, action);
    }

    // The same moment RunTimeText formats.
    test::FakeClock m_clock{test::LocalMoment(Year, Month, Day, Hours, Minutes, Seconds)};
    std::vector<RunLine> m_lines;
    Peers m_ownPeers;
    Peers *m_peers = nullptr;
    test::DBusMock *m_logind = nullptr;
    std::unique_ptr<platform::PowerService> m_service;
    std::unique_ptr<PowerOperations> m_operations;
};

struct KindCase
{
    std::int32_t kind;
    bool force;
    const char16_t *place;
    const char16_t *call;
};

void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.place).toStdString() << (c.force ? " forced" : " polite");
}

// The table's cases leave no state behind but recorded calls, so they share one set of peers.
class PowerOperationKinds : public PowerOperationsTest, public ::testing::WithParamInterface<KindCase>
{
protected:
    // The twelve table cases share peers started once for the suite.
    static void SetUpTestSuite()
    {
        s_peers = std::make_unique<Peers>();
        s_peers->Start({});
    }

    static void TearDownTestSuite() { s_peers.reset(); }

    void SetUp() override
    {
        // If the suite's peers failed to start, each case stops here instead of using null mocks.
        ASSERT_TRUE(s_peers && s_peers->Ready());
        ASSERT_TRUE(s_peers->ClearCalls());
        UsePeers(*s_peers);
    }

    static std::unique_ptr<Peers> s_peers;
};

std::unique_ptr<Peers> PowerOperationKinds::s_peers;

TEST_P(PowerOperationKinds, LogsTheRunLineAndMakesOneCall)
{
    const KindCase &c = GetParam();
    TShutdownAction action;
    action.ActionKind = c.kind;
    action.Force = c.force;

    const auto outcome = PerformAndWait(action);

    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->ok) << QString::fromStdU16String(outcome->error).toStdString();
    // Exactly one acting call per action, so a second call such as a retry fails the comparison.
    EXPECT_EQ(AllActingCalls(), QStringList{QString::fromUtf16(c.call)});
    EXPECT_EQ(m_lines, (std::vector<RunLine>{{QString::fromUtf16(c.place), RunTimeText()}}));
}

// Force changes the call only for log off: a polite one asks the session manager to log out, a
// forced one terminates the session through logind. Every logind action passes true, which allows
// interaction.
INSTANTIATE_TEST_SUITE_P(Table, PowerOperationKinds,
                         ::testing::Values(KindCase{TurnOff, false, u"TurnOffFunc", u"PowerOff(true)"},
                                           KindCase{TurnOff, true, u"TurnOffFunc", u"PowerOff(true)"},
                                           KindCase{Restart, false, u"RestartFunc", u"Reboot(true)"},
                                           KindCase{Restart, true, u"RestartFunc", u"Reboot(true)"},
                                           KindCase{Standby, false, u"StandbyFunc", u"Suspend(true)"},
                                           KindCase{Standby, true, u"StandbyFunc", u"Suspend(true)"},
                                           KindCase{Hibernate, false, u"HiberFunc", u"Hibernate(true)"},
                                           KindCase{Hibernate, true, u"HiberFunc", u"Hibernate(true)"},
                                           KindCase{LockWork, false, u"LockWorkFunc", u"LockSession(c1)"},
                                           KindCase{LockWork, true, u"LockWorkFunc", u"LockSession(c1)"},
                                           KindCase{LogOff, false, u"LogOffFunc", u"Logout(1)"},
                                           KindCase{LogOff, true, u"LogOffFunc", u"TerminateSession(c1)"}));

TEST_F(PowerOperationsTest, KindsOutsideTheTableDoNothing)
{
    // -1, 6 and 7 are outside the action kinds. No line is logged and no call made, yet a failed
    // outcome still arrives.
    for (const std::int32_t kind : {-1, 6, 7}) {
        TShutdownAction action;
        action.ActionKind = kind;
        const auto outcome = PerformAndWait(action);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->ok);
    }
    EXPECT_TRUE(m_lines.empty());
    EXPECT_TRUE(AllActingCalls().isEmpty());
}

TEST_F(PowerOperationsTest, RefusalIsLoggedAfterTheRunLine)
{
    // A blocking shutdown inhibitor is taken through the mock, so logind lists it to the power
    // service.
    const QDBusMessage inhibitor =
        m_logind->Call(LoginManager, u"Inhibit"_s, {u"shutdown"_s, u"backup-tool"_s, u"Copying files"_s, u"block"_s});
    ASSERT_EQ(inhibitor.type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(m_logind->ClearCalls());

    // A default action is a polite power off, as the TurnOffFunc line shows.
    const auto outcome = PerformAndWait(TShutdownAction());

    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(QString::fromStdU16String(outcome->blockedBy), u"backup-tool: Copying files"_s);
    // BlockedBy gives the same answer without acting; a forced action sees no block.
    EXPECT_EQ(m_operations->BlockedBy(TShutdownAction()), u"backup-tool: Copying files"_s);
    TShutdownAction forced;
    forced.Force = true;
    EXPECT_TRUE(m_operations->BlockedBy(forced).isEmpty());
    EXPECT_TRUE(AllActingCalls().isEmpty());
    // The run line is logged before the inhibitor is found, and the refusal names it as "who
    // (why)".
    EXPECT_EQ(m_lines, (std::vector<RunLine>{
                           {u"TurnOffFunc"_s, RunTimeText()},
                           {u"TurnOffFunc"_s, u"Result=Blocked by inhibitor: backup-tool (Copying files)"_s}}));
}

// A forced request passes the block and the log names whom it cut off.
TEST_F(PowerOperationsTest, ForcedRequestLogsTheInhibitorItOverrides)
{
    const QDBusMessage inhibitor =
        m_logind->Call(LoginManager, u"Inhibit"_s, {u"shutdown"_s, u"backup-tool"_s, u"Copying files"_s, u"block"_s});
    ASSERT_EQ(inhibitor.type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(m_logind->ClearCalls());
    TShutdownAction forced;
    forced.Force = true;

    const auto outcome = PerformAndWait(forced);

    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->ok);
    // The block is passed and exactly one power off is made, with the overridden inhibitor logged
    // after the run line.
    EXPECT_EQ(AllActingCalls(), QStringList{u"PowerOff(true)"_s});
    EXPECT_EQ(m_lines,
              (std::vector<RunLine>{{u"TurnOffFunc"_s, RunTimeText()},
                                    {u"TurnOffFunc"_s, u"Overriding inhibitor: backup-tool: Copying files"_s}}));
}

// A logind that wants polkit to ask the user refuses every request that does not allow it to ask; the program
// always allows it, forced or not.
TEST_F(PowerOperationsTest, RequestsLetPolkitAskTheUser)
{
    // PowerOff is replaced by one that refuses unless its interactive argument is true.
    ASSERT_TRUE(m_logind->AddMethod(
        LoginManager, {u"PowerOff"_s,
                       u"b"_s,
                       {},
                       u"if not args[0]:\n    raise dbus.exceptions.DBusException('Interactive authentication "
                       u"required.', name='org.freedesktop.DBus.Error.InteractiveAuthorizationRequired')"_s}));
    for (const bool force : {false, true}) {
        TShutdownAction action;
        action.Force = force;
        const auto outcome = PerformAndWait(action);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->ok) << QString::fromStdU16String(outcome->error).toStdString();
    }
}

// A refusal reaches the caller with logind's words, after the run line, and is logged.
TEST_F(PowerOperationsTest, RefusedRequestIsReportedAndLogged)
{
    ASSERT_TRUE(m_logind->AddMethod(LoginManager, {u"Reboot"_s,
                                                   u"b"_s,
                                                   {},
                                                   u"raise dbus.exceptions.DBusException('Access denied', "
                                                   u"name='org.freedesktop.DBus.Error.AccessDenied')"_s}));
    TShutdownAction action;
    action.ActionKind = Restart;

    const auto outcome = PerformAndWait(action);

    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok);
    // A bus refusal is not an inhibitor, so blockedBy stays empty and the result line carries the
    // error name and text.
    EXPECT_TRUE(outcome->blockedBy.empty());
    EXPECT_EQ(m_lines, (std::vector<RunLine>{
                           {u"RestartFunc"_s, RunTimeText()},
                           {u"RestartFunc"_s, u"Result=org.freedesktop.DBus.Error.AccessDenied: Access denied"_s}}));
}

// While logind takes its time (polkit asking the user, a slow system), the caller's thread goes on: the outcome comes
// through the event loop once the answer is in.
TEST_F(PowerOperationsTest, SlowAnswerDoesNotHoldTheCaller)
{
    // The mock's PowerOff now sleeps two seconds before answering.
    ASSERT_TRUE(m_logind->AddMethod(LoginManager, {u"PowerOff"_s, u"b"_s, {}, u"import time\ntime.sleep(2)"_s}));
    std::optional<platform::PowerCallResult> outcome;
    bool eventLoopRan = false;

    m_operations->Perform(TShutdownAction(), [&outcome](const platform::PowerCallResult &result) { outcome = result; });
    EXPECT_FALSE(outcome.has_value());
    // A zero timer fires on the first loop turn; finding no outcome then shows the loop ran while
    // the call was still out.
    QTimer::singleShot(0, [&] { eventLoopRan = !outcome.has_value(); });
    // A wait four times the usual one leaves room for the two-second answer.
    test::ProcessEventsUntil([&outcome] { return outcome.has_value(); }, 4 * test::EventWait);

    EXPECT_TRUE(eventLoopRan);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->ok) << QString::fromStdU16String(outcome->error).toStdString();
}

class PowerOperationsUnavailable : public PowerOperationsTest
{
protected:
    // CanSuspend answers no and CanHibernate na, so neither action is available.
    void SetUp() override { StartPeers({{u"CanSuspend"_s, u"no"_s}, {u"CanHibernate"_s, u"na"_s}}); }
};

TEST_F(PowerOperationsUnavailable, StandbyAndHibernateStopAtTheQuestionAndSayWhy)
{
    std::vector<platform::PowerCallResult> outcomes;
    const auto keep = [&outcomes](const platform::PowerCallResult &result) { outcomes.push_back(result); };
    for (const std::int32_t kind : {Standby, Hibernate}) {
        TShutdownAction action;
        action.ActionKind = kind;
        action.Force = true;
        // Force does not get past the availability question.
        m_operations->Perform(action, keep);
    }

    EXPECT_TRUE(AllActingCalls().isEmpty());
    // Both outcomes are in without the loop being spun, so a refusal at the question is delivered
    // during Perform.
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes[0].ok);
    EXPECT_FALSE(outcomes[1].ok);
    EXPECT_EQ(m_lines,
              (std::vector<RunLine>{{u"StandbyFunc"_s, RunTimeText()},
                                    {u"StandbyFunc"_s, u"Result=Suspend is not possible now (CanSuspend)"_s},
                                    {u"HiberFunc"_s, RunTimeText()},
                                    {u"HiberFunc"_s, u"Result=Hibernation is not possible now (CanHibernate)"_s}}));
}

TEST_F(PowerOperationsUnavailable, AvailabilityIsAskedAfreshEveryTime)
{
    EXPECT_FALSE(m_operations->SuspendAllowed());
    // CanSuspend answering challenge counts as allowed. The answer is read anew, not reused from
    // the earlier no.
    ASSERT_TRUE(m_logind->AddMethod(LoginManager, {u"CanSuspend"_s, {}, u"s"_s, u"ret = 'challenge'"_s}));
    EXPECT_TRUE(m_operations->SuspendAllowed());

    TShutdownAction standby;
    standby.ActionKind = Standby;
    ASSERT_TRUE(PerformAndWait(standby).has_value());
    EXPECT_EQ(AllActingCalls(), QStringList{u"Suspend(true)"_s});
}

// No logind: either no system bus at all, or a bus on which nobody owns logind's name.
enum class Missing
{
    Bus,
    Logind,
};

class PowerOperationsWithoutLogind : public ::testing::TestWithParam<Missing>
{};

TEST_P(PowerOperationsWithoutLogind, EveryRoutineFailsAfterItsRunLine)
{
    std::unique_ptr<test::PrivateBus> system;
    std::unique_ptr<test::PrivateBus> session;
    std::unique_ptr<test::ScopedEnvironmentVariable> noSystemBus;
    std::unique_ptr<test::ScopedEnvironmentVariable> noSessionBus;
    if (GetParam() == Missing::Bus) {
        // Pointing both addresses at no bus makes every connection fail.
        noSystemBus = std::make_unique<test::ScopedEnvironmentVariable>("DBUS_SYSTEM_BUS_ADDRESS", test::NoBusAddress);
        noSessionBus =
            std::make_unique<test::ScopedEnvironmentVariable>("DBUS_SESSION_BUS_ADDRESS", test::NoBusAddress);
    } else {
        // Running buses on which nobody owns logind's name.
        system = std::make_unique<test::PrivateBus>(test::PrivateBus::Role::System);
        session = std::make_unique<test::PrivateBus>(test::PrivateBus::Role::Session);
        ASSERT_TRUE(system->IsRunning() && session->IsRunning());
    }
    // Created after the environment is set, so the service sees these buses or none.
    const std::unique_ptr<platform::PowerService> service = platform::CreatePowerService();
    const test::FakeClock clock(test::LocalMoment(Year, Month, Day, Hours, Minutes, Seconds));

    struct Expected
    {
        std::int32_t kind;
        const char16_t *place;
        bool refusedByBus; // standby and hibernation stop at the availability question, with their own words
    };
    // Standby and hibernate fail at the availability question with their own text; the rest fail
    // with a D-Bus error name.
    for (const Expected &e : {Expected{TurnOff, u"TurnOffFunc", true}, Expected{Restart, u"RestartFunc", true},
                              Expected{Standby, u"StandbyFunc", false}, Expected{Hibernate, u"HiberFunc", false},
                              Expected{LockWork, u"LockWorkFunc", true}, Expected{LogOff, u"LogOffFunc", true}}) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(QString::fromUtf16(e.place).toStdString() + (force ? " forced" : " polite"));
            std::vector<RunLine> lines;
            // A fresh operations object per case, so lines holds only this action's two lines.
            PowerOperations operations(*service, clock, [&lines](const QString &place, const QString &parameters) {
                lines.emplace_back(place, parameters);
            });
            TShutdownAction action;
            action.ActionKind = e.kind;
            action.Force = force;

            const auto outcome = PerformWaiting(operations, action);

            ASSERT_TRUE(outcome.has_value());
            EXPECT_FALSE(outcome->ok);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0], (RunLine{QString::fromUtf16(e.place), RunTimeText()}));
            EXPECT_EQ(lines[1].first, QString::fromUtf16(e.place));
            EXPECT_EQ(lines[1].second.startsWith(u"Result=org.freedesktop.DBus.Error."_s), e.refusedByBus)
                << lines[1].second.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerOperationsWithoutLogind, ::testing::Values(Missing::Bus, Missing::Logind),
                         [](const ::testing::TestParamInfo<Missing> &info) {
                             return info.param == Missing::Bus ? std::string("NoBus") : std::string("NoLogind");
                         });

} // namespace
} // namespace corvane
