// The real program driven as a user drives it: on a display of its own (Xvfb) with the pointer and keyboard of
// xdotool, python-dbusmock's logind on a private system bus, and on a private session bus a notification-area
// host (a StatusNotifierWatcher) that records the icons registered with it.

#include "system/program_fixture.h"

#include "helpers/dbus_mock.h"
#include "helpers/virtual_display.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

const QString ProgramCaption = u"Corvane Shutdown"_s;
const QString WatcherService = u"org.kde.StatusNotifierWatcher"_s;
const QString WatcherPath = u"/StatusNotifierWatcher"_s;
const QString MockInterface = u"org.freedesktop.DBus.Mock"_s;
const QString ControlService = u"org.corvane.Shutdown"_s;

// The windows' designed client widths tell the main window from the confirmation window, which share a caption.
constexpr int MainWindowWidth = 481;
constexpr int ConfirmWindowWidth = 466;
constexpr int ConfirmWindowHeight = 265;

// Points on the main window's pages (client pixels): the centre of an action button's left or right half, the
// first Delay field and "Start".
QPoint ActionButtonHalf(int column, int row, bool rightHalf)
{
    constexpr int left = 7, top = 8, width = 230, height = 69, gapX = 7, gapY = 8;
    const int x = left + column * (width + gapX) + (rightHalf ? width * 3 / 4 : width / 4);
    return {x, top + row * (height + gapY) + height / 2};
}
constexpr QPoint DelayField(int row)
{
    return {187 + 6 + 18, 40 + 12 + 12 + row * 34};
}
constexpr QPoint StartButton{324 + 75, 228 + 17};
// The confirmation window's row of three buttons at its bottom: "Right now", "Run in", "Cancel".
constexpr QPoint ConfirmButton(int index)
{
    return {7 + index * (146 + 7) + 73, ConfirmWindowHeight - 7 - 17};
}

