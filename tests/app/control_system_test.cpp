// The command line and the bus interface end to end: the real program on a private session bus, with
// python-dbusmock's logind on a private system bus, so every power call lands in the mock.

#include "helpers/dbus_mock.h"
#include "system/program_fixture.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QXmlStreamReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

// The name serves both to talk to the instance and to tell whether one runs. Each use converts it
// with QString::fromUtf16.
constexpr char16_t ServiceName[] = u"org.corvane.Shutdown";

// Records the Status that each PropertiesChanged of the control object carries.
class StatusRecorder final : public QObject
{
    Q_OBJECT

public:
    // One Status map per matching PropertiesChanged, in the order they arrived. Tests clear the
    // list and count its entries.
    QList<QVariantMap> changes;

public Q_SLOTS:
    // The invalidated list is ignored. Only signals for org.corvane.Shutdown1 whose changed map
    // holds Status are recorded, unwrapped to a plain QVariantMap with qdbus_cast.
    void Changed(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == u"org.corvane.Shutdown1"_s && changed.contains(u"Status"_s))
            changes.append(qdbus_cast<QVariantMap>(changed.value(u"Status"_s)));
    }
};

// Everything one run of the program gave back. Both streams are decoded with
// QString::fromLocal8Bit.
struct Answer
{
    std::optional<int> exitCode;
    QString out;
    QString err;
};

class ControlSystemTest : public ProgramFixture
{
protected:
    // The base fixture runs first. QList<QVariantMap> is registered so condition lists can be sent
    // and the Status conditions cast back. Both private buses must run before logind's mock starts
    // on the system one. The session address goes into the program's environment, so every command
    // and every instance it starts uses this test's private bus.
    void SetUp() override
    {
        ProgramFixture::SetUp();
        qDBusRegisterMetaType<QList<QVariantMap>>();
        ASSERT_TRUE(m_system.IsRunning());
        ASSERT_TRUE(m_session.IsRunning());
        m_logind = m_system.StartTemplate(u"logind"_s);
        ASSERT_NE(m_logind, nullptr);
        m_extraEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_session.Address());
    }

    void TearDown() override
    {
        // An instance the command line started is no child of the test: end it by its bus name's owner.
        if (const std::optional<qint64> pid = InstancePid())
            ::kill(static_cast<pid_t>(*pid), SIGTERM);
        // Waits until the name is released before the base fixture tears the buses down.
        WaitFor([this] { return !InstanceRuns(); });
        ProgramFixture::TearDown();
    }

    // Waits for the run to end through ExitCode and only then reads both streams, so the whole
    // output is captured.
    Answer Command(const QStringList &arguments)
    {
        QProcess &process = Start(arguments);
        Answer answer;
        answer.exitCode = ExitCode(process);
        answer.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        answer.err = QString::fromLocal8Bit(process.readAllStandardError());
        return answer;
    }

    bool InstanceRuns() const
    {
        // Whether an instance runs is judged by who owns the service name on the session bus, not
        // by a child process.
        return m_session.Connection().interface()->isServiceRegistered(QString::fromUtf16(ServiceName));
    }

    std::optional<qint64> InstancePid() const
    {
        // Asks the bus daemon for the process id of the name's owner. An invalid reply, as when
        // nobody owns the name, gives nullopt.
        const QDBusReply<uint> pid = m_session.Connection().interface()->servicePid(QString::fromUtf16(ServiceName));
        return pid.isValid() ? std::optional<qint64>(pid.value()) : std::nullopt;
    }

    // The processes of the program under test on this test's session bus (their environment names it), zombies
    // aside: what a command leaves running.
    QList<qint64> ProgramsOnTheBus() const
    {
        QList<qint64> found;
        // Compared with the target of /proc/<pid>/exe, which is itself a resolved path.
        const QString program = QFileInfo(ProgramUnderTest()).canonicalFilePath();
        // Between the NULs that separate the variables.
        QByteArray variable(1, '\0');
        // The searched text is NUL, the assignment and NUL again, and the environment read below
        // gets a leading NUL. A match must therefore start a variable and end with the full
        // address, so an address that merely begins with this one never matches.
        variable += "DBUS_SESSION_BUS_ADDRESS=" + m_session.Address().toUtf8();
        variable += '\0';
        for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            // Entries that are not numbers, such as "self", are skipped. So are processes whose
            // exe link points elsewhere or cannot be read.
            if (!number || QFileInfo(u"/proc/"_s + entry + u"/exe"_s).symLinkTarget() != program)
                continue;
            QFile environ(u"/proc/"_s + entry + u"/environ"_s);
            QByteArray variables(1, '\0');
            // If environ cannot be read, only the leading NUL remains, and it never contains the
            // searched text.
            if (environ.open(QIODevice::ReadOnly))
                variables += environ.readAll();
            if (variables.contains(variable))
                found.append(pid);
        }
        return found;
    }

    QDBusMessage CallSchedule(const QVariantList &arguments) { return Call(u"Schedule"_s, arguments); }

    // A blocking call on the private session bus to the instance's control object. The returned
    // message is either the reply or the error, so callers check its type.
    QDBusMessage Call(const QString &method, const QVariantList &arguments = {},
                      const QString &interface = u"org.corvane.Shutdown1"_s)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromUtf16(ServiceName), u"/org/corvane/Shutdown"_s,
                                                           interface, method);
        call.setArguments(arguments);
        return m_session.Connection().call(call);
    }

    // The Status property as the bus gives it, its conditions as plain maps; empty when it cannot be read.
    QVariantMap Status()
    {
        // Properties.Get returns the value wrapped in a QDBusVariant, which is unwrapped below.
        const QDBusMessage reply =
            Call(u"Get"_s, {u"org.corvane.Shutdown1"_s, u"Status"_s}, u"org.freedesktop.DBus.Properties"_s);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        QVariantMap status = qdbus_cast<QVariantMap>(reply.arguments().constFirst().value<QDBusVariant>().variant());
        const QVariant conditions = status.value(u"conditions"_s);
        // The conditions arrive as a QDBusArgument holding an array of dicts. Converting them lets
        // tests call value<QList<QVariantMap>>() and count them.
        if (conditions.canConvert<QDBusArgument>())
            status.insert(u"conditions"_s, QVariant::fromValue(qdbus_cast<QList<QVariantMap>>(conditions)));
        return status;
    }

    // The seconds are sent as a uint32; the malformed-call test shows the string "60" being
    // refused. The result is a one-element argument list, so callers take constFirst().
    static QVariantList Delay(std::uint32_t seconds)
    {
        return {QVariant::fromValue(QList<QVariantMap>{{{u"kind"_s, u"delay"_s}, {u"seconds"_s, seconds}}})};
    }

    // Starts an instance hidden in the tray and waits until it answers on the bus.
    bool StartInstance()
    {
        Start({u"/startup"_s});
        // Polls until the service name is owned.
        return WaitFor([this] { return InstanceRuns(); });
    }

    // Ends the instance as the session does, so that its run log reaches the file.
    void EndInstance()
    {
        // The instance may not be a child of the test, so it is reached through the pid of the bus
        // name's owner. Waiting until the name is released lets UserLogs read a complete log.
        if (const std::optional<qint64> pid = InstancePid())
            ::kill(static_cast<pid_t>(*pid), SIGTERM);
        WaitFor([this] { return !InstanceRuns(); });
    }

    // Hosts the logind mock started in SetUp and the upower mocks that some tests start.
    PrivateBus m_system{PrivateBus::Role::System};
    // Carries the program, its instances and the media player mock.
    PrivateBus m_session{PrivateBus::Role::Session};
    // Null until SetUp starts the logind template. The power checks read the calls recorded on it.
    DBusMock *m_logind = nullptr;
};

