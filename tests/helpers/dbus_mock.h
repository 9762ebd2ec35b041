#pragma once

// Private D-Bus buses with python-dbusmock peers on them, for tests that talk to system or desktop services.
//
// A PrivateBus starts its own dbus-daemon and points DBUS_SYSTEM_BUS_ADDRESS (or DBUS_SESSION_BUS_ADDRESS)
// of this process at it until it is destroyed. StartTemplate and StartMock run python-dbusmock on it with
// Debian's /usr/bin/python3 and wait until the mock owns its name; the returned DBusMock drives the mock
// through its org.freedesktop.DBus.Mock interface (recorded calls, added methods, objects and properties).
// Destroying the bus stops its mocks and the daemon; the children are also told to end when the test
// process dies, so a crashed test leaves no processes behind. Create buses on the main thread.
//
// Connections: libdbus reads the bus address variables once per process, so QDBusConnection::systemBus()
// and sessionBus() stay on the first bus they ever reached. Code that connects by the variable's current
// value (as the power backend does) can get a fresh bus per test. Code that uses the default connections
// needs one bus for the whole test process: create it in SetUpTestSuite, keep it in a static, and start it
// before anything touches the default connection.
//
// Failures (missing dbus-daemon or python3-dbusmock, a mock that does not come up, an error reply) are
// reported as non-fatal test failures with the tool's own words; calls then return empty or false.
//
// Example:
//     test::PrivateBus bus(test::PrivateBus::Role::System);
//     test::DBusMock *logind = bus.StartTemplate(u"logind"_s, {{u"CanSuspend"_s, u"no"_s}});
//     ASSERT_NE(logind, nullptr);
//     ... code under test calls org.freedesktop.login1 ...
//     EXPECT_EQ(logind->GetMethodCalls(u"PowerOff"_s), QList<QVariantList>{{false}});

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::test {

/// Sets (or, with a null value, removes) an environment variable until the end of the scope, for example to
/// point a bus address at nothing.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char *name, const QByteArray &value);
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable &) = delete;
    ScopedEnvironmentVariable &operator=(const ScopedEnvironmentVariable &) = delete;
    ~ScopedEnvironmentVariable();

private:
    QByteArray m_name;
    QByteArray m_previousValue;
    bool m_hadPreviousValue;
};

/// An address where no bus answers.
inline const QByteArray NoBusAddress = "unix:path=/nonexistent/corvane-test-no-bus";

/// One method call a mock received: when (seconds since the epoch), which method, with which arguments.
struct MockCall
{
    quint64 timestamp = 0;
    QString method;
    QVariantList args;
};

/// A method to add to a mock object: name, D-Bus signatures of its input and output, Python code.
struct MockMethod
{
    QString name;
    QString inSignature;
    QString outSignature;
    /// Python 3: the arguments are in "args", the result goes to "ret"; empty does nothing.
    QString code;
};

QDBusArgument &operator<<(QDBusArgument &argument, const MockMethod &method);
const QDBusArgument &operator>>(const QDBusArgument &argument, MockMethod &method);

/// One python-dbusmock process on a private bus, driven through org.freedesktop.DBus.Mock.
/// Object paths default to the mock's main object.
class DBusMock
{
public:
    DBusMock(const DBusMock &) = delete;
    DBusMock &operator=(const DBusMock &) = delete;
    ~DBusMock();

    /// The well-known name the mock owns.
    QString Name() const { return m_name; }
    /// The path of the mock's main object.
    QString Path() const { return m_path; }
    /// Whether the mock process still runs.
    bool IsRunning() const;

    /// Every call the object received since the start or the last ClearCalls, oldest first.
    QList<MockCall> GetCalls(const QString &path = {}) const;
    /// The argument lists of the object's calls of one method, oldest first.
    QList<QVariantList> GetMethodCalls(const QString &method, const QString &path = {}) const;
    /// Forgets the object's recorded calls.
    bool ClearCalls(const QString &path = {});
    /// Adds or replaces a method; an empty interface means the object's main interface.
    bool AddMethod(const QString &interface, const MockMethod &method, const QString &path = {});
    /// Adds an object with its main interface, properties and methods.
    bool AddObject(const QString &path, const QString &interface, const QVariantMap &properties,
                   const QList<MockMethod> &methods);
    /// Sets an existing property through org.freedesktop.DBus.Properties.Set.
    bool SetProperty(const QString &interface, const QString &name, const QVariant &value, const QString &path = {});
    /// Calls any method of the mock (a template's own helpers such as logind's AddSession); the reply
    /// or the error. An error reply also fails the test unless expectError is true.
    QDBusMessage Call(const QString &interface, const QString &method, const QVariantList &args = {},
                      const QString &path = {}, bool expectError = false) const;
    /// Ends the mock process; its name leaves the bus.
    void Stop();

private:
    friend class PrivateBus;
    DBusMock(QDBusConnection connection, QString name, QString path);

    QDBusMessage MockCallOn(const QString &path, const QString &method, const QVariantList &args) const;

    QDBusConnection m_connection;
    QString m_name;
    QString m_path;
    QProcess m_process;
};

/// A dbus-daemon of its own, standing in for the system or the session bus of this process.
class PrivateBus
{
public:
    enum class Role
    {
        System,
        Session,
    };

    explicit PrivateBus(Role role);
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    /// Stops every mock and the daemon and gives the address variable its earlier value back.
    ~PrivateBus();

    /// Whether the daemon runs; when not, the test has already been failed with the reason.
    bool IsRunning() const;
    /// The daemon's address, as placed in the address variable.
    QString Address() const { return m_address; }
    /// The fixture's own connection to this bus.
    QDBusConnection Connection() const { return m_connection; }

    /// Starts python-dbusmock's template (for example "logind") with its parameters; null on failure.
    DBusMock *StartTemplate(const QString &templateName, const QVariantMap &parameters = {});
    /// Starts a plain mock owning busName with one object at path whose main interface is interface.
    DBusMock *StartMock(const QString &busName, const QString &path, const QString &interface);

private:
    DBusMock *Launch(const QStringList &arguments, const QString &busName, const QString &path);
    bool WaitForName(const QString &busName, QProcess &process) const;

    Role m_role;
    QByteArray m_variable;
    std::optional<ScopedEnvironmentVariable> m_variableOverride;
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    QDBusConnection m_connection;
    std::vector<std::unique_ptr<DBusMock>> m_mocks;
};

/// A fixture whose whole suite shares one private bus, s_bus, for code on the default connections (see above);
/// Base is the fixture it extends.
template <typename Base, PrivateBus::Role BusRole> class SuiteBusTest : public Base
{
public:
    static void SetUpTestSuite()
    {
        Base::SetUpTestSuite();
        s_bus = new PrivateBus(BusRole);
    }

    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
        Base::TearDownTestSuite();
    }

protected:
    static inline PrivateBus *s_bus = nullptr;
};

/// Gives a mock of python-dbusmock's logind template the active session sessionId (seat0) and the
/// method the template lacks, GetSessionByPID, which answers that session for this process and the error
/// org.freedesktop.login1.NoSessionForPID for any other. Returns the session's object path, empty on failure.
QString AddOwnLogindSession(DBusMock &logind, const QString &sessionId);

/// The inhibitors logind's mock holds now, as "what|who|why|mode".
QStringList HeldInhibitors(DBusMock &logind);

/// Starts the family's background monitor on bus: the name org.corvane.SystemMonitorSRV3 with the method Command
/// (uxx) at /org/corvane/SystemMonitor, recording every message it is sent. Null on failure.
DBusMock *StartFamilyMonitor(PrivateBus &bus);

} // namespace corvane::test
