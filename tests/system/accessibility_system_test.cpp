// What a screen reader gets: the real program on a display of its own with an accessibility bus of its own
// (at-spi-bus-launcher on a private session bus), walked through the AT-SPI tree by tests/system/atspi_names.py with
// Debian's python3-pyatspi. Every control a keyboard user can reach, on both pages of the main window, every condition
// kind's sheet, the confirmation window and the about box, must have a name and a role that says what it is, in
// English and in Russian. logind (python-dbusmock) is on a private system bus, and UPower with a battery beside it
// so that "Battery low" can be chosen; the walk answers the confirmation window with "Cancel", and the test checks
// that nothing was asked of logind.

#include "system/program_fixture.h"

#include "helpers/child_process.h"
#include "helpers/dbus_mock.h"
#include "helpers/virtual_display.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

const QString PythonProgram = u"/usr/bin/python3"_s;
const QString BusLauncher = u"/usr/libexec/at-spi-bus-launcher"_s;
const QString AccessibilityBusName = u"org.a11y.Bus"_s;
// The walk itself takes about six seconds; a loaded machine gets room beyond that.
constexpr int WalkSeconds = 50;
constexpr int WalkWaitMilliseconds = (WalkSeconds + 10) * 1000;

QString WalkerScript(const QString &name = u"atspi_names.py"_s)
{
    return qEnvironmentVariable("CORVANE_TEST_SOURCE_DIR") + u"/tests/system/"_s + name;
}

bool PyatspiInstalled()
{
    QProcess probe;
    probe.start(PythonProgram, {u"-c"_s, u"import gi; gi.require_version('Atspi', '2.0'); import pyatspi"_s});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

class AccessibilitySystemTest : public ProgramFixture, public ::testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (!VirtualDisplay::Installed() || !QFile::exists(BusLauncher) || !PyatspiInstalled())
            GTEST_SKIP() << "Xvfb, at-spi2-core and python3-pyatspi are needed (scripts/install-deps.sh installs them)";

        m_server.emplace(u"1024x768x24"_s);
        ASSERT_TRUE(m_server->IsRunning());

        // Power goes to logind's mock, which records it and does nothing; the battery is UPower's mock.
        m_systemBus = std::make_unique<PrivateBus>(PrivateBus::Role::System);
        m_logind = m_systemBus->StartTemplate(u"logind"_s, {{u"CanSuspend"_s, u"no"_s}, {u"CanHibernate"_s, u"no"_s}});
        ASSERT_NE(m_logind, nullptr);
        ASSERT_TRUE(m_logind->ClearCalls());
        DBusMock *upower = m_systemBus->StartTemplate(u"upower"_s);
        ASSERT_NE(upower, nullptr);
        // UPower's display device: a battery (2), discharging (2), at 80 %.
        upower->Call(u"org.freedesktop.DBus.Mock"_s, u"SetupDisplayDevice"_s,
                     {std::uint32_t(2), std::uint32_t(2), 80.0, 50.0, 100.0, 10.0, qint64(3600), qint64(0), true,
                      u"battery"_s, std::uint32_t(1)});

        // The accessibility bus: the launcher answers org.a11y.Bus on the private session bus and starts the bus and
        // its registry there.
        m_sessionBus = std::make_unique<PrivateBus>(PrivateBus::Role::Session);
        ASSERT_TRUE(m_sessionBus->IsRunning());
        m_launcher.setProcessEnvironment(DesktopEnvironment());
        m_launcher.setProcessChannelMode(QProcess::MergedChannels);
        EndWithParent(m_launcher);
        m_launcher.start(BusLauncher, {u"--launch-immediately"_s, u"--a11y=1"_s});
        ASSERT_TRUE(m_launcher.waitForStarted(WaitMilliseconds));
        ASSERT_TRUE(
            WaitFor([this] {
                return m_sessionBus->Connection().interface()->isServiceRegistered(AccessibilityBusName).value() ||
                       m_launcher.state() != QProcess::Running;
            }) &&
            m_launcher.state() == QProcess::Running)
            << "at-spi-bus-launcher did not come up: " << m_launcher.readAll().toStdString();

        // The shipped languages beside the program, and the language of this case chosen in the settings.
        const QString shipped = qEnvironmentVariable("CORVANE_TEST_SOURCE_DIR") + u"/lang/"_s;
        ASSERT_TRUE(QDir().mkpath(ProgramDir() + u"Language"_s));
        for (const QString &file : QDir(shipped).entryList({u"*.lng"_s}, QDir::Files))
            ASSERT_TRUE(QFile::copy(shipped + file, ProgramDir() + u"Language/"_s + file));
        WriteFile(UserSettingsFile(), Utf16File(u"[Options]\nLanguage="_s + Language() + u'\n'));

        m_extraEnvironment.insert(u"DISPLAY"_s, m_server->Name());
        m_extraEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        m_extraEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_sessionBus->Address());
        m_extraEnvironment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        m_extraEnvironment.insert(u"QT_ACCESSIBILITY"_s, u"1"_s);
    }

    void TearDown() override
    {
        ProgramFixture::TearDown();
        StopProcess(m_launcher);
        m_sessionBus.reset();
        m_systemBus.reset();
        m_server.reset();
    }

    /// The environment of the processes started beside the program: this test's display, session bus, home and runtime
    /// folder.
    QProcessEnvironment DesktopEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, m_server->Name());
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_sessionBus->Address());
        environment.insert(u"HOME"_s, Home());
        environment.insert(u"XDG_RUNTIME_DIR"_s, Runtime());
        return environment;
    }

    /// The language file of this case.
    QString Language() const { return QString::fromStdString(GetParam()); }

    std::optional<VirtualDisplay> m_server;
    std::unique_ptr<PrivateBus> m_systemBus;
    std::unique_ptr<PrivateBus> m_sessionBus;
    DBusMock *m_logind = nullptr;
    QProcess m_launcher;
};