// Bad usage must exit with status 2, print nothing on stdout and write exactly two lines on
// stderr: the first names the argument, the second points to --help.
TEST_F(ControlSystemTest, BadUsageNamesTheArgumentAndStartsNothing)
{
    const struct
    {
        QStringList arguments;
        QString named;
    } cases[] = {
        {{u"--poweroff"_s, u"--in"_s, u"banana"_s}, u"'banana'"_s},
        {{u"--poweroff"_s, u"--in"_s, u"0s"_s}, u"'0s'"_s},
        {{u"--poweroff"_s, u"--cpu-below"_s, u"150"_s, u"--for"_s, u"5m"_s}, u"'150'"_s},
        {{u"--poweroff"_s, u"--reboot"_s}, u"--reboot"_s},
        {{u"--poweroff"_s, u"--for"_s, u"5m"_s}, u"--for"_s},
        {{u"--poweroff"_s, u"--at"_s, u"25:00"_s}, u"'25:00'"_s},
        {{u"--frobnicate"_s}, u"'--frobnicate'"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Answer answer = Command(c.arguments);
        EXPECT_EQ(answer.exitCode, 2);
        EXPECT_TRUE(answer.out.isEmpty());
        const QStringList lines = answer.err.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << answer.err.toStdString();
        EXPECT_TRUE(lines[0].contains(c.named)) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains(u"--help"_s));
    }
    // After all the bad lines, no instance owns the name.
    EXPECT_FALSE(InstanceRuns());
    EXPECT_FALSE(QDir(Home() + u"Documents"_s).exists()) << "no instance was started";
}

