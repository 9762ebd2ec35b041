/*
 * Tests the logind-backed power service against mocked logind and desktop services on private
 * buses. Each fixture builds fresh system and session buses, starts a logind mock holding a
 * session for this process, and creates the service last so it talks to those buses. Parameter
 * tables cover how CanSuspend and CanHibernate answers map to yes or no, which inhibitors hold
 * back which request, how the program's own session is found, and which desktop session manager a
 * polite log off goes through. Single tests cover a hung logind, keep-awake holds, resume notices
 * and a system with no logind. Every check uses the returned PowerCallResult and the calls each
 * mock recorded.
 */
#include "platform/power.h"
#include "helpers/dbus_mock.h"
#include "helpers/event_wait.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

// Readable failure messages; gtest finds these next to QString and QVariant.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Prints a QVariant as its type name followed by its string form, so a mismatch in the recorded
// call arguments shows both.
[[maybe_unused]] static void PrintTo(const QVariant &value, std::ostream *os)
{
    *os << value.typeName() << ' ' << value.toString().toStdString();
}

namespace corvane {
namespace {

using platform::PowerCallResult;
using platform::PowerService;

const QString LoginManager = u"org.freedesktop.login1.Manager"_s;
const QString MockInterface = u"org.freedesktop.DBus.Mock"_s;
// The id registered for this process by AddOwnLogindSession; forced and fallback log offs must
// pass exactly this id to TerminateSession.
const QString OwnSession = u"c1"_s;

// Both buses are private in every test, so nothing here can reach the machine's logind or desktop.
class LogindPowerTest : public ::testing::Test
{
protected:
    // The default fixture starts logind with the template's own defaults; the parameterised
    // fixtures call StartPeers with their own values instead.
    void SetUp() override { StartPeers({}); }

    // Runs in a fixed order: the buses first, then the logind mock on the system bus, and the
    // service last, after its peers exist.
    void StartPeers(const QVariantMap &logindParameters)
    {
        m_system = std::make_unique<test::PrivateBus>(test::PrivateBus::Role::System);
        m_session = std::make_unique<test::PrivateBus>(test::PrivateBus::Role::Session);
        m_logind = m_system->StartTemplate(u"logind"_s, logindParameters);
        ASSERT_NE(m_logind, nullptr);
        // A non-empty session path means the mock now knows a session for this process.
        ASSERT_FALSE(test::AddOwnLogindSession(*m_logind, OwnSession).isEmpty());
        m_service = platform::CreatePowerService();
    }

    // Holds a logind inhibitor until the returned reply (which owns its file descriptor) goes away.
    QDBusMessage Inhibit(const QString &what, const QString &mode)
    {
        // The who and why given here are the text a held request's error and BlockedBy must quote.
        return m_logind->Call(LoginManager, u"Inhibit"_s, {what, u"backup-tool"_s, u"Copying files"_s, mode});
    }