TEST_P(AccessibilitySystemTest, EveryReachableControlHasANameAndARole)
{
    QProcess &program = Start({}, InstalledProgram());
    ASSERT_TRUE(WaitUntilListening(program)) << program.readAllStandardError().toStdString();

    QElapsedTimer walkTime;
    walkTime.start();
    QProcess walker;
    walker.setProcessEnvironment(DesktopEnvironment());
    walker.setProcessChannelMode(QProcess::MergedChannels);
    EndWithParent(walker);
    walker.start(PythonProgram,
                 {WalkerScript(), u"--pid"_s, QString::number(program.processId()), u"--language"_s,
                  ProgramDir() + u"Language/"_s + Language(), u"--timeout"_s, QString::number(WalkSeconds)});
    const bool ended = walker.waitForFinished(WalkWaitMilliseconds);
    if (!ended)
        StopProcess(walker);
    const QString report = QString::fromUtf8(walker.readAll());
    ASSERT_TRUE(ended) << "the walk did not end in time:\n" << report.toStdString();
    EXPECT_EQ(walker.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(walker.exitCode(), 0) << report.toStdString();
    for (const QString &view : {u"view: main window, quick page,"_s, u"view: main window, quick page with the panel,"_s,
                                u"view: confirmation window,"_s, u"view: about box,"_s})
        EXPECT_TRUE(report.contains(view)) << view.toStdString() << " not walked:\n" << report.toStdString();
    // One view of the condition page for each of the eight kinds.
    EXPECT_EQ(report.count(u"view: main window, condition page, "_s), 8) << report.toStdString();
    std::cout << "walked in " << walkTime.elapsed() << " ms\n" << report.toStdString();

    for (const QString &method :
         {u"PowerOff"_s, u"Reboot"_s, u"Suspend"_s, u"Hibernate"_s, u"LockSession"_s, u"TerminateSession"_s})
        EXPECT_TRUE(m_logind->GetMethodCalls(method).isEmpty()) << method.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    EXPECT_EQ(Terminate(program), 0);
}

// The keyboard alone: Tab through the quick page and the condition page (with one task and with two), xdotool pressing
// and AT-SPI telling where the focus went. Every press lands on a control that shows, and the chain reaches what a
// list needs: the action list, the preset list, "Start", "&More...", "Clear" and, once it shows, the task list.
TEST_P(AccessibilitySystemTest, TabReachesEveryControlThatShowsAndOnlyThose)
{
    QProcess &program = Start({}, InstalledProgram());
    ASSERT_TRUE(WaitUntilListening(program)) << program.readAllStandardError().toStdString();

    QProcess walker;
    walker.setProcessEnvironment(DesktopEnvironment());
    walker.setProcessChannelMode(QProcess::MergedChannels);
    EndWithParent(walker);
    walker.start(PythonProgram, {WalkerScript(u"atspi_tab_walk.py"_s), u"--pid"_s, QString::number(program.processId()),
                                 u"--language"_s, ProgramDir() + u"Language/"_s + Language(), u"--timeout"_s,
                                 QString::number(WalkSeconds)});
    const bool ended = walker.waitForFinished(WalkWaitMilliseconds);
    if (!ended)
        StopProcess(walker);
    const QString report = QString::fromUtf8(walker.readAll());
    ASSERT_TRUE(ended) << "the walk did not end in time:\n" << report.toStdString();
    EXPECT_EQ(walker.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(walker.exitCode(), 0) << report.toStdString();
    for (const QString &view :
         {u"tab: quick page:"_s, u"tab: condition page, one task:"_s, u"tab: condition page, two tasks:"_s})
        EXPECT_TRUE(report.contains(view)) << view.toStdString() << " not walked:\n" << report.toStdString();
    std::cout << report.toStdString();

    EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    EXPECT_EQ(Terminate(program), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, AccessibilitySystemTest, ::testing::Values("english.lng", "russian.lng"),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return info.param.substr(0, info.param.find('.'));
                         });

} // namespace
} // namespace corvane::test