TEST_F(ControlSystemTest, ScheduleStartsAnInstanceThenStatusReplaceAndCancelTalkToIt)
{
    const Answer none = Command({u"--status"_s});
    // Exit status 3 means nothing is scheduled, apart from 0 for success and 2 for bad usage.
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_EQ(none.out, u"Nothing is scheduled.\n"_s);
    EXPECT_EQ(Command({u"--status"_s, u"--json"_s}).out, u"{\"running\": false}\n"_s);

    // No instance runs yet, so this command starts one and hands it the list; the instance then
    // owns the name.
    const Answer scheduled = Command({u"--poweroff"_s, u"--in"_s, u"30m"_s});
    ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err.toStdString();
    EXPECT_TRUE(scheduled.out.startsWith(u"Power off in 30 min (at "_s)) << scheduled.out.toStdString();
    ASSERT_TRUE(InstanceRuns());

    const Answer status = Command({u"--status"_s});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_TRUE(status.out.startsWith(u"Power off in 30 min"_s)) << status.out.toStdString();

    const Answer json = Command({u"--status"_s, u"--json"_s});
    EXPECT_EQ(json.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // QJsonObject::keys() comes back sorted, as the keys of a QVariantMap do, so whole key lists
    // can be compared directly.
    EXPECT_EQ(object.keys(), (QStringList{u"action"_s, u"asking"_s, u"conditions"_s, u"confirm"_s, u"due_in_seconds"_s,
                                          u"force"_s, u"mode"_s, u"running"_s}))
        << json.out.toStdString();
    // The same keys as the bus's Status, but its line for people.
    QStringList busKeys = Status().keys();
    busKeys.removeOne(u"text"_s);
    EXPECT_EQ(object.keys(), busKeys);
    EXPECT_FALSE(object.value(u"asking"_s).toBool());
    EXPECT_EQ(object.value(u"action"_s).toString(), u"poweroff"_s);
    EXPECT_EQ(object.value(u"mode"_s).toString(), u"and"_s);
    // 30 minutes is 1800 s. The bound of 1700 leaves room for the time the commands took since
    // scheduling.
    EXPECT_GT(object.value(u"due_in_seconds"_s).toInt(), 1700);
    const QJsonObject delay = object.value(u"conditions"_s).toArray().first().toObject();
    EXPECT_EQ(delay.value(u"kind"_s).toString(), u"delay"_s);
    EXPECT_EQ(delay.value(u"seconds"_s).toInt(), 1800);
    EXPECT_FALSE(delay.value(u"met"_s).toBool());

    // Goes to the running instance and replaces its list. --any shows up as mode "or".
    const Answer replaced =
        Command({u"--reboot"_s, u"--idle"_s, u"10m"_s, u"--at"_s, u"23:00"_s, u"--any"_s, u"--force"_s});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_TRUE(replaced.out.startsWith(u"Restart when idle for 10 min or at 23:00."_s)) << replaced.out.toStdString();
    EXPECT_TRUE(replaced.out.contains(u"replaced"_s));
    const QJsonObject after = QJsonDocument::fromJson(Command({u"--status"_s, u"--json"_s}).out.toUtf8()).object();
    EXPECT_EQ(after.value(u"action"_s).toString(), u"reboot"_s);
    EXPECT_EQ(after.value(u"mode"_s).toString(), u"or"_s);
    EXPECT_TRUE(after.value(u"force"_s).toBool());
    // Idle time cannot be known in advance: the key is left out, as the bus leaves it out.
    EXPECT_FALSE(after.contains(u"due_in_seconds"_s)) << "idle time cannot be known in advance";
    EXPECT_FALSE(Status().contains(u"due_in_seconds"_s));
    EXPECT_EQ(after.value(u"conditions"_s).toArray().size(), 2);

    // Both cancels exit with 0. Only the first finds a list; the second reports that nothing was
    // waiting, and status then exits with 3.
    const Answer cancelled = Command({u"--cancel"_s});
    EXPECT_EQ(cancelled.exitCode, 0);
    EXPECT_EQ(cancelled.out, u"Cancelled the waiting list.\n"_s);
    EXPECT_EQ(Command({u"--status"_s}).exitCode, 3);
    const Answer again = Command({u"--cancel"_s});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, u"Nothing was waiting.\n"_s);
    EXPECT_TRUE(InstanceRuns()) << "cancelling keeps the instance";
    // The logind mock recorded no power call, so neither the cancelled list nor the replaced one
    // acted.
    EXPECT_TRUE(m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty());
    EXPECT_TRUE(m_logind->GetMethodCalls(u"Reboot"_s).isEmpty());

    // The run log reaches its file for certain once the instance has ended.
    const std::optional<qint64> pid = InstancePid();
    ASSERT_TRUE(pid.has_value());
    ::kill(static_cast<pid_t>(*pid), SIGTERM);
    ASSERT_TRUE(WaitFor([this] { return !InstanceRuns(); }));
    // Read only after the instance has ended. The log must hold the replacing request and the
    // caller's pid.
    const QString log = UserLogs();
    EXPECT_TRUE(log.contains(u"Schedule (replacing the waiting list): Restart"_s)) << "requests are logged";
    EXPECT_TRUE(log.contains(u"caller pid="_s));
}

TEST_F(ControlSystemTest, ARefusedRequestSaysWhyAndSchedulesNothing)
{
    // Replaces logind's CanHibernate on the mock with one that answers 'no'.
    ASSERT_TRUE(m_logind->AddMethod({}, {u"CanHibernate"_s, {}, u"s"_s, u"ret = 'no'"_s}));
    const Answer refused = Command({u"--hibernate"_s, u"--in"_s, u"10m"_s});
    // Exit status 1 marks a refused request, apart from 2 for bad usage.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains(u"Hibernate is not available"_s)) << refused.err.toStdString();
    EXPECT_FALSE(InstanceRuns()) << "the instance started for the request is gone with it";
    // No process of the program stays on this bus, not even one that gave up the name but kept
    // running.
    EXPECT_EQ(ProgramsOnTheBus(), QList<qint64>());
    EXPECT_EQ(Command({u"--status"_s}).exitCode, 3);
}

