#include "platform/idle.h"

#include "platform/linux/idle_x11.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

#include <cstdint>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane::platform {

namespace {

// Every D-Bus question is bounded, so a hung desktop service cannot stall the caller for long.
constexpr int DBusCallTimeoutMs = 250;

enum class Backend
{
    X11,
    Mutter,
    ScreenSaver,
};
using BackendOrder = std::vector<Backend>;

// Under Wayland the X server (XWayland) sees only the input of X clients and would call a user who types
// into native windows idle, so it is not asked there.
const BackendOrder WaylandOrder{Backend::Mutter, Backend::ScreenSaver};
const BackendOrder DefaultOrder{Backend::X11, Backend::Mutter, Backend::ScreenSaver};

std::optional<QVariant> CallForValue(const QDBusConnection &bus, const QString &service, const QString &path,
                                     const QString &interface, const QString &method,
                                     const QVariantList &arguments = {})
{
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, DBusCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst();
}

// GNOME (X11 and Wayland): org.gnome.Mutter.IdleMonitor.GetIdletime, milliseconds.
std::optional<std::chrono::milliseconds> AskMutter()
{
    const auto value =
        CallForValue(QDBusConnection::sessionBus(), u"org.gnome.Mutter.IdleMonitor"_s,
                     u"/org/gnome/Mutter/IdleMonitor/Core"_s, u"org.gnome.Mutter.IdleMonitor"_s, u"GetIdletime"_s);
    if (!value || value->typeId() != QMetaType::ULongLong)
        return std::nullopt;
    return std::chrono::milliseconds(value->toULongLong());
}

// KDE: org.freedesktop.ScreenSaver.GetSessionIdleTime, milliseconds.
std::optional<std::chrono::milliseconds> AskScreenSaver()
{
    const auto value =
        CallForValue(QDBusConnection::sessionBus(), u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
                     u"org.freedesktop.ScreenSaver"_s, u"GetSessionIdleTime"_s);
    if (!value || value->typeId() != QMetaType::UInt)
        return std::nullopt;
    return std::chrono::milliseconds(value->toUInt());
}

// logind's idle hint of the caller's session (org.freedesktop.login1.Session IdleHint and
// IdleSinceHintMonotonic, read with org.freedesktop.DBus.Properties.GetAll). The hint is set only by
// desktops that report idleness, so this is the last resort.
std::optional<std::chrono::milliseconds> AskLogind()
{
    const auto value = CallForValue(QDBusConnection::systemBus(), u"org.freedesktop.login1"_s,
                                    u"/org/freedesktop/login1/session/auto"_s, u"org.freedesktop.DBus.Properties"_s,
                                    u"GetAll"_s, {u"org.freedesktop.login1.Session"_s});
    if (!value || !value->canConvert<QDBusArgument>())
        return std::nullopt;
    const auto properties = qdbus_cast<QVariantMap>(value->value<QDBusArgument>());
    if (!properties.contains(u"IdleHint"_s))
        return std::nullopt;
    if (!properties.value(u"IdleHint"_s).toBool())
        return std::chrono::milliseconds(0);
    const std::chrono::microseconds since(properties.value(u"IdleSinceHintMonotonic"_s).toULongLong());
    // std::chrono::steady_clock is CLOCK_MONOTONIC here, the clock logind stamps the hint with.
    const auto now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
    if (since.count() == 0 || since > now)
        return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - since);
}

class LinuxIdleTime final : public IdleTimeSource
{
public:
    explicit LinuxIdleTime(const QString &sessionType)
        : m_order(sessionType == u"wayland"_s ? WaylandOrder : DefaultOrder)
    {}

    std::optional<std::chrono::milliseconds> SinceLastInput() override
    {
        if (m_working) {
            if (auto idle = Ask(*m_working))
                return idle;
            m_working.reset();
        }
        for (const Backend backend : m_order) {
            if (auto idle = Ask(backend)) {
                m_working = backend;
                return idle;
            }
        }
        // logind is not remembered: a desktop service that comes up later (the program may start before
        // the shell) is preferred as soon as it answers.
        return AskLogind();
    }

private:
    std::optional<std::chrono::milliseconds> Ask(Backend backend)
    {
        switch (backend) {
        case Backend::X11:
            return m_x11.SinceLastInput();
        case Backend::Mutter:
            return AskMutter();
        case Backend::ScreenSaver:
            return AskScreenSaver();
        }
        return std::nullopt;
    }

    const BackendOrder m_order;
    linux_backend::X11IdleQuery m_x11;
    std::optional<Backend> m_working;
};

} // namespace

std::unique_ptr<IdleTimeSource> CreateIdleTimeSource()
{
    return std::make_unique<LinuxIdleTime>(qEnvironmentVariable("XDG_SESSION_TYPE"));
}

} // namespace corvane::platform
