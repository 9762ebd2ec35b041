/*
 * Connects this tool to its family over the session D-Bus. SendToMonitor first checks that the
 * monitor owns its well-known name, then calls its Command method, either without waiting when the
 * timeout is not positive or blocking up to the timeout. It maps the outcome to a MonitorDelivery
 * and keeps the bus error text for LastError. Broadcast emits the family signal, and Subscribe
 * hooks a NotificationReceiver to it that drops the process's own broadcasts. RegisterMessageName
 * turns a name into the same number in every process.
 */
#include "platform/family_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane::platform {

namespace {

// The family's background monitor owns this name on the session bus and answers Command.
const QString MonitorService = u"org.corvane.SystemMonitorSRV3"_s;
const QString MonitorPath = u"/org/corvane/SystemMonitor"_s;
const QString MonitorInterface = u"org.corvane.SystemMonitor"_s;
const QString MonitorMethod = u"Command"_s;

// Broadcasts of the family: a signal every tool of the family listens to.
const QString FamilyPath = u"/org/corvane/Family"_s;
const QString FamilyInterface = u"org.corvane.Family"_s;
const QString FamilySignal = u"Notify"_s;

// Receives the family's signal and forwards it, leaving out what this process sent itself.
class NotificationReceiver final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationReceiver)

public:
    // ownName is this connection's unique bus name, which is what incoming signals carry as their
    // sender.
    NotificationReceiver(QString ownName, std::function<void(const FamilyNotification &)> handler)
        : m_ownName(std::move(ownName)), m_handler(std::move(handler))
    {}

public Q_SLOTS:
    void OnNotify(const QDBusMessage &message)
    {
        // A signal sent by this same connection comes back to it, and is dropped here.
        if (message.service() == m_ownName)
            return;
        const QList<QVariant> args = message.arguments();
        // Signals without exactly three arguments are ignored; arguments that do not convert read
        // as 0 or empty.
        if (args.size() != 3)
            return;
        FamilyNotification notification;
        notification.message = args.at(0).toString().toStdU16String();
        notification.param1 = args.at(1).toLongLong();
        notification.param2 = args.at(2).toLongLong();
        m_handler(notification);
    }

private:
    QString m_ownName;
    std::function<void(const FamilyNotification &)> m_handler;
};

class SessionFamilyBus final : public FamilyBus
{
public:
    MonitorDelivery SendToMonitor(std::uint32_t message, std::int64_t param1, std::int64_t param2,
                                  std::chrono::milliseconds timeout) override
    {
        // Cleared first so that LastError only describes this call; NotRunning and Delivered leave
        // it empty.
        m_lastError.clear();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || bus.interface() == nullptr) {
            Remember(bus.lastError());
            return MonitorDelivery::Unreachable;
        }
        const auto owner = bus.interface()->isServiceRegistered(MonitorService);
        if (!owner.isValid()) {
            Remember(owner.error());
            return MonitorDelivery::Unreachable;
        }
        // When no one owns the name, no call is made.
        if (!owner.value())
            return MonitorDelivery::NotRunning;

        QDBusMessage call =
            QDBusMessage::createMethodCall(MonitorService, MonitorPath, MonitorInterface, MonitorMethod);
        // With auto-start off, the call never starts the monitor through bus activation.
        call.setAutoStartService(false);
        call << static_cast<uint>(message) << static_cast<qlonglong>(param1) << static_cast<qlonglong>(param2);
        // A timeout of zero or less sends without waiting: Delivered then only means the message
        // was queued, not that the monitor handled it.
        if (timeout.count() <= 0) {
            call.setDelayedReply(false);
            if (bus.send(call))
                return MonitorDelivery::Delivered;
            Remember(bus.lastError());
            return MonitorDelivery::Failed;
        }
        const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(timeout.count()));
        if (reply.type() == QDBusMessage::ReplyMessage)
            return MonitorDelivery::Delivered;
        Remember(QDBusError(reply));
        // Both a missing reply and a timeout count as TimedOut; every other error name counts as
        // Failed.
        if (reply.errorName() == u"org.freedesktop.DBus.Error.NoReply"_s ||
            reply.errorName() == u"org.freedesktop.DBus.Error.Timeout"_s)
            return MonitorDelivery::TimedOut;
        return MonitorDelivery::Failed;
    }

    std::u16string LastError() const override { return m_lastError; }

    bool Broadcast(const FamilyNotification &notification) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        // The signal has no destination, so every connection that matches it receives it.
        QDBusMessage signal = QDBusMessage::createSignal(FamilyPath, FamilyInterface, FamilySignal);
        signal << QString::fromStdU16String(notification.message) << static_cast<qlonglong>(notification.param1)
               << static_cast<qlonglong>(notification.param2);
        return bus.send(signal);
    }

    bool Subscribe(std::function<void(const FamilyNotification &)> handler) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        // A second Subscribe replaces the receiver, and with it the handler.
        m_receiver = std::make_unique<NotificationReceiver>(bus.baseService(), std::move(handler));
        // An empty service matches a signal from any sender.
        return bus.connect(QString(), FamilyPath, FamilyInterface, FamilySignal, m_receiver.get(),
                           SLOT(OnNotify(QDBusMessage)));
    }

    ~SessionFamilyBus() override
    {
        // The disconnect runs before the member unique_ptr destroys the receiver.
        if (m_receiver) {
            QDBusConnection::sessionBus().disconnect(QString(), FamilyPath, FamilyInterface, FamilySignal,
                                                     m_receiver.get(), SLOT(OnNotify(QDBusMessage)));
        }
    }

private:
    std::unique_ptr<NotificationReceiver> m_receiver;

private:
    void Remember(const QDBusError &error)
    {
        // An invalid error leaves the text unchanged.
        if (error.isValid())
            m_lastError = QString(error.name() + u": "_s + error.message()).toStdU16String();
    }

    std::u16string m_lastError;
};

} // namespace

std::unique_ptr<FamilyBus> CreateFamilyBus()
{
    return std::make_unique<SessionFamilyBus>();
}

std::uint32_t RegisterMessageName(const std::u16string &name)
{
    // Registered messages live in 0xC000..0xFFFF; a fixed hash of the name gives every process the same number.
    constexpr std::uint32_t FirstRegistered = 0xC000;
    constexpr std::uint32_t RegisteredCount = 0x4000;
    std::uint32_t hash = 2166136261u;
    for (char16_t unit : name) {
        // Each UTF-16 unit is xored in and then multiplied, so the order of units changes the
        // result.
        hash ^= static_cast<std::uint32_t>(unit);
        hash *= 16777619u;
    }
    // hash % 0x4000 lies in 0..0x3FFF, so adding 0xC000 keeps the result within 0xC000..0xFFFF.
    return FirstRegistered + hash % RegisteredCount;
}

} // namespace corvane::platform

#include "family_bus_dbus.moc"