TEST_F(ControlSystemTest, AListWithoutConfirmationReachesPowerOff)
{
    StatusRecorder recorder;
    // An empty service catches the signal from any sender. The instance only starts with the
    // command below, so its bus name is not yet known.
    ASSERT_TRUE(m_session.Connection().connect(QString(), u"/org/corvane/Shutdown"_s,
                                               u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s, &recorder,
                                               SLOT(Changed(QString, QVariantMap, QStringList))));
    // A 3-second delay with --no-confirm, so no window asks and PowerOff follows the delay.
    const Answer scheduled = Command({u"--poweroff"_s, u"--in"_s, u"3s"_s, u"--no-confirm"_s});
    ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err.toStdString();
    EXPECT_TRUE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }));
    // Exactly one PowerOff reached the mock.
    EXPECT_EQ(m_logind->GetMethodCalls(u"PowerOff"_s).size(), 1);
    // Started, the delay met, performed and stopped: changes of state, not the ticks in between.
    QCoreApplication::processEvents();
    WaitFor([&recorder] {
        QCoreApplication::processEvents();
        return recorder.changes.size() >= 3;
    });
    ASSERT_GE(recorder.changes.size(), 3);
    // Between three and five changes are allowed for start, met, performed and stopped.
    EXPECT_LE(recorder.changes.size(), 5);
    EXPECT_TRUE(recorder.changes.first().value(u"running"_s).toBool());
    EXPECT_FALSE(recorder.changes.last().value(u"running"_s).toBool());
    // The stop after the action is one change, told once.
    EXPECT_EQ(std::count_if(recorder.changes.cbegin(), recorder.changes.cend(),
                            [](const QVariantMap &status) { return !status.value(u"running"_s).toBool(); }),
              1);
    // No two changes in a row carry the same status.
    for (qsizetype i = 1; i < recorder.changes.size(); ++i)
        EXPECT_NE(recorder.changes.at(i), recorder.changes.at(i - 1)) << "the same status twice at " << i;
    EXPECT_TRUE(WaitFor([this] { return !InstanceRuns(); })) << "with autostart off the program ends after acting";
}

// UPower's display device on the mock: a battery (type 2), discharging (state 2) or charging (1), at percent.
void SetBattery(DBusMock &upower, std::uint32_t state, double percent)
{
    // Sets the display device to type 2 with the given state and percent. The remaining values are
    // kept fixed.
    upower.Call(u"org.freedesktop.DBus.Mock"_s, u"SetupDisplayDevice"_s,
                {std::uint32_t(2), state, percent, 50.0, 100.0, 10.0, qint64(3600), qint64(0), true, u"battery"_s,
                 std::uint32_t(1)});
}

TEST_F(ControlSystemTest, ALowBatteryReachesPowerOffWhenItFallsAndNotBefore)
{
    DBusMock *upower = m_system.StartTemplate(u"upower"_s);
    ASSERT_NE(upower, nullptr);
    // 50 % and discharging, well above the 10 % limit.
    SetBattery(*upower, 2, 50.0);
    const Answer scheduled = Command({u"--poweroff"_s, u"--battery-below"_s, u"10"_s, u"--no-confirm"_s});
    ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err.toStdString();
    const Answer status = Command({u"--status"_s});
    EXPECT_TRUE(status.out.contains(u"Power off when the battery is at 10 % or below."_s)) << status.out.toStdString();
    const QString json = Command({u"--status"_s, u"--json"_s}).out;
    // The JSON status carries both the limit and the current reading of the battery.
    EXPECT_TRUE(
        json.contains(u"\"kind\": \"battery\", \"percent\": 10, \"battery_percent\": 50, \"on_battery\": true"_s))
        << json.toStdString();
    // 5 % while charging must not power off within the wait.
    SetBattery(*upower, 1, 5.0);
    EXPECT_FALSE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }, 2000)) << "charging";
    // 9 % while discharging is below the limit and must lead to PowerOff.
    SetBattery(*upower, 2, 9.0);
    EXPECT_TRUE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }));
}

