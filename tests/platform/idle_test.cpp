/*
 * Tests the idle-time source against desktop services mocked on private D-Bus buses, and against a
 * virtual X server. The fixture starts one session bus and one system bus for the whole suite.
 * Each test sets the session type to Wayland, starts only the services it needs, and then creates
 * a source and queries it as services come and go. Together the tests show the order the source
 * asks in: Mutter's idle monitor first, then the ScreenSaver service, then logind's idle hint. The
 * X screen-saver extension is asked only when XDG_SESSION_TYPE is x11.
 */
#include "platform/idle.h"

#include "helpers/dbus_mock.h"
#include "helpers/virtual_display.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace corvane::platform {
namespace {

const QString MockInterface = u"org.freedesktop.DBus.Mock"_s;
const QString SessionInterface = u"org.freedesktop.login1.Session"_s;

// The idle services of a desktop, mocked on private buses. The default bus connections stay on the first
// bus they reach, so both buses live for the whole suite and each test starts and stops its own services.
class IdleTime : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Only the X11 test points DISPLAY at a server, and it points it at its own Xvfb, so no
        // test can read the idle time of a real X display.
        qunsetenv("DISPLAY");
        s_session = new test::PrivateBus(test::PrivateBus::Role::Session);
        s_system = new test::PrivateBus(test::PrivateBus::Role::System);
    }

    static void TearDownTestSuite()
    {
        delete s_system;
        delete s_session;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_session->IsRunning());
        ASSERT_TRUE(s_system->IsRunning());
        // Wayland is the default so the X11 path stays off unless a test switches the session type
        // itself.
        qputenv("XDG_SESSION_TYPE", "wayland");
    }

    void TearDown() override { qunsetenv("XDG_SESSION_TYPE"); }

    static test::DBusMock *StartMutter(quint64 idleMs)
    {
        test::DBusMock *mutter =
            s_session->StartMock(u"org.gnome.Mutter.IdleMonitor"_s, u"/org/gnome/Mutter/IdleMonitor/Core"_s,
                                 u"org.gnome.Mutter.IdleMonitor"_s);
        if (mutter)
            mutter->AddMethod({}, {u"GetIdletime"_s, {}, u"t"_s, u"ret = dbus.UInt64(%1)"_s.arg(idleMs)});
        return mutter;
    }

    static test::DBusMock *StartScreenSaver(quint32 idleMs)
    {
        test::DBusMock *saver = s_session->StartMock(
            u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s, u"org.freedesktop.ScreenSaver"_s);
        if (saver)
            saver->AddMethod({}, {u"GetSessionIdleTime"_s, {}, u"u"_s, u"ret = dbus.UInt32(%1)"_s.arg(idleMs)});
        return saver;
    }

    static inline test::PrivateBus *s_session = nullptr;
    static inline test::PrivateBus *s_system = nullptr;
};

TEST_F(IdleTime, WithoutAnyServiceThereIsNoAnswer)
{
    // With no service on either bus and DISPLAY unset, the source has nobody to ask and answers
    // nullopt, which differs from an idle time of zero.
    EXPECT_EQ(CreateIdleTimeSource()->SinceLastInput(), std::nullopt);
}

TEST_F(IdleTime, GnomeIsAskedFirstAndTheScreenSaverTakesOverWhenItGoes)
{
    test::DBusMock *mutter = StartMutter(601'000);
    ASSERT_NE(mutter, nullptr);
    ASSERT_NE(StartScreenSaver(42'000), nullptr);
    auto source = CreateIdleTimeSource();
    EXPECT_EQ(source->SinceLastInput(), 601'000ms);
    // Once Mutter leaves the bus, the same source falls back to the screen saver without being
    // recreated. The second query checks that the fallback also holds on a repeated call.
    mutter->Stop();
    EXPECT_EQ(source->SinceLastInput(), 42'000ms);
    EXPECT_EQ(source->SinceLastInput(), 42'000ms);
}

TEST_F(IdleTime, LogindIdleHintIsTheLastResortAndGivesWayToALaterService)
{
    // The logind template runs on the system bus, and AddSession with the id "auto" gives the
    // session object the path checked below.
    test::DBusMock *logind = s_system->StartTemplate(u"logind"_s);
    ASSERT_NE(logind, nullptr);
    const QDBusMessage added =
        logind->Call(MockInterface, u"AddSession"_s, {u"auto"_s, u"seat0"_s, 1000u, u"tester"_s, true});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage);
    const QString session = added.arguments().value(0).toString();
    ASSERT_EQ(session.toStdString(), "/org/freedesktop/login1/session/auto");

    auto source = CreateIdleTimeSource();
    // A session without IdleHint counts as active, so logind yields 0 ms rather than nullopt.
    EXPECT_EQ(source->SinceLastInput(), 0ms) << "no idle hint: the user is active";

    // IdleSinceHintMonotonic is set in microseconds of steady_clock, 90 s before now, so the
    // source should report at least 90 s.
    const auto monotonicNow =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
    const auto since = monotonicNow - 90s;
    ASSERT_TRUE(logind->SetProperty(SessionInterface, u"IdleHint"_s, true, session));
    ASSERT_TRUE(logind->SetProperty(SessionInterface, u"IdleSinceHintMonotonic"_s,
                                    QVariant::fromValue<qulonglong>(static_cast<qulonglong>(since.count())), session));
    const auto idle = source->SinceLastInput();
    ASSERT_TRUE(idle);
    // The upper bound of 120 s leaves room for the time between setting the hint and reading it.
    EXPECT_GE(*idle, 90s);
    EXPECT_LT(*idle, 120s);

    // A Mutter started after the source was created still wins over logind, so the services are
    // looked up again on each call.
    test::DBusMock *mutter = StartMutter(5'000);
    ASSERT_NE(mutter, nullptr);
    EXPECT_EQ(source->SinceLastInput(), 5'000ms);
    mutter->Stop();
    logind->Stop();
}

// A virtual X server: the screen-saver extension answers on an X11 session and is never asked on Wayland,
// where it would miss the input of native windows.
TEST_F(IdleTime, X11AnswersOnAnX11SessionOnly)
{
    if (!test::VirtualDisplay::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    // Keeping the server in an optional lets it be stopped, and DISPLAY cleared, before any ASSERT
    // can leave the test early.
    std::optional<test::VirtualDisplay> server(std::in_place, u"320x240x24"_s);
    ASSERT_TRUE(server->IsRunning());
    qputenv("DISPLAY", server->Name().toLatin1());

    qputenv("XDG_SESSION_TYPE", "x11");
    // Both readings are taken while the same X server runs, so only the session type differs
    // between them.
    const auto idle = CreateIdleTimeSource()->SinceLastInput();
    qputenv("XDG_SESSION_TYPE", "wayland");
    const auto onWayland = CreateIdleTimeSource()->SinceLastInput();

    qunsetenv("DISPLAY");
    server.reset();

    ASSERT_TRUE(idle);
    // The server was started moments before, so a real reading from it is well under a minute.
    EXPECT_LT(*idle, 60s);
    EXPECT_EQ(onWayland, std::nullopt);
}

} // namespace
} // namespace corvane::platform
