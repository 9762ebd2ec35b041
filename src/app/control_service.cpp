/*
 * Exposes the shutdown engine on the session bus: the generated adaptor forwards bus calls to
 * Schedule, Cancel, Show and the Status property, which read and rewrite the engine's task list.
 * Until Register succeeds, the connection held is an unconnected placeholder, so nothing is
 * published. Engine state signals funnel through StatusChanged, which queues one PublishStatus per
 * turn of the event loop. PublishStatus sends PropertiesChanged only when the status map differs
 * from the last one sent. A refusal replies with a bus error when the call came over the bus, and
 * returns an empty result either way.
 */
#include "app/control_service.h"

#include "control_adaptor.h"

#include "diagnostics/logwriter.h"
#include "engine/condition_kind.h"
#include "engine/shutdown_engine.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>

#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

const QString LogPlace = u"Control"_s;

} // namespace

// The named connection is never opened, so isConnected stays false until Register stores a working
// one; the destructor and PublishStatus rely on that.
TControlService::TControlService(TShutdownEngine &engine, std::function<void()> showWindow, QObject *parent)
    : QObject(parent), m_engine(engine), m_showWindow(std::move(showWindow)),
      m_connection(u"corvane-control-unconnected"_s)
{
    RegisterControlTypes();
    // The adaptor is parented to this object, which owns it; Register exports it through
    // ExportAdaptors.
    new Shutdown1Adaptor(this);
    // Watchers learn of a change of state, not of every tick: the scheduler's one signal, and whether the list is
    // marked running.
    connect(&m_engine.ShutdownScheduler(), &Scheduler::StateChanged, this, &TControlService::StatusChanged);
    connect(&m_engine.Tasks(), &TTaskListModel::RunningChanged, this, &TControlService::StatusChanged);
}

TControlService::~TControlService()
{
    // This is only undone after a successful Register, since m_connection is assigned only then.
    if (m_connection.isConnected()) {
        m_connection.unregisterObject(QString::fromUtf16(ControlObjectPath));
        m_connection.unregisterService(QString::fromUtf16(ControlServiceName));
    }
}

bool TControlService::Register(QDBusConnection connection)
{
    if (!connection.isConnected()) {
        CommonLogErrorEvent(LogPlace, u"No session bus"_s, connection.lastError().message());
        return false;
    }
    if (!connection.registerObject(QString::fromUtf16(ControlObjectPath), this, QDBusConnection::ExportAdaptors)) {
        CommonLogErrorEvent(LogPlace, u"Register object fail"_s, connection.lastError().message());
        return false;
    }
    if (!connection.registerService(QString::fromUtf16(ControlServiceName))) {
        CommonLogErrorEvent(LogPlace, u"Register name fail"_s, connection.lastError().message());
        // Undo the object registration so that a failed Register leaves nothing exported.
        connection.unregisterObject(QString::fromUtf16(ControlObjectPath));
        return false;
    }
    m_connection = connection;
    CommonLogRunEvent(LogPlace, u"Listening as "_s + QString::fromUtf16(ControlServiceName));
    return true;
}

QVariantMap TControlService::Status()
{
    QVariantMap status = StatusMap(TaskStatus(m_engine));
    // Whether the user is asked is the scheduler's own state, read as it stands.
    if (status.value(u"running"_s).toBool())
        status.insert(u"asking"_s, m_engine.ShutdownScheduler().Asking());
    return status;
}