TEST_F(ControlSystemTest, StoppedPlaybackReachesPowerOffAfterItsPeriod)
{
    // A media player mock on the session bus. The suffix of its name, "film", is how the status
    // names the player.
    DBusMock *player = m_session.StartMock(u"org.mpris.MediaPlayer2.film"_s, u"/org/mpris/MediaPlayer2"_s,
                                           u"org.mpris.MediaPlayer2"_s);
    ASSERT_NE(player, nullptr);
    const QString playerInterface = u"org.mpris.MediaPlayer2.Player"_s;
    // The player starts out Playing, which keeps the playback condition unmet.
    player->Call(u"org.freedesktop.DBus.Mock"_s, u"AddProperty"_s,
                 {playerInterface, u"PlaybackStatus"_s, QVariant::fromValue(QDBusVariant(u"Playing"_s))});
    const Answer scheduled = Command({u"--poweroff"_s, u"--after-playback"_s, u"2s"_s, u"--no-confirm"_s});
    ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err.toStdString();
    // The period is 2 s, so no PowerOff during the 4000 wait shows that playing holds it off.
    EXPECT_FALSE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }, 4000))
        << "the film plays";
    const QString json = Command({u"--status"_s, u"--json"_s}).out;
    EXPECT_TRUE(json.contains(u"\"playing\": [\"film\"]"_s)) << json.toStdString();
    // Switching to Stopped starts the 2-second period, after which PowerOff must come.
    player->Call(u"org.freedesktop.DBus.Mock"_s, u"UpdateProperties"_s,
                 {playerInterface, QVariantMap{{u"PlaybackStatus"_s, u"Stopped"_s}}});
    EXPECT_TRUE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }));
}

TEST_F(ControlSystemTest, QuietNetworkTrafficReachesPowerOff)
{
    // This machine's own counters, against a limit no test machine's traffic comes near.
    const Answer scheduled =
        Command({u"--poweroff"_s, u"--net-below"_s, u"99999"_s, u"--for"_s, u"2s"_s, u"--no-confirm"_s});
    ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err.toStdString();
    EXPECT_TRUE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }));
}

TEST_F(ControlSystemTest, AnAndListOfALowBatteryAndADelayWaitsForTheDelay)
{
    DBusMock *upower = m_system.StartTemplate(u"upower"_s);
    ASSERT_NE(upower, nullptr);
    // At 5 % the battery condition is met from the start, but in and-mode the 4-second delay must
    // pass too.
    SetBattery(*upower, 2, 5.0);
    const Answer scheduled =
        Command({u"--poweroff"_s, u"--battery-below"_s, u"10"_s, u"--in"_s, u"4s"_s, u"--no-confirm"_s});
    ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err.toStdString();
    // This wait ends before the 4-second delay does, so no PowerOff may appear yet.
    EXPECT_FALSE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }, 2000))
        << "the battery is low but the delay has not passed";
    EXPECT_TRUE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }));
}

TEST_F(ControlSystemTest, ABatteryConditionWithoutTheBatteryServiceIsBadUsageAndLeavesNoInstance)
{
    // No upower mock is started here, so for both actions a battery condition is bad usage with
    // exit status 2.
    for (const QString &action : {u"--poweroff"_s, u"--hibernate"_s}) {
        SCOPED_TRACE(action.toStdString());
        const Answer refused = Command({action, u"--battery-below"_s, u"10"_s});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.err.contains(u"no battery information"_s)) << refused.err.toStdString();
        EXPECT_FALSE(InstanceRuns()) << "the instance started for the request is gone with it";
        EXPECT_EQ(ProgramsOnTheBus(), QList<qint64>());
        EXPECT_EQ(Command({u"--status"_s}).exitCode, 3) << "nothing was scheduled";
    }

    // An instance that was running before is left running, and what waits in it keeps waiting.
    ASSERT_EQ(Command({u"--poweroff"_s, u"--in"_s, u"1h"_s}).exitCode, 0);
    const std::optional<qint64> pid = InstancePid();
    ASSERT_TRUE(pid);
    // Only the instance from the line above runs on this bus.
    EXPECT_EQ(ProgramsOnTheBus(), QList<qint64>{*pid});
    EXPECT_EQ(Command({u"--hibernate"_s, u"--battery-below"_s, u"10"_s}).exitCode, 2);
    // The same process still owns the name after the refused request.
    EXPECT_EQ(InstancePid(), pid);
    EXPECT_EQ(Command({u"--status"_s}).exitCode, 0);
}