    std::unique_ptr<test::PrivateBus> m_system;
    std::unique_ptr<test::PrivateBus> m_session;
    test::DBusMock *m_logind = nullptr;
    std::unique_ptr<PowerService> m_service;
};

// ---- availability ----

struct AvailabilityCase
{
    const char16_t *canSuspend;
    const char16_t *canHibernate;
    bool suspendAllowed;
    bool hibernateAllowed;
};

// Names each case by its two answers, e.g. "challenge/no".
void PrintTo(const AvailabilityCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.canSuspend).toStdString() << '/' << QString::fromUtf16(c.canHibernate).toStdString();
}

class LogindAvailability : public LogindPowerTest, public ::testing::WithParamInterface<AvailabilityCase>
{
protected:
    void SetUp() override
    {
        // The strings are handed to the logind template as the answers its CanSuspend and
        // CanHibernate methods return.
        StartPeers({{u"CanSuspend"_s, QString::fromUtf16(GetParam().canSuspend)},
                    {u"CanHibernate"_s, QString::fromUtf16(GetParam().canHibernate)}});
    }
};

TEST_P(LogindAvailability, YesAndChallengeAllowTheOperation)
{
    // Going by the table, "yes" and "challenge" count as allowed, while "no" and "na" do not.
    EXPECT_EQ(m_service->CanSuspend(), GetParam().suspendAllowed);
    EXPECT_EQ(m_service->CanHibernate(), GetParam().hibernateAllowed);
}

// The two questions get different answers, so asking the wrong one shows.
INSTANTIATE_TEST_SUITE_P(Answers, LogindAvailability,
                         ::testing::Values(AvailabilityCase{u"yes", u"na", true, false},
                                           AvailabilityCase{u"challenge", u"no", true, false},
                                           AvailabilityCase{u"no", u"challenge", false, true},
                                           AvailabilityCase{u"na", u"yes", false, true}));

// ---- inhibitors ----

using Operation = std::function<PowerCallResult(PowerService &, bool force)>;

// One row of the inhibitor table. what is logind's colon-separated list of inhibited operations,
// mode is the inhibitor mode, method is the logind method the request maps to, and held says
// whether the request must be refused.
struct InhibitorCase
{
    const char *name;
    const char16_t *what;
    const char16_t *mode;
    const char16_t *method;
    bool force;
    bool held;
};

void PrintTo(const InhibitorCase &c, std::ostream *os)
{
    *os << c.name;
}

// Maps a logind method name to the matching service call; any name not listed falls through to
// Hibernate.
Operation OperationFor(const QString &method)
{
    if (method == u"PowerOff"_s)
        return [](PowerService &s, bool force) { return s.PowerOff(force); };
    if (method == u"Reboot"_s)
        return [](PowerService &s, bool force) { return s.Reboot(force); };
    if (method == u"Suspend"_s)
        return [](PowerService &s, bool force) { return s.Suspend(force); };
    return [](PowerService &s, bool force) { return s.Hibernate(force); };
}

// Maps a method name to the request BlockedBy is asked about; any name not listed falls through to
// PowerOff.
platform::PowerRequest RequestOf(const QString &method)
{
    if (method == u"Reboot"_s)
        return platform::PowerRequest::Reboot;
    if (method == u"Suspend"_s)
        return platform::PowerRequest::Suspend;
    if (method == u"Hibernate"_s)
        return platform::PowerRequest::Hibernate;
    return platform::PowerRequest::PowerOff;
}

class LogindInhibitors : public LogindPowerTest, public ::testing::WithParamInterface<InhibitorCase>
{};

TEST_P(LogindInhibitors, OnlyABlockOnTheOperationHoldsBackAPoliteRequest)
{
    const InhibitorCase &c = GetParam();
    const QString method = QString::fromUtf16(c.method);
    // The reply owns the inhibitor's file descriptor, and keeping it in scope holds the lock for
    // the whole test.
    const QDBusMessage inhibitor = Inhibit(QString::fromUtf16(c.what), QString::fromUtf16(c.mode));
    ASSERT_EQ(inhibitor.type(), QDBusMessage::ReplyMessage);

    const PowerCallResult result = OperationFor(method)(*m_service, c.force);

    // A held request must fail before logind's method is called. The error names the holder and
    // the reason, and BlockedBy joins them as "who: why".
    if (c.held) {
        EXPECT_FALSE(result.ok);
        const QString error = QString::fromStdU16String(result.error);
        EXPECT_TRUE(error.contains(u"backup-tool"_s) && error.contains(u"Copying files"_s)) << error.toStdString();
        EXPECT_TRUE(m_logind->GetMethodCalls(method).isEmpty());
        EXPECT_EQ(QString::fromStdU16String(m_service->BlockedBy(RequestOf(method))), u"backup-tool: Copying files"_s);
    } else {
        EXPECT_TRUE(result.ok) << QString::fromStdU16String(result.error).toStdString();
        // Interactive either way: polkit may ask the user where the system wants an authorisation.
        EXPECT_EQ(m_logind->GetMethodCalls(method), QList<QVariantList>{{true}});
    }
}

// Rows show that force passes a block, that delay and block-weak differ (only block-weak stops a
// polite Reboot), that an idle or sleep inhibitor leaves PowerOff and Reboot alone, and that
// "shutdown:sleep" blocks Hibernate.
INSTANTIATE_TEST_SUITE_P(
    Table, LogindInhibitors,
    ::testing::Values(InhibitorCase{"ShutdownBlockStopsPowerOff", u"shutdown", u"block", u"PowerOff", false, true},
                      InhibitorCase{"ShutdownBlockStopsReboot", u"shutdown", u"block", u"Reboot", false, true},
                      InhibitorCase{"ForcedPowerOffPassesBlock", u"shutdown", u"block", u"PowerOff", true, false},
                      InhibitorCase{"DelayDoesNotStopPowerOff", u"shutdown", u"delay", u"PowerOff", false, false},
                      InhibitorCase{"SleepBlockLeavesPowerOff", u"sleep", u"block", u"PowerOff", false, false},
                      InhibitorCase{"SleepBlockStopsSuspend", u"sleep", u"block", u"Suspend", false, true},
                      InhibitorCase{"ListedSleepStopsHibernate", u"shutdown:sleep", u"block", u"Hibernate", false,
                                    true},
                      InhibitorCase{"ForcedSuspendPassesBlock", u"sleep", u"block", u"Suspend", true, false},
                      InhibitorCase{"WeakBlockStopsReboot", u"shutdown", u"block-weak", u"Reboot", false, true},
                      InhibitorCase{"IdleBlockLeavesReboot", u"idle", u"block", u"Reboot", false, false}),
    [](const ::testing::TestParamInfo<InhibitorCase> &info) { return std::string(info.param.name); });

// A logind that stops answering costs one time-out, not one per step. The mock sleeps longer than the
// backend waits for an answer to a question.
TEST_F(LogindPowerTest, HungLogindIsNotAskedTwice)
{
    // Replaces ListInhibitors with one that sleeps 4 s before returning an empty list, so the
    // service's question times out.
    ASSERT_TRUE(m_logind->AddMethod(
        LoginManager, {u"ListInhibitors"_s, u""_s, u"a(ssssuu)"_s, u"import time\ntime.sleep(4)\nret = []"_s}));

    const PowerCallResult result = m_service->PowerOff(false);

    // The failed inhibitor query ends the request: the error carries D-Bus's NoReply, and PowerOff
    // is never sent to the hung logind.
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(QString::fromStdU16String(result.error).contains(u"NoReply"_s));
    EXPECT_TRUE(m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty());
}

// ---- the own session ----

struct SessionCase
{
    const char *name;
    bool byPid;             // GetSessionByPID knows this process (session c1)
    const char *xdgSession; // XDG_SESSION_ID, null for unset
    bool autoResolves;      // GetSession("auto") names session c3
    const char16_t *locked; // the session locked, null for none
};

void PrintTo(const SessionCase &c, std::ostream *os)
{
    *os << c.name;
}

class LogindOwnSession : public LogindPowerTest, public ::testing::WithParamInterface<SessionCase>
{};

// Each case picks which lookup succeeds, and the session that logind is asked to lock shows which
// source the service used.
TEST_P(LogindOwnSession, LockSessionFindsTheProgramsSession)
{
    const SessionCase &c = GetParam();
    // The sessions c2 and c3 exist but are not this process's, so locking one of them shows a
    // lookup other than the PID one.
    for (const QString &id : {u"c2"_s, u"c3"_s})
        ASSERT_EQ(m_logind->Call(MockInterface, u"AddSession"_s, {id, u"seat0"_s, 1000u, u"tester"_s, false}).type(),
                  QDBusMessage::ReplyMessage);
    if (!c.byPid) {
        // Making GetSessionByPID raise NoSessionForPID forces the service past the PID lookup.
        ASSERT_TRUE(m_logind->AddMethod(LoginManager, {u"GetSessionByPID"_s, u"u"_s, u"o"_s,
                                                       u"raise dbus.exceptions.DBusException('no session', "
                                                       u"name='org.freedesktop.login1.NoSessionForPID')"_s}));
    }
    if (c.autoResolves) {
        // GetSession resolves "auto" to c3 and turns any other id straight into its session path.
        ASSERT_TRUE(m_logind->AddMethod(LoginManager, {u"GetSession"_s, u"s"_s, u"o"_s,
                                                       u"ret = '/org/freedesktop/login1/session/' + "
                                                       u"('c3' if args[0] == 'auto' else args[0])"_s}));
    }
    const test::ScopedEnvironmentVariable xdg("XDG_SESSION_ID", c.xdgSession ? QByteArray(c.xdgSession) : QByteArray());

    const PowerCallResult result = m_service->LockSession();

    if (c.locked) {
        EXPECT_TRUE(result.ok) << QString::fromStdU16String(result.error).toStdString();
        EXPECT_EQ(m_logind->GetMethodCalls(u"LockSession"_s), QList<QVariantList>{{QString::fromUtf16(c.locked)}});
    } else {
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_TRUE(m_logind->GetMethodCalls(u"LockSession"_s).isEmpty());
    }
}

// The order tested is: the process's session first, then XDG_SESSION_ID, then logind's "auto". The
// id c9 names no session object in the mock, so that case still ends on c3, and with no lookup
// left nothing is locked and an error is returned.
INSTANTIATE_TEST_SUITE_P(Table, LogindOwnSession,
                         ::testing::Values(SessionCase{"ProcessSessionFirst", true, "c2", true, u"c1"},
                                           SessionCase{"ThenEnvironment", false, "c2", true, u"c2"},
                                           SessionCase{"ThenLogindsChoice", false, nullptr, true, u"c3"},
                                           SessionCase{"UnknownEnvironmentSession", false, "c9", true, u"c3"},
                                           SessionCase{"NoSessionAtAll", false, nullptr, false, nullptr}),
                         [](const ::testing::TestParamInfo<SessionCase> &info) {
                             return std::string(info.param.name);
                         });

// Real logind escapes ids in object paths ("1" lives at .../session/_31): the id comes from the object.
TEST_F(LogindPowerTest, SessionIdComesFromTheSessionObject)
{
    // The object path holds the escaped form "_31", while the Id property holds "1".
    const QString path = u"/org/freedesktop/login1/session/_31"_s;
    ASSERT_TRUE(m_logind->AddObject(path, u"org.freedesktop.login1.Session"_s, {{u"Id"_s, u"1"_s}}, {}));
    ASSERT_TRUE(m_logind->AddMethod(
        LoginManager, {u"GetSessionByPID"_s, u"u"_s, u"o"_s, u"ret = dbus.ObjectPath('%1')"_s.arg(path)}));

    EXPECT_TRUE(m_service->LockSession().ok);
    // LockSession gets the Id property "1", not the last part of the object path.
    EXPECT_EQ(m_logind->GetMethodCalls(u"LockSession"_s), QList<QVariantList>{{u"1"_s}});
}

// ---- log off ----

struct SessionManagerCase
{
    // One desktop's session manager: where it listens, the log-off method with its input
    // signature, and the arguments the service must send it.
    const char *name;
    const char16_t *service;
    const char16_t *path;
    const char16_t *interface;
    const char16_t *method;
    const char16_t *inSignature;
    QVariantList expectedArgs;
};

void PrintTo(const SessionManagerCase &c, std::ostream *os)
{
    *os << c.name;
}

class LogOffThroughSessionManager : public LogindPowerTest, public ::testing::WithParamInterface<SessionManagerCase>
{
protected:
    void SetUp() override
    {
        // Stops without starting a desktop mock if the base set-up already failed fatally, because
        // the buses may not exist.
        LogindPowerTest::SetUp();
        if (HasFatalFailure())
            return;
        const SessionManagerCase &c = GetParam();
        m_manager = m_session->StartMock(QString::fromUtf16(c.service), QString::fromUtf16(c.path),
                                         QString::fromUtf16(c.interface));
        ASSERT_NE(m_manager, nullptr);
        // The method takes the given signature, returns nothing and runs no code, so any call to
        // it succeeds and is recorded.
        ASSERT_TRUE(
            m_manager->AddMethod({}, {QString::fromUtf16(c.method), QString::fromUtf16(c.inSignature), {}, {}}));
    }