class MainWindowSystemTest : public ProgramFixture
{
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        m_xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
        if (!VirtualDisplay::Installed() || m_xdotool.isEmpty())
            GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps.sh installs them)";

        m_server.emplace(u"1024x768x24"_s);
        ASSERT_TRUE(m_server->IsRunning());
        m_display = m_server->Name();

        m_systemBus = std::make_unique<PrivateBus>(PrivateBus::Role::System);
        m_logind = m_systemBus->StartTemplate(u"logind"_s, {{u"CanSuspend"_s, u"no"_s}, {u"CanHibernate"_s, u"no"_s}});
        ASSERT_NE(m_logind, nullptr);
        ASSERT_TRUE(m_logind->ClearCalls());

        // A notification area: the watcher that icons register with, saying that a host shows them.
        m_sessionBus = std::make_unique<PrivateBus>(PrivateBus::Role::Session);
        m_watcher = m_sessionBus->StartMock(WatcherService, WatcherPath, WatcherService);
        ASSERT_NE(m_watcher, nullptr);
        ASSERT_TRUE(m_watcher->AddMethod({}, {u"RegisterStatusNotifierItem"_s, u"s"_s, {}, {}}));
        ASSERT_TRUE(m_watcher->AddMethod({}, {u"RegisterStatusNotifierHost"_s, u"s"_s, {}, {}}));
        m_watcher->Call(MockInterface, u"AddProperties"_s,
                        {WatcherService, QVariantMap{{u"IsStatusNotifierHostRegistered"_s, true},
                                                     {u"ProtocolVersion"_s, 0},
                                                     {u"RegisteredStatusNotifierItems"_s, QStringList()}}});

        m_extraEnvironment.insert(u"DISPLAY"_s, m_display);
        m_extraEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        m_extraEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_sessionBus->Address());
    }

    void TearDown() override
    {
        // An instance the command line started is no child of the test: it is ended by its process number.
        if (m_instance) {
            ::kill(static_cast<pid_t>(*m_instance), SIGTERM);
            WaitFor([this] { return !InstancePid(); });
        }
        ProgramFixture::TearDown();
        m_sessionBus.reset();
        m_systemBus.reset();
        m_server.reset();
    }

    // Runs xdotool on the test's display; its output.
    QString Xdotool(const QStringList &arguments) const
    {
        QProcess xdotool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, m_display);
        xdotool.setProcessEnvironment(environment);
        xdotool.start(m_xdotool, arguments);
        xdotool.waitForFinished(WaitMilliseconds);
        return QString::fromUtf8(xdotool.readAllStandardOutput());
    }

    // The geometry of the program's visible window of the given width, if one is on screen.
    std::optional<QRect> VisibleWindow(int width) const
    {
        const QStringList ids = Xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u'^' + ProgramCaption + u'$'})
                                    .split(u'\n', Qt::SkipEmptyParts);
        for (const QString &id : ids) {
            const QString shell = Xdotool({u"getwindowgeometry"_s, u"--shell"_s, id});
            const auto value = [&shell](const QString &key) {
                const QRegularExpressionMatch match =
                    QRegularExpression(u"(?m)^"_s + key + u"=(-?\\d+)$"_s).match(shell);
                return match.hasMatch() ? match.captured(1).toInt() : -1;
            };
            const QRect geometry(value(u"X"_s), value(u"Y"_s), value(u"WIDTH"_s), value(u"HEIGHT"_s));
            if (geometry.width() == width)
                return geometry;
        }
        return std::nullopt;
    }

    std::optional<QRect> WaitForWindow(int width, int milliseconds = WaitMilliseconds) const
    {
        std::optional<QRect> window;
        if (!WaitFor([&] { return (window = VisibleWindow(width)).has_value(); }, milliseconds)) {
            // What is on the display instead, for the failure's message.
            if (m_program) {
                const bool ended = Ended(*m_program);
                ADD_FAILURE() << "program " << (ended ? "ended with " + std::to_string(m_program->exitCode()) : "runs")
                              << ": " << m_program->readAllStandardError().toStdString();
            }
            for (const QString &id :
                 Xdotool({u"search"_s, u"--name"_s, ProgramCaption}).split(u'\n', Qt::SkipEmptyParts))
                ADD_FAILURE() << "window " << id.toStdString() << ": "
                              << Xdotool({u"getwindowgeometry"_s, u"--shell"_s, id}).simplified().toStdString();
        }
        return window;
    }

    // Whether the program has ended; the process's state follows only while someone waits for it.
    static bool Ended(QProcess &program)
    {
        return program.state() == QProcess::NotRunning || program.waitForFinished(1);
    }

    void MoveTo(const QRect &window, QPoint point) const
    {
        const QPoint global = window.topLeft() + point;
        Xdotool({u"mousemove"_s, QString::number(global.x()), QString::number(global.y())});
    }

    void ClickAt(const QRect &window, QPoint point) const
    {
        MoveTo(window, point);
        Xdotool({u"click"_s, u"1"_s});
    }

    void Type(const QString &keys) const { Xdotool({u"type"_s, u"--delay"_s, u"50"_s, keys}); }

    // The process that holds the program's name on the session bus, if one does.
    std::optional<qint64> InstancePid() const
    {
        const QDBusReply<uint> pid = m_sessionBus->Connection().interface()->servicePid(ControlService);
        return pid.isValid() ? std::optional<qint64>(pid.value()) : std::nullopt;
    }

    // The process's windows that are on screen.
    QStringList VisibleWindowsOf(qint64 pid) const
    {
        return Xdotool({u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)})
            .split(u'\n', Qt::SkipEmptyParts);
    }

    // How many icons the program has registered with the notification area.
    qsizetype TrayRegistrations() const { return m_watcher->GetMethodCalls(u"RegisterStatusNotifierItem"_s).size(); }

    // Opens the condition page with one "Shutdown" task whose delay is 0 seconds, and presses "Start".
    QRect StartZeroDelayTask(QProcess &program)
    {
        std::optional<QRect> main = WaitForWindow(MainWindowWidth);
        EXPECT_TRUE(main) << "the main window did not show";
        if (!main)
            return {};
        MoveTo(*main, ActionButtonHalf(0, 0, false));
        QThread::msleep(PollMilliseconds * 4);
        ClickAt(*main, ActionButtonHalf(0, 0, true));
        for (int row = 0; row < 3; ++row) {
            ClickAt(*main, DelayField(row));
            Type(u"0"_s);
        }
        const qsizetype registrations = TrayRegistrations();
        ClickAt(*main, StartButton);
        EXPECT_TRUE(WaitFor([&] { return !VisibleWindow(MainWindowWidth); })) << "the window stays after Start";
        EXPECT_TRUE(WaitFor([&] { return TrayRegistrations() > registrations; })) << "no icon in the tray";
        EXPECT_EQ(program.state(), QProcess::Running);
        return *main;
    }

    QString MainLog() const { return ReadText(UserLogFolder() + u"shutdown.log"_s); }

    QString m_xdotool;
    QProcess *m_program = nullptr;
    std::optional<VirtualDisplay> m_server;
    QString m_display;
    std::unique_ptr<PrivateBus> m_systemBus;
    std::unique_ptr<PrivateBus> m_sessionBus;
    DBusMock *m_logind = nullptr;
    DBusMock *m_watcher = nullptr;
    // The instance a command line started, ended at the test's end.
    std::optional<qint64> m_instance;
};