TEST_F(ControlSystemTest, MalformedCallsGetAnErrorNamingTheArgumentAndChangeNothing)
{
    // The instance is started directly and its QProcess kept, so its state can be checked at the
    // end.
    QProcess &instance = Start({u"/startup"_s});
    ASSERT_TRUE(WaitFor([this] { return InstanceRuns(); }));
    // Takes a QVariant so that seconds can be sent with a wrong value or a wrong type.
    const auto delay = [](const QVariant &seconds) {
        return QVariant::fromValue(QList<QVariantMap>{{{u"kind"_s, u"delay"_s}, {u"seconds"_s, seconds}}});
    };
    const struct
    {
        QVariantList arguments;
        QString error;
        QString named;
    } cases[] = {
        {{u"explode"_s, delay(60u), false, false, true}, u"org.freedesktop.DBus.Error.InvalidArgs"_s, u"action"_s},
        {{u"poweroff"_s, delay(0u), false, false, true},
         u"org.freedesktop.DBus.Error.InvalidArgs"_s,
         u"conditions[0].seconds"_s},
        {{u"poweroff"_s, delay(u"60"_s), false, false, true},
         u"org.freedesktop.DBus.Error.InvalidArgs"_s,
         u"conditions[0].seconds"_s},
        {{u"poweroff"_s,
          QVariant::fromValue(QList<QVariantMap>{{{u"kind"_s, u"cpu"_s}, {u"percent"_s, 150u}, {u"seconds"_s, 60u}}}),
          false, false, true},
         u"org.freedesktop.DBus.Error.InvalidArgs"_s,
         u"conditions[0].percent"_s},
        {{u"poweroff"_s,
          QVariant::fromValue(
              QList<QVariantMap>{{{u"kind"_s, u"programs"_s}, {u"names"_s, QStringList{u"/bin/sh"_s}}}}),
          false, false, true},
         u"org.freedesktop.DBus.Error.InvalidArgs"_s,
         u"conditions[0].names"_s},
        {{u"poweroff"_s, QVariant::fromValue(QList<QVariantMap>{{{u"kind"_s, u"time"_s}, {u"at"_s, u"25:00"_s}}}),
          false, false, true},
         u"org.freedesktop.DBus.Error.InvalidArgs"_s,
         u"conditions[0].at"_s},
        {{u"poweroff"_s, QVariant::fromValue(QList<QVariantMap>{{{u"kind"_s, u"battery"_s}, {u"percent"_s, 100u}}}),
          false, false, true},
         u"org.freedesktop.DBus.Error.InvalidArgs"_s,
         u"conditions[0].percent"_s},
        {{u"poweroff"_s,
          QVariant::fromValue(
              QList<QVariantMap>{{{u"kind"_s, u"playback"_s}, {u"seconds"_s, 60u}, {u"percent"_s, 5u}}}),
          false, false, true},
         u"org.freedesktop.DBus.Error.InvalidArgs"_s,
         u"conditions[0].percent is not a key of a playback condition"_s},
        {{u"poweroff"_s, QVariant::fromValue(QList<QVariantMap>{{{u"kind"_s, u"banana"_s}}}), false, false, true},
         u"org.freedesktop.DBus.Error.InvalidArgs"_s,
         u"conditions[0].kind"_s},
        // The wrong signature never reaches the program's code.
        {{u"poweroff"_s, 60u}, u"org.freedesktop.DBus.Error.UnknownMethod"_s, u"Schedule"_s},
    };
    // Each call must come back as an error with the expected name, and its message must name the
    // offending place, such as conditions[0].seconds.
    for (const auto &c : cases) {
        const QDBusMessage reply = CallSchedule(c.arguments);
        SCOPED_TRACE(reply.errorMessage().toStdString());
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), c.error);
        EXPECT_TRUE(reply.errorMessage().contains(c.named));
    }
    // Still running after every malformed call, and with nothing scheduled.
    EXPECT_EQ(instance.state(), QProcess::Running);
    EXPECT_EQ(Command({u"--status"_s}).exitCode, 3) << "nothing was scheduled";
}

// While the confirmation window asks, the bus is answered from the scheduler's own state: Status says it asks,
// Schedule is Busy, and Cancel answers the window as its Cancel button would.
TEST_F(ControlSystemTest, WhileTheConfirmationWindowAsksStatusSaysSoAndCancelAnswersIt)
{
    ASSERT_TRUE(StartInstance());
    // A 1-second delay with confirm on, so the window asks as soon as the delay is met.
    const QDBusMessage scheduled = CallSchedule({u"poweroff"_s, Delay(1).constFirst(), false, false, true});
    ASSERT_EQ(scheduled.type(), QDBusMessage::ReplyMessage) << scheduled.errorMessage().toStdString();
    // Checked right after scheduling, before the delay can have passed.
    EXPECT_FALSE(Status().value(u"asking"_s).toBool()) << "nothing is asked before the delay is over";

    // Polls until the window asks.
    ASSERT_TRUE(WaitFor([this] { return Status().value(u"asking"_s).toBool(); })) << "the window never asked";
    const QVariantMap status = Status();
    EXPECT_TRUE(status.value(u"running"_s).toBool());
    EXPECT_EQ(status.value(u"action"_s).toString(), u"poweroff"_s);
    const auto conditions = status.value(u"conditions"_s).value<QList<QVariantMap>>();
    ASSERT_EQ(conditions.size(), 1);
    // The single delay is reported as met while the window asks.
    EXPECT_TRUE(conditions.first().value(u"met"_s).toBool());

    // While asking, a new Schedule is refused with Busy.
    const QDBusMessage busy = CallSchedule({u"reboot"_s, Delay(600).constFirst(), false, false, true});
    EXPECT_EQ(busy.errorName(), u"org.corvane.Shutdown1.Error.Busy"_s);
    EXPECT_TRUE(Status().value(u"asking"_s).toBool()) << "a refused Schedule changes nothing";

    const QDBusMessage cancelled = Call(u"Cancel"_s);
    ASSERT_EQ(cancelled.type(), QDBusMessage::ReplyMessage) << cancelled.errorMessage().toStdString();
    // Cancel returns true when it has answered the window.
    EXPECT_EQ(cancelled.arguments(), QVariantList{true});
    EXPECT_TRUE(WaitFor([this] { return !Status().value(u"running"_s).toBool(); }));
    // Once nothing runs, the asking key is missing rather than false.
    EXPECT_FALSE(Status().contains(u"asking"_s));
    // The pause gives a late PowerOff time to show up before the check.
    QThread::msleep(300);
    EXPECT_TRUE(m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty());

    EndInstance();
    const QString log = UserLogs();
    // Each of these lines must be in the log of the ended instance.
    for (const QString &line :
         {u"Cancel: answers the confirmation window"_s, u"ExecuteAction Parameters: Result=Abort"_s,
          u"Schedule refused: The confirmation window is open"_s})
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << " in\n" << log.toStdString();
    // No action was carried out with an OK result.
    EXPECT_FALSE(log.contains(u"Result=OK"_s));
}