    test::DBusMock *m_manager = nullptr;
};

TEST_P(LogOffThroughSessionManager, PoliteLogOffAsksTheDesktop)
{
    // A polite log off is handed to the desktop only; logind must not end the session itself.
    EXPECT_TRUE(m_service->LogOff(false).ok);
    EXPECT_EQ(m_manager->GetMethodCalls(QString::fromUtf16(GetParam().method)),
              QList<QVariantList>{GetParam().expectedArgs});
    EXPECT_TRUE(m_logind->GetMethodCalls(u"TerminateSession"_s).isEmpty());
}

TEST_P(LogOffThroughSessionManager, ForcedLogOffEndsTheSession)
{
    // A forced log off skips the desktop entirely and goes straight to TerminateSession for the
    // program's own session.
    EXPECT_TRUE(m_service->LogOff(true).ok);
    EXPECT_TRUE(m_manager->GetCalls().isEmpty());
    EXPECT_EQ(m_logind->GetMethodCalls(u"TerminateSession"_s), QList<QVariantList>{{OwnSession}});
}

// Each row gives a bus name, path, interface, method and signature, and the arguments the service
// must pass there.
INSTANTIATE_TEST_SUITE_P(
    Desktops, LogOffThroughSessionManager,
    ::testing::Values(SessionManagerCase{"Gnome",
                                         u"org.gnome.SessionManager",
                                         u"/org/gnome/SessionManager",
                                         u"org.gnome.SessionManager",
                                         u"Logout",
                                         u"u",
                                         {1u}},
                      SessionManagerCase{
                          "Plasma", u"org.kde.Shutdown", u"/Shutdown", u"org.kde.Shutdown", u"logout", u"", {}},
                      SessionManagerCase{"OlderPlasma",
                                         u"org.kde.ksmserver",
                                         u"/KSMServer",
                                         u"org.kde.KSMServerInterface",
                                         u"logout",
                                         u"iii",
                                         {0, 0, 0}},
                      SessionManagerCase{"Xfce",
                                         u"org.xfce.SessionManager",
                                         u"/org/xfce/SessionManager",
                                         u"org.xfce.Session.Manager",
                                         u"Logout",
                                         u"bb",
                                         {false, true}}),
    [](const ::testing::TestParamInfo<SessionManagerCase> &info) { return std::string(info.param.name); });

// With no session manager on the session bus, a polite log off falls back to ending the session
// through logind.
TEST_F(LogindPowerTest, WithoutSessionManagerPoliteLogOffEndsTheSession)
{
    EXPECT_TRUE(m_service->LogOff(false).ok);
    EXPECT_EQ(m_logind->GetMethodCalls(u"TerminateSession"_s), QList<QVariantList>{{OwnSession}});
}

TEST_F(LogindPowerTest, SessionManagerRefusalStopsTheLogOff)
{
    test::DBusMock *gnome = m_session->StartMock(u"org.gnome.SessionManager"_s, u"/org/gnome/SessionManager"_s,
                                                 u"org.gnome.SessionManager"_s);
    ASSERT_NE(gnome, nullptr);
    // The desktop's Logout raises a D-Bus error, which stands for a desktop that refuses the log
    // off.
    ASSERT_TRUE(gnome->AddMethod({}, {u"Logout"_s,
                                      u"u"_s,
                                      {},
                                      u"raise dbus.exceptions.DBusException('Logout interrupted', "
                                      u"name='org.gnome.SessionManager.NotInRunning')"_s}));

    const PowerCallResult result = m_service->LogOff(false);

    EXPECT_FALSE(result.ok);
    // The refusal's error name reaches the caller, and the service does not fall back to
    // TerminateSession after it.
    EXPECT_TRUE(QString::fromStdU16String(result.error).contains(u"NotInRunning"_s));
    EXPECT_TRUE(m_logind->GetMethodCalls(u"TerminateSession"_s).isEmpty());
}

// A name on the bus that does not speak the session manager's language is no session manager.
TEST_F(LogindPowerTest, SessionManagerWithoutTheMethodIsPassedOver)
{
    // The name is owned but its object has no Logout method, so the call fails and the service
    // goes on to logind.
    ASSERT_NE(m_session->StartMock(u"org.gnome.SessionManager"_s, u"/org/gnome/SessionManager"_s,
                                   u"org.gnome.SessionManager"_s),
              nullptr);

    EXPECT_TRUE(m_service->LogOff(false).ok);
    EXPECT_EQ(m_logind->GetMethodCalls(u"TerminateSession"_s), QList<QVariantList>{{OwnSession}});
}

// ---- keeping awake, and waking up ----

TEST_F(LogindPowerTest, AHoldKeepsLogindAndTheDesktopFromIdlingUntilItGoes)
{
    test::DBusMock *gnome = m_session->StartMock(u"org.gnome.SessionManager"_s, u"/org/gnome/SessionManager"_s,
                                                 u"org.gnome.SessionManager"_s);
    ASSERT_NE(gnome, nullptr);
    // Inhibit returns the cookie 42, which the service must later hand back to Uninhibit.
    ASSERT_TRUE(gnome->AddMethod({}, {u"Inhibit"_s, u"susu"_s, u"u"_s, u"ret = 42"_s}));
    ASSERT_TRUE(gnome->AddMethod({}, {u"Uninhibit"_s, u"u"_s, {}, {}}));

    auto hold = m_service->KeepAwake(u"Corvane Shutdown", u"Waiting to restart the computer");

    ASSERT_NE(hold, nullptr);
    // logind is asked for an idle block carrying the same who and why given to KeepAwake.
    EXPECT_EQ(test::HeldInhibitors(*m_logind),
              QStringList{u"idle|Corvane Shutdown|Waiting to restart the computer|block"_s});
    // The desktop gets the program name, the reason, and the flag values shown.
    EXPECT_EQ(gnome->GetMethodCalls(u"Inhibit"_s),
              (QList<QVariantList>{{u"Corvane Shutdown"_s, 0u, u"Waiting to restart the computer"_s, 8u}}));

    // Both releases can arrive asynchronously once the hold goes away, so events are processed
    // until each one is seen.
    hold.reset();
    EXPECT_TRUE(test::ProcessEventsUntil([this] { return test::HeldInhibitors(*m_logind).isEmpty(); }));
    EXPECT_TRUE(test::ProcessEventsUntil([gnome] { return !gnome->GetMethodCalls(u"Uninhibit"_s).isEmpty(); }));
    // Uninhibit receives the cookie that Inhibit returned, which ties the release to this hold.
    EXPECT_EQ(gnome->GetMethodCalls(u"Uninhibit"_s), QList<QVariantList>{{42u}});
}

TEST_F(LogindPowerTest, WakingUpIsReportedAndGoingToSleepIsNot)
{
    int resumed = 0;
    m_service->OnResume([&resumed] { ++resumed; });
    // Emits logind's PrepareForSleep signal: true means about to sleep, false means just woke up.
    const auto sleep = [this](bool start) {
        m_logind->Call(u"org.freedesktop.DBus.Mock"_s, u"EmitSignal"_s,
                       {LoginManager, u"PrepareForSleep"_s, u"b"_s,
                        QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(start))})});
    };

    // One sleep-and-wake cycle must give exactly one callback, and that callback comes from the
    // wake signal only.
    sleep(true);
    sleep(false);
    EXPECT_TRUE(test::ProcessEventsUntil([&resumed] { return resumed > 0; }));
    // Pumps events for 200 ms so that a late second callback would still be counted before the
    // check.
    test::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(resumed, 1);

    // Passing an empty function removes the listener, so a later wake signal reaches no one.
    m_service->OnResume({});
    sleep(false);
    test::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(resumed, 1) << "no listener any more";
}