TEST_F(MainWindowSystemTest, RightNowOverRestartRebootsWithoutAskingAndEnds)
{
    QProcess &program = Start({});
    m_program = &program;
    const std::optional<QRect> main = WaitForWindow(MainWindowWidth);
    ASSERT_TRUE(main) << "the main window did not show";

    MoveTo(*main, ActionButtonHalf(1, 0, false));
    QThread::msleep(PollMilliseconds * 4);
    ClickAt(*main, ActionButtonHalf(1, 0, false));

    bool asked = false;
    EXPECT_TRUE(WaitFor([&] {
        asked = asked || VisibleWindow(ConfirmWindowWidth).has_value();
        return Ended(program);
    })) << "the program did not end";
    EXPECT_FALSE(asked) << "a confirmation window came up";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(m_logind->GetMethodCalls(u"Reboot"_s), QList<QVariantList>{{true}});
    EXPECT_TRUE(m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty());

    const QString log = MainLog();
    EXPECT_TRUE(log.contains(u"shutdown_manager.SpTBXButton18Click Parameters: Start right now: Action=1"_s))
        << log.toStdString();
    EXPECT_TRUE(log.contains(u"ExecuteAction Parameters: Result=OK"_s));
    EXPECT_TRUE(QFile::exists(UserSettingsFile()));
}

TEST_F(MainWindowSystemTest, ZeroDelayAsksAtOnceAfterStartAndRightNowPowersOff)
{
    QProcess &program = Start({});
    m_program = &program;
    const QRect main = StartZeroDelayTask(program);
    ASSERT_FALSE(main.isNull());
    QElapsedTimer started;
    started.start();

    const std::optional<QRect> confirm = WaitForWindow(ConfirmWindowWidth);
    ASSERT_TRUE(confirm) << "no confirmation window";
    // A delay's moment is known in advance: the list is due when it comes, not at the next 5-second look.
    EXPECT_LE(started.elapsed(), 3500);
    EXPECT_TRUE(m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty()) << "nothing happens before the answer";

    ClickAt(*confirm, ConfirmButton(0));
    EXPECT_TRUE(WaitFor([&] { return Ended(program); })) << "the program did not end";
    EXPECT_EQ(program.exitCode(), 0);
    // "Force if hung" is ticked on a first run.
    EXPECT_EQ(m_logind->GetMethodCalls(u"PowerOff"_s), QList<QVariantList>{{true}});

    const QString settings = ReadText(UserSettingsFile());
    for (const QString &line : {u"[Options]"_s, u"LastCondition=0"_s, u"LastDelay=0"_s, u"LastForce=1"_s,
                                u"AutoStart=0"_s, u"ShowConfirmationWindow=1"_s, u"Language=english.lng"_s})
        EXPECT_TRUE(settings.contains(line)) << line.toStdString() << " in\n" << settings.toStdString();
    const QString log = MainLog();
    for (const QString &line :
         {u"shutdown_manager.ParamsButtonClick Parameters: Action=0"_s,
          u"shutdown_manager.FillCondition Parameters: Caption=Shutdown, Condition=Delay: No"_s,
          u"shutdown_manager.SpTBXButton14Click Parameters: Start"_s, u"StartShutdown Parameters: Total actions=1"_s,
          u"ShutdownTimer Parameters: CondExsact success: Action index=0"_s,
          u"ShutdownConfirmWindow.TntButton2Click Parameters: Run now!"_s, u"ExecuteAction Parameters: Result=OK"_s})
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << " in\n" << log.toStdString();
}

