#include "platform/power.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace corvane::platform {

namespace {

// Questions are answered by logind at once; a service that does not answer in this time is taken as hung.
constexpr std::chrono::milliseconds QueryTimeout{3000};
// Power and session requests may first wait for polkit to decide.
constexpr std::chrono::milliseconds ActionTimeout{10000};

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

    PowerCallResult PowerOff(bool force) override { return Act(u"PowerOff"_s, InhibitShutdown, force); }
    PowerCallResult Reboot(bool force) override { return Act(u"Reboot"_s, InhibitShutdown, force); }
    PowerCallResult Suspend(bool force) override { return Act(u"Suspend"_s, InhibitSleep, force); }
    PowerCallResult Hibernate(bool force) override { return Act(u"Hibernate"_s, InhibitSleep, force); }

    PowerCallResult LogOff(bool force) override
    {
        if (force)
            return InOwnSession(u"TerminateSession"_s);
        if (const auto answer = AskSessionManager())
            return *answer;
        return InOwnSession(u"TerminateSession"_s);
    }

    PowerCallResult LockSession() override { return InOwnSession(u"LockSession"_s); }

    bool CanSuspend() override { return Can(u"CanSuspend"_s); }
    bool CanHibernate() override { return Can(u"CanHibernate"_s); }

private:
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

    static QDBusMessage Call(QDBusConnection bus, const QString &service, const QString &path, const QString &interface,
                             const QString &method, const QVariantList &arguments, std::chrono::milliseconds timeout)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        message.setAutoStartService(false);
        return bus.call(message, QDBus::Block, static_cast<int>(timeout.count()));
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

    // Manager.PowerOff / Reboot / Suspend / Hibernate(b interactive). Forced: nothing is asked first and
    // polkit may ask for the authorisation to override inhibitors. Not forced: a block inhibitor on the
    // operation stops it, and polkit is not allowed to ask.
    PowerCallResult Act(const QString &method, const QString &what, bool force)
    {
        if (!force) {
            if (const auto holder = BlockingInhibitor(what))
                return *holder;
        }
        return ResultOf(CallManager(method, {force}, ActionTimeout));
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
            if (!holder && mode.startsWith(u"block"_s) && kinds.split(u':').contains(what))
                holder = Failed(u"Blocked by inhibitor: "_s + who + u" ("_s + why + u')');
        }
        list.endArray();
        return holder;
    }

    // Asks the first desktop session manager on the session bus to log off. None there: no answer.
    // One there that refuses: its refusal, and nothing else happens.
    std::optional<PowerCallResult> AskSessionManager()
    {
        QDBusConnection bus = Session();
        if (!bus.isConnected())
            return std::nullopt;
        for (const SessionManager &manager : SessionManagers()) {
            const QDBusMessage owned =
                Call(bus, u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s,
                     u"NameHasOwner"_s, {manager.service}, QueryTimeout);
            if (IsError(owned) || !owned.arguments().value(0).toBool())
                continue;
            const QDBusMessage reply = Call(bus, manager.service, manager.path, manager.interface, manager.method,
                                            manager.arguments, ActionTimeout);
            if (!IsError(reply) || !IsAbsent(reply))
                return ResultOf(reply);
        }
        return std::nullopt;
    }

    // Manager.LockSession / TerminateSession(s session id) of the session this program runs in.
    PowerCallResult InOwnSession(const QString &method)
    {
        QString why;
        const std::optional<QString> session = OwnSessionId(why);
        if (!session)
            return Failed(why);
        return ResultOf(CallManager(method, {*session}, ActionTimeout));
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
};

} // namespace

std::unique_ptr<PowerService> CreatePowerService()
{
    return std::make_unique<LogindPowerService>();
}

} // namespace corvane::platform
