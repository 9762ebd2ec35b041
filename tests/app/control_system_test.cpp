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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

constexpr char16_t ServiceName[] = u"org.corvane.Shutdown";

// Records the Status that each PropertiesChanged of the control object carries.
class StatusRecorder final : public QObject
{
    Q_OBJECT

public:
    QList<QVariantMap> changes;

public Q_SLOTS:
    void Changed(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == u"org.corvane.Shutdown1"_s && changed.contains(u"Status"_s))
            changes.append(qdbus_cast<QVariantMap>(changed.value(u"Status"_s)));
    }
};

struct Answer
{
    std::optional<int> exitCode;
    QString out;
    QString err;
};

class ControlSystemTest : public ProgramFixture
{
protected:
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
        WaitFor([this] { return !InstanceRuns(); });
        ProgramFixture::TearDown();
    }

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
        return m_session.Connection().interface()->isServiceRegistered(QString::fromUtf16(ServiceName));
    }

    std::optional<qint64> InstancePid() const
    {
        const QDBusReply<uint> pid = m_session.Connection().interface()->servicePid(QString::fromUtf16(ServiceName));
        return pid.isValid() ? std::optional<qint64>(pid.value()) : std::nullopt;
    }

    QDBusMessage CallSchedule(const QVariantList &arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromUtf16(ServiceName), u"/org/corvane/Shutdown"_s,
                                                           u"org.corvane.Shutdown1"_s, u"Schedule"_s);
        call.setArguments(arguments);
        return m_session.Connection().call(call);
    }

    PrivateBus m_system{PrivateBus::Role::System};
    PrivateBus m_session{PrivateBus::Role::Session};
    DBusMock *m_logind = nullptr;
};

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
    EXPECT_FALSE(InstanceRuns());
    EXPECT_FALSE(QDir(Home() + u"Documents"_s).exists()) << "no instance was started";
}

TEST_F(ControlSystemTest, ScheduleStartsAnInstanceThenStatusReplaceAndCancelTalkToIt)
{
    const Answer none = Command({u"--status"_s});
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_EQ(none.out, u"Nothing is scheduled.\n"_s);
    EXPECT_EQ(Command({u"--status"_s, u"--json"_s}).out, u"{\"running\": false}\n"_s);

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
    EXPECT_EQ(object.keys(), (QStringList{u"action"_s, u"conditions"_s, u"confirm"_s, u"due_in_seconds"_s, u"force"_s,
                                          u"mode"_s, u"running"_s}))
        << json.out.toStdString();
    EXPECT_EQ(object.value(u"action"_s).toString(), u"poweroff"_s);
    EXPECT_EQ(object.value(u"mode"_s).toString(), u"and"_s);
    EXPECT_GT(object.value(u"due_in_seconds"_s).toInt(), 1700);
    const QJsonObject delay = object.value(u"conditions"_s).toArray().first().toObject();
    EXPECT_EQ(delay.value(u"kind"_s).toString(), u"delay"_s);
    EXPECT_EQ(delay.value(u"seconds"_s).toInt(), 1800);
    EXPECT_FALSE(delay.value(u"met"_s).toBool());

    const Answer replaced =
        Command({u"--reboot"_s, u"--idle"_s, u"10m"_s, u"--at"_s, u"23:00"_s, u"--any"_s, u"--force"_s});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_TRUE(replaced.out.startsWith(u"Restart when idle for 10 min or at 23:00."_s)) << replaced.out.toStdString();
    EXPECT_TRUE(replaced.out.contains(u"replaced"_s));
    const QJsonObject after = QJsonDocument::fromJson(Command({u"--status"_s, u"--json"_s}).out.toUtf8()).object();
    EXPECT_EQ(after.value(u"action"_s).toString(), u"reboot"_s);
    EXPECT_EQ(after.value(u"mode"_s).toString(), u"or"_s);
    EXPECT_TRUE(after.value(u"force"_s).toBool());
    EXPECT_TRUE(after.value(u"due_in_seconds"_s).isNull()) << "idle time cannot be known in advance";
    EXPECT_EQ(after.value(u"conditions"_s).toArray().size(), 2);

    const Answer cancelled = Command({u"--cancel"_s});
    EXPECT_EQ(cancelled.exitCode, 0);
    EXPECT_EQ(cancelled.out, u"Cancelled the waiting list.\n"_s);
    EXPECT_EQ(Command({u"--status"_s}).exitCode, 3);
    const Answer again = Command({u"--cancel"_s});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, u"Nothing was waiting.\n"_s);
    EXPECT_TRUE(InstanceRuns()) << "cancelling keeps the instance";
    EXPECT_TRUE(m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty());
    EXPECT_TRUE(m_logind->GetMethodCalls(u"Reboot"_s).isEmpty());

    // The run log reaches its file for certain once the instance has ended.
    const std::optional<qint64> pid = InstancePid();
    ASSERT_TRUE(pid.has_value());
    ::kill(static_cast<pid_t>(*pid), SIGTERM);
    ASSERT_TRUE(WaitFor([this] { return !InstanceRuns(); }));
    const QString log = UserLogs();
    EXPECT_TRUE(log.contains(u"Schedule (replacing the waiting list): Restart"_s)) << "requests are logged";
    EXPECT_TRUE(log.contains(u"caller pid="_s));
}

TEST_F(ControlSystemTest, ARefusedRequestSaysWhyAndSchedulesNothing)
{
    ASSERT_TRUE(m_logind->AddMethod({}, {u"CanHibernate"_s, {}, u"s"_s, u"ret = 'no'"_s}));
    const Answer refused = Command({u"--hibernate"_s, u"--in"_s, u"10m"_s});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains(u"Hibernate is not available"_s)) << refused.err.toStdString();
    EXPECT_EQ(Command({u"--status"_s}).exitCode, 3);
}