// A request to act now runs without conditions: nothing is invented for it, and it is asked about like any list.
TEST_F(ControlSystemTest, ARequestToActNowShowsNoConditionAndIsAskedAbout)
{
    ASSERT_TRUE(StartInstance());
    const QDBusMessage scheduled =
        CallSchedule({u"reboot"_s, QVariant::fromValue(QList<QVariantMap>{}), false, false, true});
    ASSERT_EQ(scheduled.type(), QDBusMessage::ReplyMessage) << scheduled.errorMessage().toStdString();
    // The reply's first argument is the description of the request.
    EXPECT_EQ(scheduled.arguments().value(0).toString(), u"Restart now."_s);

    const QVariantMap status = Status();
    EXPECT_TRUE(status.value(u"running"_s).toBool());
    EXPECT_TRUE(status.value(u"asking"_s).toBool());
    EXPECT_EQ(status.value(u"action"_s).toString(), u"reboot"_s);
    EXPECT_TRUE(status.value(u"conditions"_s).value<QList<QVariantMap>>().isEmpty());
    // With no condition, no due time can be given.
    EXPECT_FALSE(status.contains(u"due_in_seconds"_s));
    const Answer json = Command({u"--status"_s, u"--json"_s});
    EXPECT_TRUE(json.out.contains(u"\"conditions\": []"_s)) << json.out.toStdString();
    // No delay was made up for a request to act now.
    EXPECT_FALSE(json.out.contains(u"delay"_s)) << json.out.toStdString();

    EXPECT_EQ(Call(u"Cancel"_s).arguments(), QVariantList{true});
    EXPECT_TRUE(WaitFor([this] { return !Status().value(u"running"_s).toBool(); }));
    // The cancel came before the reboot was confirmed, so Reboot never reached the mock.
    EXPECT_TRUE(m_logind->GetMethodCalls(u"Reboot"_s).isEmpty());
}

// A Schedule that replaces a waiting list is one change, told by one PropertiesChanged.
TEST_F(ControlSystemTest, ReplacingAWaitingListIsOneChange)
{
    ASSERT_TRUE(StartInstance());
    StatusRecorder recorder;
    ASSERT_TRUE(m_session.Connection().connect(QString(), u"/org/corvane/Shutdown"_s,
                                               u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s, &recorder,
                                               SLOT(Changed(QString, QVariantMap, QStringList))));
    // Clears the recorder, makes the request, and then pumps events for the whole 700 wait,
    // because the predicate never returns true; it returns whatever arrived in that time.
    const auto changesAfter = [&recorder](const std::function<void()> &request) {
        recorder.changes.clear();
        request();
        // Whatever follows a request arrives well within this.
        WaitFor(
            [] {
                QCoreApplication::processEvents();
                return false;
            },
            700);
        return recorder.changes;
    };
    // The first Schedule on an idle instance is one change.
    EXPECT_EQ(changesAfter([&] {
                  CallSchedule({u"poweroff"_s, Delay(1800).constFirst(), false, false, true});
              }).size(),
              1);
    const QList<QVariantMap> replaced = changesAfter([&] {
        CallSchedule({u"reboot"_s, Delay(900).constFirst(), false, false, true});
    });
    // Replacing the list is one change, and it already carries the new action.
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced.first().value(u"action"_s).toString(), u"reboot"_s);
    EXPECT_EQ(changesAfter([&] { Call(u"Cancel"_s); }).size(), 1);
    // A Cancel with nothing waiting sends no signal at all.
    EXPECT_TRUE(changesAfter([&] { Call(u"Cancel"_s); }).isEmpty()) << "nothing changed";
}