// ---- no logind ----

// The bus itself answers that nobody owns logind's name; that answer is what the caller gets to log.
TEST(LogindPowerWithoutLogind, EveryRequestFailsWithTheBusError)
{
    // Both buses run but nothing claims logind's name on the system bus.
    const test::PrivateBus system(test::PrivateBus::Role::System);
    const test::PrivateBus session(test::PrivateBus::Role::Session);
    ASSERT_TRUE(system.IsRunning());
    // The service is created after the buses exist, as in the fixture.
    const std::unique_ptr<PowerService> service = platform::CreatePowerService();
    // Every request is tried, including both kinds of log off, with force set on some requests and
    // not on others.
    const QList<std::function<PowerCallResult()>> requests{
        [&] { return service->PowerOff(false); }, [&] { return service->Reboot(true); },
        [&] { return service->Suspend(false); },  [&] { return service->Hibernate(true); },
        [&] { return service->LockSession(); },   [&] { return service->LogOff(false); },
        [&] { return service->LogOff(true); },
    };
    for (qsizetype i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        const PowerCallResult result = requests[i]();
        EXPECT_FALSE(result.ok);
        // Each error carries the bus's own answer, which names logind's bus name.
        EXPECT_TRUE(QString::fromStdU16String(result.error).contains(u"org.freedesktop.login1"_s))
            << QString::fromStdU16String(result.error).toStdString();
    }
    // Without logind, neither suspend nor hibernate counts as available.
    EXPECT_FALSE(service->CanSuspend());
    EXPECT_FALSE(service->CanHibernate());
}

} // namespace
} // namespace corvane