TEST_F(ControlSystemTest, AListWithoutConfirmationReachesPowerOff)
{
    StatusRecorder recorder;
    ASSERT_TRUE(m_session.Connection().connect(QString(), u"/org/corvane/Shutdown"_s,
                                               u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s, &recorder,
                                               SLOT(Changed(QString, QVariantMap, QStringList))));
    const Answer scheduled = Command({u"--poweroff"_s, u"--in"_s, u"3s"_s, u"--no-confirm"_s});
    ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err.toStdString();
    EXPECT_TRUE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }));
    EXPECT_EQ(m_logind->GetMethodCalls(u"PowerOff"_s).size(), 1);
    // Started, the delay met, performed and stopped: changes of state, not the ticks in between.
    QCoreApplication::processEvents();
    WaitFor([&recorder] {
        QCoreApplication::processEvents();
        return recorder.changes.size() >= 3;
    });
    ASSERT_GE(recorder.changes.size(), 3);
    EXPECT_LE(recorder.changes.size(), 5);
    EXPECT_TRUE(recorder.changes.first().value(u"running"_s).toBool());
    EXPECT_FALSE(recorder.changes.last().value(u"running"_s).toBool());
    EXPECT_TRUE(WaitFor([this] { return !InstanceRuns(); })) << "with autostart off the program ends after acting";
}

// UPower's display device on the mock: a battery (type 2), discharging (state 2) or charging (1), at percent.
void SetBattery(DBusMock &upower, std::uint32_t state, double percent)
{
    upower.Call(u"org.freedesktop.DBus.Mock"_s, u"SetupDisplayDevice"_s,
                {std::uint32_t(2), state, percent, 50.0, 100.0, 10.0, qint64(3600), qint64(0), true, u"battery"_s,
                 std::uint32_t(1)});
}

TEST_F(ControlSystemTest, ALowBatteryReachesPowerOffWhenItFallsAndNotBefore)
{
    DBusMock *upower = m_system.StartTemplate(u"upower"_s);
    ASSERT_NE(upower, nullptr);
    SetBattery(*upower, 2, 50.0);
    const Answer scheduled = Command({u"--poweroff"_s, u"--battery-below"_s, u"10"_s, u"--no-confirm"_s});
    ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err.toStdString();
    const Answer status = Command({u"--status"_s});
    EXPECT_TRUE(status.out.contains(u"Power off when the battery is at 10 % or below."_s)) << status.out.toStdString();
    const QString json = Command({u"--status"_s, u"--json"_s}).out;
    EXPECT_TRUE(
        json.contains(u"\"kind\": \"battery\", \"percent\": 10, \"battery_percent\": 50, \"on_battery\": true"_s))
        << json.toStdString();
    SetBattery(*upower, 1, 5.0);
    EXPECT_FALSE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }, 2000)) << "charging";
    SetBattery(*upower, 2, 9.0);
    EXPECT_TRUE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }));
}

TEST_F(ControlSystemTest, StoppedPlaybackReachesPowerOffAfterItsPeriod)
{
    DBusMock *player = m_session.StartMock(u"org.mpris.MediaPlayer2.film"_s, u"/org/mpris/MediaPlayer2"_s,
                                           u"org.mpris.MediaPlayer2"_s);
    ASSERT_NE(player, nullptr);
    const QString playerInterface = u"org.mpris.MediaPlayer2.Player"_s;
    player->Call(u"org.freedesktop.DBus.Mock"_s, u"AddProperty"_s,
                 {playerInterface, u"PlaybackStatus"_s, QVariant::fromValue(QDBusVariant(u"Playing"_s))});
    const Answer scheduled = Command({u"--poweroff"_s, u"--after-playback"_s, u"2s"_s, u"--no-confirm"_s});
    ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err.toStdString();
    EXPECT_FALSE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }, 4000))
        << "the film plays";
    const QString json = Command({u"--status"_s, u"--json"_s}).out;
    EXPECT_TRUE(json.contains(u"\"playing\": [\"film\"]"_s)) << json.toStdString();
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
    SetBattery(*upower, 2, 5.0);
    const Answer scheduled =
        Command({u"--poweroff"_s, u"--battery-below"_s, u"10"_s, u"--in"_s, u"4s"_s, u"--no-confirm"_s});
    ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err.toStdString();
    EXPECT_FALSE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }, 2000))
        << "the battery is low but the delay has not passed";
    EXPECT_TRUE(WaitFor([this] { return !m_logind->GetMethodCalls(u"PowerOff"_s).isEmpty(); }));
}

TEST_F(ControlSystemTest, ABatteryConditionWithoutTheBatteryServiceIsBadUsage)
{
    const Answer refused = Command({u"--poweroff"_s, u"--battery-below"_s, u"10"_s});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(u"no battery information"_s)) << refused.err.toStdString();
    EXPECT_EQ(Command({u"--status"_s}).exitCode, 3) << "nothing was scheduled";
}

TEST_F(ControlSystemTest, MalformedCallsGetAnErrorNamingTheArgumentAndChangeNothing)
{
    QProcess &instance = Start({u"/startup"_s});
    ASSERT_TRUE(WaitFor([this] { return InstanceRuns(); }));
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
    for (const auto &c : cases) {
        const QDBusMessage reply = CallSchedule(c.arguments);
        SCOPED_TRACE(reply.errorMessage().toStdString());
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), c.error);
        EXPECT_TRUE(reply.errorMessage().contains(c.named));
    }
    EXPECT_EQ(instance.state(), QProcess::Running);
    EXPECT_EQ(Command({u"--status"_s}).exitCode, 3) << "nothing was scheduled";
}

} // namespace
} // namespace corvane::test

#include "control_system_test.moc"
