/*
 * Reports the machine's battery from the UPower service on the system bus. The display device's
 * properties are fetched with GetAll, kept in m_values and turned into a Reading. After that,
 * PropertiesChanged signals merge into the kept values, a change of the service's owner starts a
 * full read, and both end by calling Changed. Read blocks for up to two seconds and clears the
 * values and the reading on any failed reply, so Current is empty until UPower answers.
 * OpenBatteryState returns nothing when the system bus is not connected.
 */
#include "platform/condition_readings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane::platform {

namespace {

const QString UPowerService = u"org.freedesktop.UPower"_s;
const QString DisplayDevicePath = u"/org/freedesktop/UPower/devices/DisplayDevice"_s;
const QString DeviceInterface = u"org.freedesktop.UPower.Device"_s;
const QString PropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
// How long the first reading waits for the service.
constexpr int ReadTimeoutMilliseconds = 2000;
// UPower's device type of a battery, and the states in which the machine draws on it.
constexpr std::uint32_t BatteryType = 2;
// Only these three state values count as discharging; every other value reads as not discharging.
constexpr std::uint32_t Discharging = 2;
constexpr std::uint32_t Empty = 3;
constexpr std::uint32_t PendingDischarge = 6;

// The display device UPower composes of the machine's batteries, read once and then followed through its
// PropertiesChanged; read again when the service starts or goes.
class UPowerBattery final : public QObject, public BatteryState
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UPowerBattery)

public:
    explicit UPowerBattery(QDBusConnection bus) : m_bus(std::move(bus))
    {
        // Parented to this object, so the watcher is deleted with it and no longer calls the
        // lambda.
        auto *watcher = new QDBusServiceWatcher(UPowerService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        // Any owner change, a start or a stop, leads to a full read; when the service has gone,
        // Read clears the reading, and Changed is sent either way.
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            Read();
            Changed();
        });
        // Naming the service makes the bus deliver only what its current owner sends.
        m_bus.connect(UPowerService, DisplayDevicePath, PropertiesInterface, u"PropertiesChanged"_s, this,
                      SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
        // The signal is connected before this first read, so no change sent in between is lost.
        Read();
    }

    ~UPowerBattery() override
    {
        // Uses the same arguments as the connect in the constructor, so the bus stops calling the
        // slot of an object being destroyed.
        m_bus.disconnect(UPowerService, DisplayDevicePath, PropertiesInterface, u"PropertiesChanged"_s, this,
                         SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
    }

    std::optional<Reading> Current() const override { return m_reading; }

private Q_SLOTS:
    void PropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
    {
        if (interface != DeviceInterface)
            return;
        // Invalidated properties come without new values, and without a first reading there is
        // nothing to merge into, so both cases fetch everything again.
        if (!invalidated.isEmpty() || !m_reading) {
            Read();
        } else {
            // The changed values overwrite the kept ones and the rest stay, so a signal carrying
            // only Percentage keeps the last Type and State.
            m_values.insert(changed);
            m_reading = FromValues(m_values);
        }
        Changed();
    }

private:
    void Read()
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(UPowerService, DisplayDevicePath, PropertiesInterface, u"GetAll"_s);
        call << DeviceInterface;
        // Blocks the calling thread for up to ReadTimeoutMilliseconds.
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, ReadTimeoutMilliseconds);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            m_values.clear();
            m_reading.reset();
            return;
        }
        m_values = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
        m_reading = FromValues(m_values);
    }

    static std::optional<Reading> FromValues(const QVariantMap &values)
    {
        // Without Type or Percentage no reading is made, and Current then returns nothing.
        if (!values.contains(u"Type"_s) || !values.contains(u"Percentage"_s))
            return std::nullopt;
        Reading reading;
        // IsPresent counts as true when it is missing; a display device of another type reads as
        // not present.
        reading.present =
            values.value(u"Type"_s).toUInt() == BatteryType && values.value(u"IsPresent"_s, true).toBool();
        const std::uint32_t state = values.value(u"State"_s).toUInt();
        reading.discharging = state == Discharging || state == Empty || state == PendingDischarge;
        reading.percent = values.value(u"Percentage"_s).toDouble();
        return reading;
    }

    QDBusConnection m_bus;
    QVariantMap m_values;
    std::optional<Reading> m_reading;
};

} // namespace

std::unique_ptr<BatteryState> OpenBatteryState()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return nullptr;
    return std::make_unique<UPowerBattery>(bus);
}

} // namespace corvane::platform

#include "battery_upower.moc"
