#include "platform/power.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane::platform {

namespace {

// Questions are answered by logind at once; a service that does not answer in this time is taken as hung.
constexpr std::chrono::milliseconds QueryTimeout{3000};
// Power and session requests made at once may first wait for polkit to decide.
constexpr std::chrono::milliseconds ActionTimeout{10000};
// libdbus's "no time-out": a request waited for in the event loop may wait for the user's answer to polkit.
constexpr int UnlimitedTimeout = std::numeric_limits<int>::max();

const QString LoginService = u"org.freedesktop.login1"_s;
const QString LoginPath = u"/org/freedesktop/login1"_s;
const QString LoginManager = u"org.freedesktop.login1.Manager"_s;
const QString LoginSession = u"org.freedesktop.login1.Session"_s;

// What a logind inhibitor names in its "what" list for the operations that can be held back.
const QString InhibitShutdown = u"shutdown"_s;
const QString InhibitSleep = u"sleep"_s;

// A desktop session manager that logs the user off politely when asked over the session bus.
struct SessionManager
{
    QString service;
    QString path;
    QString interface;
    QString method;
    QVariantList arguments;
};

// GNOME: Logout(mode 1 = without its own confirmation dialog, applications may still object).
// KDE Plasma 5.25 and later: org.kde.Shutdown.logout; earlier: ksmserver logout(confirm 0, type 0 = log off,
// mode 0). Xfce: Logout(show dialog, allow saving).
const std::array<SessionManager, 4> &SessionManagers()
{
    static const std::array<SessionManager, 4> managers{{
        {u"org.gnome.SessionManager"_s,
         u"/org/gnome/SessionManager"_s,
         u"org.gnome.SessionManager"_s,
         u"Logout"_s,
         {QVariant::fromValue(1u)}},
        {u"org.kde.Shutdown"_s, u"/Shutdown"_s, u"org.kde.Shutdown"_s, u"logout"_s, {}},
        {u"org.kde.ksmserver"_s, u"/KSMServer"_s, u"org.kde.KSMServerInterface"_s, u"logout"_s, {0, 0, 0}},
        {u"org.xfce.SessionManager"_s,
         u"/org/xfce/SessionManager"_s,
         u"org.xfce.Session.Manager"_s,
         u"Logout"_s,
         {false, true}},
    }};
    return managers;
}

PowerCallResult Succeeded()
{
    return {true, {}};
}

PowerCallResult Failed(const QString &why)
{
    return {false, why.toStdU16String()};
}

bool IsError(const QDBusMessage &reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

// The reply's error in one line: the error name and the service's message.
QString Describe(const QDBusMessage &reply)
{
    const QString message = reply.errorMessage().simplified();
    return message.isEmpty() ? reply.errorName() : reply.errorName() + u": "_s + message;
}

PowerCallResult ResultOf(const QDBusMessage &reply)
{
    return IsError(reply) ? Failed(Describe(reply)) : Succeeded();
}

// No answer at all: asking the same service again would only wait once more.
bool IsUnanswered(const QDBusMessage &reply)
{
    return reply.errorName() == u"org.freedesktop.DBus.Error.NoReply"_s ||
           reply.errorName() == u"org.freedesktop.DBus.Error.Timeout"_s ||
           reply.errorName() == u"org.freedesktop.DBus.Error.Disconnected"_s;
}

// The peer does not offer the call: another peer may.
bool IsAbsent(const QDBusMessage &reply)
{
    static const QStringList absent{
        u"org.freedesktop.DBus.Error.ServiceUnknown"_s,   u"org.freedesktop.DBus.Error.NameHasNoOwner"_s,
        u"org.freedesktop.DBus.Error.UnknownMethod"_s,    u"org.freedesktop.DBus.Error.UnknownObject"_s,
        u"org.freedesktop.DBus.Error.UnknownInterface"_s,
    };
    return absent.contains(reply.errorName());
}

// libdbus reads the bus address variables once per process; reading them here, once per service, lets a
// new service follow the variable as it is now. Without the variable libdbus's default applies.
QDBusConnection Connect(QDBusConnection::BusType type, const char *addressVariable, const QString &name)
{
    QDBusConnection::disconnectFromBus(name);
    const QString address = qEnvironmentVariable(addressVariable);
    return address.isEmpty() ? QDBusConnection::connectToBus(type, name) : QDBusConnection::connectToBus(address, name);
}

QString UniqueConnectionName(const QString &bus)
{
    static std::atomic<int> counter{0};
    return u"corvane-power-%1-%2"_s.arg(bus).arg(++counter);
}

// What is left of a request once the questions before it are answered: its result, or the one call that performs it.
struct Prepared
{
    std::optional<PowerCallResult> result;
    QDBusMessage call;
    bool onSessionBus = false;
    /// The index of the session manager asked; one that does not offer the call passes the request on.
    int manager = -1;
};

// A desktop's own inhibition, released by handing its cookie back.
struct DesktopInhibitor
{
    QString service;
    QString path;
    QString interface;
    QString inhibit;
    QString release;
    // GNOME: Inhibit(app_id, toplevel_xid, reason, flags 8 = idle); the freedesktop one (KDE): Inhibit(app, reason).
    bool gnome;
};

const std::array<DesktopInhibitor, 2> &DesktopInhibitors()
{
    static const std::array<DesktopInhibitor, 2> inhibitors{{
        {u"org.gnome.SessionManager"_s, u"/org/gnome/SessionManager"_s, u"org.gnome.SessionManager"_s, u"Inhibit"_s,
         u"Uninhibit"_s, true},
        {u"org.freedesktop.PowerManagement"_s, u"/org/freedesktop/PowerManagement/Inhibit"_s,
         u"org.freedesktop.PowerManagement.Inhibit"_s, u"Inhibit"_s, u"UnInhibit"_s, false},
    }};
    return inhibitors;
}

// logind's idle inhibitor lives as long as its file descriptor; the desktops' as long as their cookies are not handed
// back (or the connection that took them ends).
class LogindAwakeHold final : public AwakeHold
{
public:
    explicit LogindAwakeHold(QString sessionConnection) : m_sessionConnection(std::move(sessionConnection)) {}

    ~LogindAwakeHold() override
    {
        QDBusConnection bus(m_sessionConnection);
        if (!bus.isConnected())
            return;
        for (const auto &[inhibitor, cookie] : m_cookies) {
            QDBusMessage message = QDBusMessage::createMethodCall(inhibitor->service, inhibitor->path,
                                                                  inhibitor->interface, inhibitor->release);
            message.setArguments({cookie});
            message.setAutoStartService(false);
            // Nobody waits for the answer: the hold is simply given back.
            bus.send(message);
        }
    }

    bool Empty() const { return !m_logind.isValid() && m_cookies.empty(); }

    QDBusUnixFileDescriptor m_logind;
    std::vector<std::pair<const DesktopInhibitor *, uint>> m_cookies;

private:
    QString m_sessionConnection;
};

// Hands logind's PrepareForSleep(false), sent when the system has woken up, to the listener.
class ResumeReceiver final : public QObject
{
    Q_OBJECT

public:
    std::function<void()> resumed;

public Q_SLOTS:
    void PrepareForSleep(bool start)
    {
        if (!start && resumed)
            resumed();
    }
};

class LogindPowerService final : public PowerService
{
public:
    LogindPowerService()
        : m_systemName(UniqueConnectionName(u"system"_s)), m_sessionName(UniqueConnectionName(u"session"_s))
    {}

    ~LogindPowerService() override
    {
        QDBusConnection::disconnectFromBus(m_systemName);
        QDBusConnection::disconnectFromBus(m_sessionName);
    }

    PowerCallResult PowerOff(bool force) override { return Perform(PowerRequest::PowerOff, force); }
    PowerCallResult Reboot(bool force) override { return Perform(PowerRequest::Reboot, force); }
    PowerCallResult Suspend(bool force) override { return Perform(PowerRequest::Suspend, force); }
    PowerCallResult Hibernate(bool force) override { return Perform(PowerRequest::Hibernate, force); }
    PowerCallResult LogOff(bool force) override { return Perform(PowerRequest::LogOff, force); }
    PowerCallResult LockSession() override { return Perform(PowerRequest::LockSession, false); }

    bool CanSuspend() override { return Can(u"CanSuspend"_s); }
    bool CanHibernate() override { return Can(u"CanHibernate"_s); }

    // The questions before the call are answered by logind at once and keep their short time-out; the call that
    // acts is waited for in the event loop, without a time-out of its own, since polkit may ask the user first.
    void Start(PowerRequest request, bool force, PowerCallDone done) override
    {
        StartFrom(request, force, 0, std::move(done));
    }

    // Manager.Inhibit("idle", who, why, "block"), and the desktop's own where one answers.
    std::unique_ptr<AwakeHold> KeepAwake(const std::u16string &who, const std::u16string &why) override
    {
        const QString application = QString::fromStdU16String(who);
        const QString reason = QString::fromStdU16String(why);
        auto hold = std::make_unique<LogindAwakeHold>(m_sessionName);
        const QDBusMessage reply =
            CallManager(u"Inhibit"_s, {u"idle"_s, application, reason, u"block"_s}, QueryTimeout);
        if (!IsError(reply))
            hold->m_logind = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
        if (QDBusConnection bus = Session(); bus.isConnected()) {
            for (const DesktopInhibitor &inhibitor : DesktopInhibitors()) {
                const QVariantList arguments =
                    inhibitor.gnome ? QVariantList{application, 0u, reason, 8u} : QVariantList{application, reason};
                const QDBusMessage taken = Call(bus, inhibitor.service, inhibitor.path, inhibitor.interface,
                                                inhibitor.inhibit, arguments, QueryTimeout);
                if (!IsError(taken))
                    hold->m_cookies.emplace_back(&inhibitor, taken.arguments().value(0).toUInt());
            }
        }
        if (hold->Empty())
            return nullptr;
        return hold;
    }

    void OnResume(std::function<void()> resumed) override
    {
        QDBusConnection bus = System();
        if (!m_resume) {
            m_resume = std::make_unique<ResumeReceiver>();
            bus.connect(LoginService, LoginPath, LoginManager, u"PrepareForSleep"_s, m_resume.get(),
                        SLOT(PrepareForSleep(bool)));
        }
        m_resume->resumed = std::move(resumed);
    }

    std::u16string BlockedBy(PowerRequest request) override
    {
        const QString what = InhibitorKind(request);
        if (what.isEmpty())
            return {};
        const auto holder = BlockingInhibitor(what);
        return holder ? holder->blockedBy : std::u16string();
    }

private:
    PowerCallResult Perform(PowerRequest request, bool force)
    {
        for (int firstManager = 0;;) {
            const Prepared prepared = Prepare(request, force, firstManager);
            if (prepared.result)
                return *prepared.result;
            const QDBusMessage reply =
                BusOf(prepared).call(prepared.call, QDBus::Block, static_cast<int>(ActionTimeout.count()));
            if (!PassedOn(prepared, reply))
                return ResultOf(reply);
            firstManager = prepared.manager + 1;
        }
    }

    void StartFrom(PowerRequest request, bool force, int firstManager, PowerCallDone done)
    {
        const Prepared prepared = Prepare(request, force, firstManager);
        if (prepared.result) {
            if (done)
                done(*prepared.result);
            return;
        }
        const QDBusPendingCall pending = BusOf(prepared).asyncCall(prepared.call, UnlimitedTimeout);
        // A call that could not be sent at all (no bus) has its error already.
        if (pending.isFinished()) {
            Answered(request, force, prepared, pending.reply(), done);
            return;
        }
        auto *watcher = new QDBusPendingCallWatcher(pending, &m_calls);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_calls,
                         [this, request, force, prepared, done = std::move(done)](QDBusPendingCallWatcher *finished) {
                             finished->deleteLater();
                             Answered(request, force, prepared, finished->reply(), done);
                         });
    }

    void Answered(PowerRequest request, bool force, const Prepared &prepared, const QDBusMessage &reply,
                  const PowerCallDone &done)
    {
        if (PassedOn(prepared, reply))
            StartFrom(request, force, prepared.manager + 1, done);
        else if (done)
            done(ResultOf(reply));
    }

    // A session manager that does not offer the call leaves the log-off to the next one.
    static bool PassedOn(const Prepared &prepared, const QDBusMessage &reply)
    {
        return prepared.manager >= 0 && IsError(reply) && IsAbsent(reply);
    }

    static QString InhibitorKind(PowerRequest request)
    {
        switch (request) {
        case PowerRequest::PowerOff:
        case PowerRequest::Reboot:
            return InhibitShutdown;
        case PowerRequest::Suspend:
        case PowerRequest::Hibernate:
            return InhibitSleep;
        default:
            return {};
        }
    }

    Prepared Prepare(PowerRequest request, bool force, int firstManager)
    {
        switch (request) {
        case PowerRequest::PowerOff:
            return PrepareAct(u"PowerOff"_s, InhibitorKind(request), force);
        case PowerRequest::Reboot:
            return PrepareAct(u"Reboot"_s, InhibitorKind(request), force);
        case PowerRequest::Suspend:
            return PrepareAct(u"Suspend"_s, InhibitorKind(request), force);
        case PowerRequest::Hibernate:
            return PrepareAct(u"Hibernate"_s, InhibitorKind(request), force);
        case PowerRequest::LockSession:
            return InOwnSession(u"LockSession"_s);
        case PowerRequest::LogOff:
            if (!force) {
                if (auto manager = SessionManagerCall(firstManager))
                    return *manager;
            }
            return InOwnSession(u"TerminateSession"_s);
        }
        return {Failed(u"Unknown request"_s), {}};
    }

    QDBusConnection System()
    {
        QDBusConnection bus(m_systemName);
        if (!bus.isConnected())
            bus = Connect(QDBusConnection::SystemBus, "DBUS_SYSTEM_BUS_ADDRESS", m_systemName);
        return bus;
    }

    QDBusConnection Session()
    {
        QDBusConnection bus(m_sessionName);
        if (!bus.isConnected())
            bus = Connect(QDBusConnection::SessionBus, "DBUS_SESSION_BUS_ADDRESS", m_sessionName);
        return bus;
    }

    QDBusConnection BusOf(const Prepared &prepared) { return prepared.onSessionBus ? Session() : System(); }

    static QDBusMessage Message(const QString &service, const QString &path, const QString &interface,
                                const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        message.setAutoStartService(false);
        return message;
    }

    static QDBusMessage Call(QDBusConnection bus, const QString &service, const QString &path, const QString &interface,
                             const QString &method, const QVariantList &arguments, std::chrono::milliseconds timeout)
    {
        return bus.call(Message(service, path, interface, method, arguments), QDBus::Block,
                        static_cast<int>(timeout.count()));
    }

    static QDBusMessage ManagerMessage(const QString &method, const QVariantList &arguments)
    {
        return Message(LoginService, LoginPath, LoginManager, method, arguments);
    }

    QDBusMessage CallManager(const QString &method, const QVariantList &arguments, std::chrono::milliseconds timeout)
    {
        return Call(System(), LoginService, LoginPath, LoginManager, method, arguments, timeout);
    }

    // org.freedesktop.login1.Manager.CanSuspend / CanHibernate: "yes" and "challenge" (polkit will ask)
    // allow the operation; "no" and "na" do not.
    bool Can(const QString &method)
    {
        const QDBusMessage reply = CallManager(method, {}, QueryTimeout);
        if (IsError(reply))
            return false;
        const QString answer = reply.arguments().value(0).toString();
        return answer == u"yes"_s || answer == u"challenge"_s;
    }

    // Manager.PowerOff / Reboot / Suspend / Hibernate(b interactive). Interactive always, so that polkit may ask
    // the user where the system wants an authorisation. Not forced: a block inhibitor on the operation stops it
    // first. Forced: nothing is asked first, and polkit may ask for the authorisation to override inhibitors.
    Prepared PrepareAct(const QString &method, const QString &what, bool force)
    {
        if (!force) {
            if (auto holder = BlockingInhibitor(what))
                return {std::move(holder), {}};
        }
        return {std::nullopt, ManagerMessage(method, {true})};
    }

    // Manager.ListInhibitors, a(ssssuu): what, who, why, mode, uid, pid. Logind itself lets a caller pass the
    // block inhibitors of its own user, so the polite path asks who blocks and stands back from all of them.
    std::optional<PowerCallResult> BlockingInhibitor(const QString &what)
    {
        const QDBusMessage reply = CallManager(u"ListInhibitors"_s, {}, QueryTimeout);
        if (IsError(reply))
            return IsUnanswered(reply) ? std::optional(ResultOf(reply)) : std::nullopt;
        const auto list = reply.arguments().value(0).value<QDBusArgument>();
        std::optional<PowerCallResult> holder;
        list.beginArray();
        while (!list.atEnd()) {
            QString kinds, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            list >> kinds >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            // "block" and, from systemd 257, "block-weak" both hold a polite request back.
            if (!holder && mode.startsWith(u"block"_s) && kinds.split(u':').contains(what)) {
                holder = Failed(u"Blocked by inhibitor: "_s + who + u" ("_s + why + u')');
                holder->blockedBy = (why.isEmpty() ? who : who + u": "_s + why).toStdU16String();
            }
        }
        list.endArray();
        return holder;
    }

    // The log-off call of the first desktop session manager on the session bus, from the one at firstManager on.
    // None there: nothing, and logind ends the session.
    std::optional<Prepared> SessionManagerCall(int firstManager)
    {
        QDBusConnection bus = Session();
        if (!bus.isConnected())
            return std::nullopt;
        const auto &managers = SessionManagers();
        for (int i = firstManager; i < static_cast<int>(managers.size()); ++i) {
            const SessionManager &manager = managers[static_cast<std::size_t>(i)];
            const QDBusMessage owned =
                Call(bus, u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s,
                     u"NameHasOwner"_s, {manager.service}, QueryTimeout);
            if (IsError(owned) || !owned.arguments().value(0).toBool())
                continue;
            return Prepared{
                std::nullopt,
                Message(manager.service, manager.path, manager.interface, manager.method, manager.arguments), true, i};
        }
        return std::nullopt;
    }

    // Manager.LockSession / TerminateSession(s session id) of the session this program runs in.
    Prepared InOwnSession(const QString &method)
    {
        QString why;
        const std::optional<QString> session = OwnSessionId(why);
        if (!session)
            return {Failed(why), {}};
        return {std::nullopt, ManagerMessage(method, {*session})};
    }

    // The program's own logind session: the one its process belongs to (GetSessionByPID), else the one its
    // environment names (XDG_SESSION_ID), else logind's choice for the user ("auto": the caller's session
    // or the user's graphical one, as for programs started by the user's service manager).
    std::optional<QString> OwnSessionId(QString &why)
    {
        const auto pid = static_cast<uint>(QCoreApplication::applicationPid());
        QDBusMessage reply = CallManager(u"GetSessionByPID"_s, {pid}, QueryTimeout);
        if (!IsError(reply)) {
            if (auto id = SessionId(reply, why))
                return id;
        } else if (IsUnanswered(reply)) {
            why = Describe(reply);
            return std::nullopt;
        }

        QStringList names;
        if (const QString fromEnvironment = qEnvironmentVariable("XDG_SESSION_ID"); !fromEnvironment.isEmpty())
            names << fromEnvironment;
        names << u"auto"_s;
        for (const QString &name : std::as_const(names)) {
            reply = CallManager(u"GetSession"_s, {name}, QueryTimeout);
            if (IsError(reply)) {
                why = Describe(reply);
                if (IsUnanswered(reply))
                    return std::nullopt;
                continue;
            }
            if (auto id = SessionId(reply, why))
                return id;
        }
        return std::nullopt;
    }

    // The Id property of the session object a lookup returned (object paths escape the id).
    std::optional<QString> SessionId(const QDBusMessage &lookup, QString &why)
    {
        const QString path = lookup.arguments().value(0).value<QDBusObjectPath>().path();
        const QDBusMessage reply = Call(System(), LoginService, path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                        {LoginSession, u"Id"_s}, QueryTimeout);
        if (IsError(reply)) {
            why = Describe(reply);
            return std::nullopt;
        }
        const QString id = reply.arguments().value(0).value<QDBusVariant>().variant().toString();
        if (id.isEmpty()) {
            why = u"No session id at "_s + path;
            return std::nullopt;
        }
        return id;
    }

    QString m_systemName;
    QString m_sessionName;
    /// Parent of the calls waited for; they and their answers go with the service.
    QObject m_calls;
    std::unique_ptr<ResumeReceiver> m_resume;
};

} // namespace

std::unique_ptr<PowerService> CreatePowerService()
{
    return std::make_unique<LogindPowerService>();
}

} // namespace corvane::platform

#include "power_logind.moc"