TEST_F(MainWindowSystemTest, CancelBringsTheWindowBackWithItsRows)
{
    QProcess &program = Start({});
    m_program = &program;
    const QRect main = StartZeroDelayTask(program);
    ASSERT_FALSE(main.isNull());
    const std::optional<QRect> confirm = WaitForWindow(ConfirmWindowWidth);
    ASSERT_TRUE(confirm) << "no confirmation window";

    ClickAt(*confirm, ConfirmButton(2));
    const std::optional<QRect> back = WaitForWindow(MainWindowWidth);
    ASSERT_TRUE(back) << "the main window did not come back";
    EXPECT_EQ(program.state(), QProcess::Running);

    // The row is still there: a second start runs one task again.
    ClickAt(*back, StartButton);
    EXPECT_TRUE(WaitFor([&] { return !VisibleWindow(MainWindowWidth); })) << "the window stays after Start";
    EXPECT_EQ(Terminate(program), 0);
    EXPECT_EQ(MainLog().count(u"StartShutdown Parameters: Total actions=1"_s), 2) << MainLog().toStdString();
    EXPECT_TRUE(m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty());
    EXPECT_TRUE(m_logind->GetMethodCalls(u"Reboot"_s).isEmpty());
    EXPECT_TRUE(MainLog().contains(u"ExecuteAction Parameters: Result=Abort"_s));
    EXPECT_TRUE(ReadText(UserSettingsFile()).contains(u"LastDelay=0"_s));
}

TEST_F(MainWindowSystemTest, TerminationDuringTheCountdownSavesLogsAndPerformsNothing)
{
    QProcess &program = Start({});
    m_program = &program;
    const QRect main = StartZeroDelayTask(program);
    ASSERT_FALSE(main.isNull());
    ASSERT_TRUE(WaitForWindow(ConfirmWindowWidth)) << "no confirmation window";

    // The session ends while the question is open: the program goes at once, without waiting for the countdown.
    EXPECT_EQ(Terminate(program, 10000), 0) << program.readAllStandardError().toStdString();
    for (const QString &method :
         {u"PowerOff"_s, u"Reboot"_s, u"Suspend"_s, u"Hibernate"_s, u"LockSession"_s, u"TerminateSession"_s})
        EXPECT_TRUE(m_logind->GetMethodCalls(method).isEmpty()) << method.toStdString();

    const QString settings = ReadText(UserSettingsFile());
    for (const QString &line : {u"[Options]"_s, u"LastCondition=0"_s, u"LastDelay=0"_s, u"LastForce=1"_s})
        EXPECT_TRUE(settings.contains(line)) << line.toStdString() << " in\n" << settings.toStdString();
    // Everything up to the end is on disk, and the open question counts as "Cancel".
    const QString log = MainLog();
    for (const QString &line :
         {u"StartShutdown Parameters: Total actions=1"_s, u"ShowShutdownConfirmWindow"_s,
          u"EndSession Parameters: Signal=SIGTERM"_s, u"ExecuteAction Parameters: Result=Abort"_s})
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << " in\n" << log.toStdString();
    EXPECT_FALSE(log.contains(u"ExecuteAction Parameters: Result=OK"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"timer expired"_s)) << log.toStdString();
}

// A list handed in from the command line waits in the tray, its window not shown; asked for, the window comes up
// with the list's status in its title.
TEST_F(MainWindowSystemTest, AListFromTheCommandLineWaitsInTheTrayUntilTheWindowIsAskedFor)
{
    QProcess &scheduled = Start({u"--poweroff"_s, u"--in"_s, u"1h"_s});
    ASSERT_EQ(ExitCode(scheduled), 0) << scheduled.readAllStandardError().toStdString();
    m_instance = InstancePid();
    ASSERT_TRUE(m_instance.has_value()) << "no instance on the session bus";
    EXPECT_TRUE(WaitFor([&] { return TrayRegistrations() > 0; })) << "no icon in the tray";
    EXPECT_TRUE(VisibleWindowsOf(*m_instance).isEmpty());

    QProcess &show = Start({u"--show"_s});
    ASSERT_EQ(ExitCode(show), 0) << show.readAllStandardError().toStdString();
    QString title;
    EXPECT_TRUE(WaitFor([&] {
        const QStringList windows = VisibleWindowsOf(*m_instance);
        title = windows.isEmpty() ? QString() : Xdotool({u"getwindowname"_s, windows.front()}).trimmed();
        return title.contains(u"Power off in 1 h"_s);
    })) << title.toStdString();
    // The status first and the program's name once, last: the window system does not add it a second time.
    EXPECT_TRUE(title.startsWith(u"Power off in 1 h"_s)) << title.toStdString();
    EXPECT_TRUE(title.endsWith(u" \u2014 "_s + ProgramCaption)) << title.toStdString();
    EXPECT_EQ(title.count(ProgramCaption), 1) << title.toStdString();
    EXPECT_TRUE(m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty());
}

} // namespace
} // namespace corvane::test