QString TControlService::Schedule(const QString &action, const TConditionMaps &conditions, bool any, bool force,
                                  bool confirm, bool &replaced)
{
    // Cleared first so that every refusal below reports that nothing was replaced.
    replaced = false;
    if (RefuseWhileAsking(u"Schedule"_s))
        return {};
    std::variant<TListRequest, QString> read = ListFromControlArguments(action, conditions, any, force, confirm);
    if (const QString *error = std::get_if<QString>(&read)) {
        LogRequest(u"Schedule refused: "_s + *error);
        // A direct call has no bus message to answer, so the error is only logged and the empty
        // string returned.
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, *error);
        return {};
    }
    TListRequest list = std::get<TListRequest>(std::move(read));
    PowerOperations &power = m_engine.Services().power;
    // Only standby and hibernate are checked against what the power service allows; every other
    // action counts as available.
    const bool available = list.actionKind == Standby     ? power.SuspendAllowed()
                           : list.actionKind == Hibernate ? power.HibernateAllowed()
                                                          : true;
    if (!available) {
        const QString error = ActionVerb(list.actionKind) + u" is not available on this system."_s;
        LogRequest(u"Schedule refused: "_s + error);
        if (calledFromDBus())
            sendErrorReply(QString::fromUtf16(ControlErrorNotAvailable), error);
        return {};
    }
    for (const TShutdownAction &condition : list.conditions) {
        const TConditionKind *kind = FindConditionKind(condition.Condition);
        // A condition whose kind is not found yields an empty text and passes, as does one whose
        // kind reports nothing missing.
        const QString unavailable = kind ? kind->Unavailable(m_engine.Sources()) : QString();
        if (unavailable.isEmpty())
            continue;
        const QString error = kind->ControlWord() + u": "_s + unavailable;
        LogRequest(u"Schedule refused: "_s + error);
        if (calledFromDBus())
            sendErrorReply(QString::fromUtf16(ControlErrorConditionUnavailable), error);
        return {};
    }
    TTaskListModel &tasks = m_engine.Tasks();
    // A list already running is stopped before Clear, and replaced tells the caller that one was.
    replaced = tasks.Running();
    if (replaced)
        m_engine.Stop();
    tasks.Clear();
    tasks.SetOrMode(list.orMode);
    for (const TShutdownAction &condition : list.conditions)
        tasks.Add(condition);
    tasks.SetAskFirst(list.confirm);
    // A time of day already passed when the request came means tomorrow: a request never acts at once for it.
    const TDateTime now = Now(m_engine.Services().clock);
    // The fractional part of now: a now of 45000.75 gives 0.75.
    tasks.SetTimeOfDayReference(now - std::floor(now));
    // Without conditions the action is due at once, through the same confirmation as every list.
    if (list.conditions.empty())
        m_engine.StartNow(list.actionKind, list.force);
    else
        m_engine.Start();
    // The answer is the status text read after starting, the same text that is logged.
    const QString text = StatusText(TaskStatus(m_engine));
    LogRequest((replaced ? u"Schedule (replacing the waiting list): "_s : u"Schedule: "_s) + text);
    return text;
}

bool TControlService::Cancel()
{
    Scheduler &scheduler = m_engine.ShutdownScheduler();
    if (scheduler.Asking()) {
        // Cancelling is always safe: it answers the question as the window's Cancel does.
        LogRequest(u"Cancel: answers the confirmation window"_s);
        // Returns what AnswerQuestion returns, not whether a list was running.
        return scheduler.AnswerQuestion(SchedulerQuestions::ConfirmCancel);
    }
    const bool running = m_engine.Tasks().Running();
    LogRequest(running ? u"Cancel"_s : u"Cancel: nothing was waiting"_s);
    if (running)
        m_engine.Stop();
    return running;
}

void TControlService::Show()
{
    LogRequest(u"Show"_s);
    if (m_showWindow)
        m_showWindow();
}

bool TControlService::RefuseWhileAsking(const QString &request)
{
    if (!m_engine.ShutdownScheduler().Asking())
        return false;
    const QString error = u"The confirmation window is open: answer it first."_s;
    LogRequest(request + u" refused: "_s + error);
    if (calledFromDBus())
        sendErrorReply(QString::fromUtf16(ControlErrorBusy), error);
    return true;
}

qint64 TControlService::CallerPid() const
{
    // Zero for a direct call, without a bus interface, or when the bus cannot name the sender's
    // process.
    if (!calledFromDBus() || !connection().interface())
        return 0;
    const QDBusReply<uint> pid = connection().interface()->servicePid(message().service());
    return pid.isValid() ? static_cast<qint64>(pid.value()) : 0;
}

void TControlService::LogRequest(const QString &request) const
{
    CommonLogRunEvent(LogPlace, request + u", caller pid="_s + QString::number(CallerPid()));
}

void TControlService::StatusChanged()
{
    // Queued, so that what is read is the state once the change is complete (a list marked running has its
    // scheduler started by then), and the steps of one request (stop, clear, start) are told once.
    if (std::exchange(m_publishPending, true))
        return;
    QMetaObject::invokeMethod(this, &TControlService::PublishStatus, Qt::QueuedConnection);
}

void TControlService::PublishStatus()
{
    // Cleared first, so a change that arrives during or after this publish queues another.
    m_publishPending = false;
    if (!m_connection.isConnected())
        return;
    QVariantMap status = Status();
    // Equal maps mean watchers already have this status: a stop followed by a start that lands
    // back in the same state sends nothing.
    if (status == m_published)
        return;
    m_published = status;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromUtf16(ControlObjectPath),
                                                     u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    // The PropertiesChanged arguments: the interface, the changed properties, and an empty list of
    // invalidated ones.
    signal << QString::fromUtf16(ControlInterface) << QVariantMap{{u"Status"_s, std::move(status)}} << QStringList();
    m_connection.send(signal);
}

} // namespace corvane