// What the running program introspects is the interface description file, argument names and annotations included;
// the description's method lines in docs/dbus-interface.md are made from it too.
QStringList InterfaceOutline(const QString &xml)
{
    // Turns only the org.corvane.Shutdown1 interface into one line per start element: the element
    // name followed by its sorted attributes. Text, comments and end tags leave no line, and
    // elements keep their order.
    QStringList outline;
    QXmlStreamReader reader(xml);
    bool inside = false;
    while (!reader.atEnd()) {
        reader.readNext();
        // Every interface start sets or clears inside by its name, so the wanted interface element
        // gets a line of its own.
        if (reader.isStartElement() && reader.name() == u"interface"_s)
            inside = reader.attributes().value(u"name"_s) == u"org.corvane.Shutdown1"_s;
        if (!inside)
            continue;
        // The end of the interface stops the collecting.
        if (reader.isEndElement() && reader.name() == u"interface"_s)
            inside = false;
        if (!reader.isStartElement())
            continue;
        QStringList attributes;
        for (const QXmlStreamAttribute &attribute : reader.attributes())
            attributes << attribute.name().toString() + u'=' + attribute.value().toString();
        // Sorting makes the attribute order in the XML irrelevant.
        attributes.sort();
        outline << reader.name().toString() + u' ' + attributes.join(u' ');
    }
    return outline;
}

TEST_F(ControlSystemTest, LiveIntrospectionIsTheInterfaceDescription)
{
    // The source tree is found through CORVANE_TEST_SOURCE_DIR.
    QFile file(qEnvironmentVariable("CORVANE_TEST_SOURCE_DIR") + u"/packaging/org.corvane.Shutdown1.xml"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList described = InterfaceOutline(QString::fromUtf8(file.readAll()));
    // If the file or interface name were wrong, both outlines would be empty and equal, so an
    // empty outline fails here.
    ASSERT_FALSE(described.isEmpty());

    ASSERT_TRUE(StartInstance());
    const QDBusMessage reply = Call(u"Introspect"_s, {}, u"org.freedesktop.DBus.Introspectable"_s);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The same outline, built from what the running instance introspects.
    const QStringList live = InterfaceOutline(reply.arguments().value(0).toString());
    EXPECT_EQ(live, described);
    // Each of these argument names appears on exactly one line.
    for (const QString &named : {u"name=description"_s, u"name=replaced"_s, u"name=was_waiting"_s})
        EXPECT_EQ(live.filter(named).size(), 1) << named.toStdString();
}

TEST(DBusInterfaceDocument, NamesEveryMethodAndArgumentAsTheDescriptionDoes)
{
    const QString source = qEnvironmentVariable("CORVANE_TEST_SOURCE_DIR");
    QFile description(source + u"/packaging/org.corvane.Shutdown1.xml"_s);
    QFile document(source + u"/docs/dbus-interface.md"_s);
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(document.readAll());

    // Each method as the document heads it: "Name(type name, ...) → (type name, ...)".
    QXmlStreamReader reader(&description);
    QString method;
    QStringList in;
    QStringList out;
    QStringList headings;
    // Builds "### `Name(type name, ...)`" and adds " → (type name, ...)" only when there are out
    // arguments. It clears method afterwards, so an arg outside a method is ignored.
    const auto finish = [&] {
        if (method.isEmpty())
            return;
        QString heading = method + u'(' + in.join(u", "_s) + u')';
        if (!out.isEmpty())
            heading += u" \u2192 ("_s + out.join(u", "_s) + u')';
        headings << u"### `"_s + heading + u'`';
        method.clear();
    };
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"method"_s) {
            // A new method resets both argument lists.
            method = reader.attributes().value(u"name"_s).toString();
            in.clear();
            out.clear();
        } else if (reader.isStartElement() && reader.name() == u"arg"_s && !method.isEmpty()) {
            // An arg without direction="out" counts as an in argument.
            const QXmlStreamAttributes arg = reader.attributes();
            (arg.value(u"direction"_s) == u"out"_s ? out : in)
                << arg.value(u"type"_s).toString() + u' ' + arg.value(u"name"_s).toString();
        } else if (reader.isEndElement() && reader.name() == u"method"_s) {
            finish();
        } else if (reader.isStartElement() && reader.name() == u"property"_s) {
            // A property gives "### `Name` (`type`, read-only)".
            headings << u"### `"_s + reader.attributes().value(u"name"_s).toString() + u"` (`"_s +
                            reader.attributes().value(u"type"_s).toString() + u"`, read-only)"_s;
        }
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // Four headings in all, methods and properties together.
    ASSERT_EQ(headings.size(), 4);
    for (const QString &heading : headings)
        EXPECT_TRUE(text.contains(heading)) << heading.toStdString();
    // The description's comments name every kind and error the document does.
    const QString xml = QString::fromUtf8((description.seek(0), description.readAll()));
    // Each condition kind must appear in the description as "kind": "<word>".
    for (const QString &word :
         {u"delay"_s, u"time"_s, u"idle"_s, u"cpu"_s, u"programs"_s, u"network"_s, u"playback"_s, u"battery"_s})
        EXPECT_TRUE(xml.contains(u"\"kind\": \""_s + word + u'"')) << word.toStdString();
    // Each error name must appear both in the description and in the document.
    for (const QString &error :
         {u"Error.InvalidArgs"_s, u"Error.NotAvailable"_s, u"Error.ConditionUnavailable"_s, u"Error.Busy"_s}) {
        EXPECT_TRUE(xml.contains(error)) << error.toStdString();
        EXPECT_TRUE(text.contains(error)) << error.toStdString();
    }
}

} // namespace
} // namespace corvane::test

#include "control_system_test.moc"
