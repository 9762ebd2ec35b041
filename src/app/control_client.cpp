/*
 * Runs one control command as a client of the instance registered on the session bus.
 * RunControlCommand sets up a QCoreApplication, registers the marshalled types, connects to the
 * bus and passes the request to a ControlClient, whose methods each print one answer and return an
 * exit code. Schedule and Show start a detached instance when the service name is not registered,
 * then poll the bus until it appears. Schedule asks an instance it started itself to end again
 * when that instance refuses the request. Status and Cancel never start an instance: with none
 * running they answer on their own.
 */
#include "app/control_client.h"

#include "app/control_protocol.h"
#include "platform/environment.h"
#include "platform/processes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// How long a freshly started instance may take to answer on the session bus.
constexpr std::chrono::seconds InstanceStartTimeout{20};
// With the 20 s start timeout this gives at most about 200 checks of the bus.
constexpr std::chrono::milliseconds InstanceStartPoll{100};
// How long an instance asked to end may take to save and leave.
constexpr std::chrono::seconds InstanceEndTimeout{10};
// Finer than the start poll: 10 s at 20 ms is about 500 checks, so the command returns soon after
// the instance is gone.
constexpr std::chrono::milliseconds InstanceEndPoll{20};

void PrintLine(std::FILE *stream, const QString &text)
{
    // The newline is added before the text is converted to the local 8-bit encoding. The flush
    // puts each line out at once, because stdout and stderr are buffered apart.
    std::fputs((text + u'\n').toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Always gives ExitRefused (1). Schedule discards this value when the fault is the command's and
// returns ExitUsage instead.
int Refused(const QString &programName, const QString &message)
{
    PrintLine(stderr, programName + u": "_s + message);
    return ExitRefused;
}

class ControlClient
{
public:
    ControlClient(QString programName, const QDBusConnection &bus) : m_programName(std::move(programName)), m_bus(bus)
    {}

    bool InstanceRuns() const
    {
        // Counts as not running when the bus daemon's interface is unavailable, as well as when
        // the name has no owner.
        return m_bus.interface() && m_bus.interface()->isServiceRegistered(QString::fromUtf16(ControlServiceName));
    }

    // Starts the program detached, with the window shown or hidden in the tray, and waits until it answers.
    bool StartInstance(bool hidden) const
    {
        // Launches this same executable. An empty argument list means a normal start, so the
        // window shows.
        const QString program = QString::fromStdU16String(platform::SystemEnvironment().ExecutablePath().u16string());
        const QStringList arguments = hidden ? QStringList{u"/startup"_s} : QStringList{};
        // The instance outlives the terminal that asked for it: it writes to its logs, not to the terminal.
        QProcess instance;
        instance.setProgram(program);
        instance.setArguments(arguments);
        instance.setStandardInputFile(QProcess::nullDevice());
        instance.setStandardOutputFile(QProcess::nullDevice());
        instance.setStandardErrorFile(QProcess::nullDevice());
        // A launch that fails returns at once, and the caller reports that the program did not
        // come up.
        if (!instance.startDetached())
            return false;
        QDeadlineTimer deadline(InstanceStartTimeout);
        while (!deadline.hasExpired()) {
            if (InstanceRuns())
                return true;
            QThread::msleep(static_cast<unsigned long>(InstanceStartPoll.count()));
        }
        // One last check after the deadline catches a registration that landed during the final
        // sleep.
        return InstanceRuns();
    }

    // A blocking call that returns either the reply or an error message, so every caller checks
    // the reply's type before reading its arguments.
    QDBusMessage Call(const QString &method, const QVariantList &arguments = {}) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromUtf16(ControlServiceName),
                                                           QString::fromUtf16(ControlObjectPath),
                                                           QString::fromUtf16(ControlInterface), method);
        call.setArguments(arguments);
        return m_bus.call(call);
    }

    int Schedule(const TListRequest &list) const
    {
        // Remembers whether an instance already ran. Only an instance this command started is
        // ended on refusal, and only then does the tray note apply.
        const bool running = InstanceRuns();
        if (!running && !StartInstance(true))
            return Refused(m_programName, u"the program did not come up on the session bus"_s);
        const QDBusMessage reply =
            Call(u"Schedule"_s, {ActionWord(list.actionKind), QVariant::fromValue(ConditionMaps(list)), list.orMode,
                                 list.force, list.confirm});
        // A condition this system cannot tell is a fault of the command, as a bad value is.
        if (reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName() == QString::fromUtf16(ControlErrorConditionUnavailable)) {
            if (!running)
                EndStartedInstance();
            Refused(m_programName, reply.errorMessage());
            return ExitUsage;
        }
        // Any other error, or a reply without both the text and the replaced flag, is refused with
        // exit code 1.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
            if (!running)
                EndStartedInstance();
            return Refused(m_programName, reply.errorMessage());
        }
        QString text = reply.arguments().at(0).toString();
        // The replaced flag takes precedence. If the started instance had already taken another
        // client's list, only the replacement is mentioned.
        if (reply.arguments().at(1).toBool())
            text += u" The list that was waiting is replaced."_s;
        else if (!running)
            text += u" (Started in the tray.)"_s;
        PrintLine(stdout, text);
        return ExitSuccess;
    }

    QDBusMessage GetStatus() const
    {
        // Reads the Status property through the standard Properties interface. The value arrives
        // wrapped in a variant, which is why readers pass it through PlainValue.
        QDBusMessage get = QDBusMessage::createMethodCall(QString::fromUtf16(ControlServiceName),
                                                          QString::fromUtf16(ControlObjectPath),
                                                          u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get.setArguments({QString::fromUtf16(ControlInterface), u"Status"_s});
        return m_bus.call(get);
    }

    // An instance started for a request it then refused would stay with nothing to do: it is asked to end, as the
    // session's end would ask it, unless a list waits in it by now (another client's), and the command returns
    // once it is gone.
    void EndStartedInstance() const
    {
        // Asks the bus daemon for the pid of the name's owner. Without a valid pid nothing is
        // ended.
        const QDBusReply<uint> pid = m_bus.interface()->servicePid(QString::fromUtf16(ControlServiceName));
        if (!pid.isValid())
            return;
        const QDBusMessage status = GetStatus();
        // An unreadable status is treated like a waiting list: the instance is left running.
        if (status.type() != QDBusMessage::ReplyMessage || status.arguments().isEmpty() ||
            PlainValue(status.arguments().constFirst()).toMap().value(u"running"_s).toBool())
            return;
        // If the request to end cannot be sent, the command does not wait.
        if (!platform::AskProcessToEnd(pid.value()))
            return;
        platform::Environment &environment = platform::SystemEnvironment();
        QDeadlineTimer deadline(InstanceEndTimeout);
        // After the timeout the command simply returns, even if the instance still exists.
        while (!deadline.hasExpired()) {
            // Not this command's child: once ended it is collected by another, or waits as a zombie.
            if (environment.OpenProcess(pid.value()).access == platform::ProcessAccess::NotFound ||
                environment.ProcessHasEnded(pid.value()))
                return;
            QThread::msleep(static_cast<unsigned long>(InstanceEndPoll.count()));
        }
    }

    int Status(bool json) const
    {
        // Used as is when no instance runs, so plain and JSON output both report nothing
        // scheduled.
        QVariantMap status{{u"running"_s, false}, {u"text"_s, u"Nothing is scheduled."_s}};
        if (InstanceRuns()) {
            const QDBusMessage reply = GetStatus();
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                return Refused(m_programName, reply.errorMessage());
            status = PlainValue(reply.arguments().constFirst()).toMap();
        }
        PrintLine(stdout, json ? StatusJson(status) : status.value(u"text"_s).toString());
        // Exit code 3 also applies when an instance runs but its status says no list is running.
        return status.value(u"running"_s).toBool() ? ExitSuccess : ExitNothingRuns;
    }

    int Cancel() const
    {
        // No instance means no list, so this still succeeds.
        if (!InstanceRuns()) {
            PrintLine(stdout, u"Nothing was waiting."_s);
            return ExitSuccess;
        }
        const QDBusMessage reply = Call(u"Cancel"_s);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return Refused(m_programName, reply.errorMessage());
        PrintLine(stdout, reply.arguments().constFirst().toBool() ? u"Cancelled the waiting list."_s
                                                                  : u"Nothing was waiting."_s);
        return ExitSuccess;
    }

    int Show() const
    {
        if (!InstanceRuns())
            return StartInstance(false) ? ExitSuccess
                                        : Refused(m_programName, u"the program did not come up on the session bus"_s);
        const QDBusMessage reply = Call(u"Show"_s);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return Refused(m_programName, reply.errorMessage());
        return ExitSuccess;
    }

private:
    QString m_programName;
    QDBusConnection m_bus;
};

} // namespace

int RunControlCommand(int argc, char **argv, const TControlCommand &command)
{
    QCoreApplication application(argc, argv);
    RegisterControlTypes();
    // Messages are prefixed with argv[0]. The fixed name is used only when argc is 0.
    const QString programName = argc > 0 ? QString::fromLocal8Bit(argv[0]) : u"corvane-shutdown"_s;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Refused(programName, u"no session bus: "_s + bus.lastError().message());
    const ControlClient client(programName, bus);
    switch (command.request) {
    case ControlRequest::Schedule:
        return client.Schedule(command.list);
    case ControlRequest::Status:
        return client.Status(command.json);
    case ControlRequest::Cancel:
        return client.Cancel();
    case ControlRequest::Show:
        return client.Show();
    case ControlRequest::None:
    // These requests fall through to ExitUsage (2) without touching the bus.
    case ControlRequest::Invalid:
        break;
    }
    return ExitUsage;
}

} // namespace corvane
