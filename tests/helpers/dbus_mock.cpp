/*
 * Runs a dbus-daemon for each PrivateBus and python-dbusmock processes on it, then drives each
 * mock over the fixture's own connection to that bus. PrivateBus writes an allow-all config into
 * its temporary folder, reads the address the daemon prints, and connects under a fresh connection
 * name. Only after that does it point the bus address variable at the daemon. Launch starts a mock
 * with that address in its environment and polls NameHasOwner until the name appears. DBusMock
 * sends every control call through Call, which fails the test on an error reply, and decodes the
 * recorded-call replies by hand from nested QDBusArgument arrays.
 */
#include "helpers/dbus_mock.h"

#include "helpers/child_process.h"

#include <QCoreApplication>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {

namespace {

// Debian's interpreter: the one python3-dbusmock is installed for, whatever else PATH offers.
const QString PythonProgram = u"/usr/bin/python3"_s;
// python-dbusmock's control interface on each mock object; MockCallOn, and the logind helper's
// AddSession, are sent to it.
const QString MockInterface = u"org.freedesktop.DBus.Mock"_s;

// A loaded machine can take a few seconds to start Python with dbus and GLib.
constexpr int StartTimeoutMs = 15'000;
// Bounds each blocking control call, so a mock that hangs fails the test instead of stalling it.
constexpr int ControlCallTimeoutMs = 10'000;
// Short because WaitForName repeats the query until StartTimeoutMs runs out.
constexpr int NameQueryTimeoutMs = 1'000;
// The pause between NameHasOwner queries; WaitForName spends it waiting for the process to finish,
// so an early exit shows up at once.
constexpr int PollIntervalMs = 20;

// Everything allowed: the bus exists for one test process only.
const QString BusConfiguration = uR"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)"_s;

// python3-dbusmock belongs to Debian's Python; another installation's paths must not leak into it.
QProcessEnvironment PythonEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variables are removed rather than set empty; everything else, the bus address variables
    // included, passes to the child as this process has it.
    environment.remove(u"PYTHONPATH"_s);
    environment.remove(u"PYTHONHOME"_s);
    return environment;
}

// Returns an empty string when the file cannot be opened, so a failure message only loses its
// detail; the trailing newline of tool output is trimmed.
QString ReadText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Values inside "av" arrive wrapped; tests compare the plain values.
QVariant Unwrapped(const QVariant &value)
{
    // Recurses because a variant can hold another QDBusVariant; a value wrapped twice comes back
    // as the inner plain value.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return Unwrapped(value.value<QDBusVariant>().variant());
    return value;
}

// Reads an "av" array at the argument's current position and leaves the argument just past it, so
// callers can use it inside an open structure.
QVariantList ReadVariantArray(const QDBusArgument &argument)
{
    QVariantList values;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant value;
        argument >> value;
        values << Unwrapped(value.variant());
    }
    argument.endArray();
    return values;
}

void RegisterTypes()
{
    // The function-local static runs the registration once per process; AddObject calls this
    // before it puts a QList<MockMethod> into a QVariant.
    static const bool registered = [] {
        qDBusRegisterMetaType<MockMethod>();
        qDBusRegisterMetaType<QList<MockMethod>>();
        return true;
    }();
    (void)registered;
}

// connectToBus with a name already in use returns that existing connection, so each bus gets its
// own name; the first call gives suffix 1, the next 2.
QString NextConnectionName()
{
    static std::atomic<int> counter{0};
    return u"corvane-test-bus-%1"_s.arg(++counter);
}

// The bus name and main object path a template claims, read from its module; empty when it cannot load.
QStringList TemplateNames(const QString &templateName)
{
    // A process-wide cache without a lock, so this is meant for one thread; only successful
    // lookups are stored, so a template that failed is probed, and reported, again next time.
    static QHash<QString, QStringList> known;
    if (const auto it = known.constFind(templateName); it != known.constEnd())
        return *it;
    QProcess probe;
    probe.setProcessEnvironment(PythonEnvironment());
    probe.start(PythonProgram, {u"-c"_s,
                                u"import sys, dbusmock.mockobject as m; t = m.load_module(sys.argv[1]); "
                                u"print(t.BUS_NAME); print(t.MAIN_OBJ)"_s,
                                templateName});
    // The result of the wait is not checked; the exit status, exit code and line count below
    // decide.
    probe.waitForFinished(StartTimeoutMs);
    // Exactly two output lines are expected, bus name then main object path; output "a.b\n/a\n"
    // gives {"a.b", "/a"}, which StartTemplate reads as names.at(0) and names.at(1).
    const QStringList names = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0 || names.size() != 2) {
        ADD_FAILURE() << "python-dbusmock template " << templateName.toStdString() << " is not available ("
                      << "Debian package python3-dbusmock): "
                      << QString::fromUtf8(probe.readAllStandardError()).toStdString();
        return {};
    }
    known.insert(templateName, names);
    return names;
}

QString Describe(const QDBusMessage &reply)
{
    return reply.errorName() + u": "_s + reply.errorMessage();
}

} // namespace

// Marshals the four strings as one structure in field order, the (ssss) entries AddObject sends;
// operator>> must read them in the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const MockMethod &method)
{
    argument.beginStructure();
    argument << method.name << method.inSignature << method.outSignature << method.code;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MockMethod &method)
{
    argument.beginStructure();
    argument >> method.name >> method.inSignature >> method.outSignature >> method.code;
    argument.endStructure();
    return argument;
}

// ---- DBusMock ----

DBusMock::DBusMock(QDBusConnection connection, QString name, QString path)
    : m_connection(std::move(connection)), m_name(std::move(name)), m_path(std::move(path))
{}

DBusMock::~DBusMock()
{
    Stop();
}

bool DBusMock::IsRunning() const
{
    // A process that is still Starting counts as running here, unlike PrivateBus::IsRunning, which
    // requires Running.
    return m_process.state() != QProcess::NotRunning;
}

void DBusMock::Stop()
{
    StopProcess(m_process);
}

QDBusMessage DBusMock::Call(const QString &interface, const QString &method, const QVariantList &args,
                            const QString &path, bool expectError) const
{
    // An empty path means the mock's main object, so callers pass {} for the default.
    QDBusMessage message = QDBusMessage::createMethodCall(m_name, path.isEmpty() ? m_path : path, interface, method);
    message.setArguments(args);
    // Blocks this thread without running its event loop for up to ControlCallTimeoutMs.
    const QDBusMessage reply = m_connection.call(message, QDBus::Block, ControlCallTimeoutMs);
    // Any type other than a reply counts as failure, including the error message a timeout
    // produces; with expectError the caller inspects the message itself.
    if (reply.type() != QDBusMessage::ReplyMessage && !expectError)
        ADD_FAILURE() << "D-Bus mock " << m_name.toStdString() << ": " << interface.toStdString() << '.'
                      << method.toStdString() << " failed: " << Describe(reply).toStdString();
    return reply;
}

QDBusMessage DBusMock::MockCallOn(const QString &path, const QString &method, const QVariantList &args) const
{
    return Call(MockInterface, method, args, path);
}

QList<MockCall> DBusMock::GetCalls(const QString &path) const
{
    // The reply is an array of (timestamp, method name, argument array) structures, read below in
    // that order.
    const QDBusMessage reply = MockCallOn(path, u"GetCalls"_s, {});
    QList<MockCall> calls;
    // Call has already reported an error reply; an empty list then stands both for no calls and
    // for failure.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        MockCall call;
        argument.beginStructure();
        argument >> call.timestamp >> call.method;
        call.args = ReadVariantArray(argument);
        argument.endStructure();
        calls << call;
    }
    argument.endArray();
    return calls;
}

QList<QVariantList> DBusMock::GetMethodCalls(const QString &method, const QString &path) const
{
    // Each entry here is (timestamp, argument array); the timestamp is read into a local only to
    // get past it.
    const QDBusMessage reply = MockCallOn(path, u"GetMethodCalls"_s, {method});
    QList<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        quint64 timestamp = 0;
        argument.beginStructure();
        argument >> timestamp;
        calls << ReadVariantArray(argument);
        argument.endStructure();
    }
    argument.endArray();
    return calls;
}

bool DBusMock::ClearCalls(const QString &path)
{
    return MockCallOn(path, u"ClearCalls"_s, {}).type() == QDBusMessage::ReplyMessage;
}

bool DBusMock::AddMethod(const QString &interface, const MockMethod &method, const QString &path)
{
    // AddMethod takes the method's fields as five separate arguments, not as the structure that
    // AddObject sends.
    const QVariantList args{interface, method.name, method.inSignature, method.outSignature, method.code};
    return MockCallOn(path, u"AddMethod"_s, args).type() == QDBusMessage::ReplyMessage;
}

bool DBusMock::AddObject(const QString &path, const QString &interface, const QVariantMap &properties,
                         const QList<MockMethod> &methods)
{
    // Must run before QVariant::fromValue on the list, so that Qt D-Bus knows to send it as an
    // array of structures.
    RegisterTypes();
    const QVariantList args{path, interface, properties, QVariant::fromValue(methods)};
    // AddObject goes to the main object, whatever path the new object gets.
    return MockCallOn({}, u"AddObject"_s, args).type() == QDBusMessage::ReplyMessage;
}

bool DBusMock::SetProperty(const QString &interface, const QString &name, const QVariant &value, const QString &path)
{
    // Properties.Set expects its value as a D-Bus variant, so the value is wrapped in QDBusVariant
    // explicitly instead of being sent as its own type.
    const QVariantList args{interface, name, QVariant::fromValue(QDBusVariant(value))};
    return Call(u"org.freedesktop.DBus.Properties"_s, u"Set"_s, args, path).type() == QDBusMessage::ReplyMessage;
}

// ---- PrivateBus ----

PrivateBus::PrivateBus(Role role)
    : m_role(role), m_variable(role == Role::System ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS"),
      m_connection(QString())
{
    // Each early return leaves the daemon not running or the connection not connected, so
    // IsRunning is false and Launch refuses to start mocks; the address variable is left
    // untouched.
    if (!m_dir.isValid()) {
        ADD_FAILURE() << "Cannot create a folder for the private bus: " << m_dir.errorString().toStdString();
        return;
    }
    const QString configPath = m_dir.filePath(u"bus.conf"_s);
    QFile config(configPath);
    // %1 becomes the temporary folder, so the daemon's listening socket is created inside it.
    if (!config.open(QIODevice::WriteOnly) || config.write(BusConfiguration.arg(m_dir.path()).toUtf8()) < 0) {
        ADD_FAILURE() << "Cannot write " << configPath.toStdString();
        return;
    }
    config.close();

    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    if (daemon.isEmpty()) {
        ADD_FAILURE() << "dbus-daemon is not installed (Debian package dbus-daemon)";
        return;
    }
    const QString errorFile = m_dir.filePath(u"dbus-daemon.err"_s);
    // stderr goes to a file that is read only for failure messages; stdout stays a pipe because
    // the address is read from it.
    m_daemon.setStandardErrorFile(errorFile);
    EndWithParent(m_daemon);
    // --nofork keeps the daemon as this QProcess's own child; --print-address writes its address
    // to stdout.
    m_daemon.start(daemon, {u"--config-file="_s + configPath, u"--print-address"_s, u"--nofork"_s});

    // The daemon prints its address as one line once it listens.
    QByteArray line;
    const QDeadlineTimer deadline(StartTimeoutMs);
    // Reads until a newline arrives, the deadline passes or a wait fails, as it does when the
    // daemon exits; an address that arrives over several reads is joined.
    while (!line.endsWith('\n') && !deadline.hasExpired() && m_daemon.waitForReadyRead(deadline.remainingTime()))
        line += m_daemon.readAll();
    m_address = QString::fromUtf8(line).trimmed();
    if (m_address.isEmpty()) {
        ADD_FAILURE() << "dbus-daemon did not start: " << ReadText(errorFile).toStdString();
        StopProcess(m_daemon);
        return;
    }

    m_connectionName = NextConnectionName();
    m_connection = QDBusConnection::connectToBus(m_address, m_connectionName);
    if (!m_connection.isConnected()) {
        ADD_FAILURE() << "Cannot connect to the private bus: " << m_connection.lastError().message().toStdString();
        return;
    }

    // The variable is overridden last, only once the connection works; resetting the optional
    // restores its earlier value.
    m_variableOverride.emplace(m_variable.constData(), m_address.toUtf8());
}

PrivateBus::~PrivateBus()
{
    // Order matters: mocks end while the daemon still runs, the connection is dropped before the
    // daemon stops, and the variable is restored last.
    m_mocks.clear();
    // Only a constructor that got as far as naming a connection has one to remove.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    StopProcess(m_daemon);
    m_variableOverride.reset();
}

bool PrivateBus::IsRunning() const
{
    return m_daemon.state() == QProcess::Running && m_connection.isConnected();
}

DBusMock *PrivateBus::StartTemplate(const QString &templateName, const QVariantMap &parameters)
{
    QStringList arguments{u"-m"_s, u"dbusmock"_s, u"--template"_s, templateName,
                          m_role == Role::System ? u"--system"_s : u"--session"_s};
    // Parameters go as one compact JSON object; {CanSuspend: "no"} becomes {"CanSuspend":"no"}.
    if (!parameters.isEmpty())
        arguments << u"--parameters"_s
                  << QString::fromUtf8(
                         QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact));

    // A separate Python run reads from the template's module which name and path it claims, so the
    // right name can be awaited.
    const QStringList names = TemplateNames(templateName);
    if (names.isEmpty())
        return nullptr;
    return Launch(arguments, names.at(0), names.at(1));
}

DBusMock *PrivateBus::StartMock(const QString &busName, const QString &path, const QString &interface)
{
    const QStringList arguments{u"-m"_s, u"dbusmock"_s, m_role == Role::System ? u"--system"_s : u"--session"_s,
                                busName, path,          interface};
    return Launch(arguments, busName, path);
}

DBusMock *PrivateBus::Launch(const QStringList &arguments, const QString &busName, const QString &path)
{
    if (!IsRunning()) {
        ADD_FAILURE() << "The private bus is not running";
        return nullptr;
    }
    // The mock is built before its process starts, so the process belongs to it from the
    // beginning.
    auto mock = std::unique_ptr<DBusMock>(new DBusMock(m_connection, busName, path));
    QProcessEnvironment environment = PythonEnvironment();
    // Gives the child this bus's address in the variable for its role, whatever value the copied
    // environment holds.
    environment.insert(QString::fromLatin1(m_variable), m_address);
    mock->m_process.setProcessEnvironment(environment);
    // The mock logs every call to its output; a file never fills up the way an unread pipe does.
    const QString stem = m_dir.filePath(u"mock-%1"_s.arg(m_mocks.size()));
    mock->m_process.setStandardOutputFile(stem + u".out"_s);
    mock->m_process.setStandardErrorFile(stem + u".err"_s);
    EndWithParent(mock->m_process);
    mock->m_process.start(PythonProgram, arguments);
    // On failure the unique_ptr destroys the mock, and its destructor stops the process.
    if (!WaitForName(busName, mock->m_process)) {
        ADD_FAILURE() << "python-dbusmock (" << arguments.join(u' ').toStdString() << ") did not claim "
                      << busName.toStdString() << ": " << ReadText(stem + u".err"_s).toStdString();
        return nullptr;
    }
    m_mocks.push_back(std::move(mock));
    // The bus keeps ownership; the pointer stays valid until the bus is destroyed, because a
    // growing vector moves only the unique_ptrs.
    return m_mocks.back().get();
}

bool PrivateBus::WaitForName(const QString &busName, QProcess &process) const
{
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired()) {
        QDBusMessage query = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                            u"org.freedesktop.DBus"_s, u"NameHasOwner"_s);
        query << busName;
        const QDBusMessage reply = m_connection.call(query, QDBus::Block, NameQueryTimeoutMs);
        // True means some process owns the name; an error reply or false keeps polling.
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool())
            return true;
        // A mock that exits before claiming its name ends the wait at once instead of after the
        // full deadline.
        if (process.state() == QProcess::NotRunning)
            return false;
        // Waits up to PollIntervalMs and returns early if the process ends, which the next round
        // then sees.
        process.waitForFinished(PollIntervalMs);
    }
    return false;
}

// ---- ScopedEnvironmentVariable ----

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char *name, const QByteArray &value)
    : m_name(name), m_previousValue(qgetenv(name)), m_hadPreviousValue(qEnvironmentVariableIsSet(name))
{
    // A null QByteArray removes the variable; an empty but non-null one sets it to an empty value.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    // Restores the earlier state exactly, telling a variable that was unset apart from one set to
    // an empty value.
    if (m_hadPreviousValue)
        qputenv(m_name.constData(), m_previousValue);
    else
        qunsetenv(m_name.constData());
}

// ---- logind ----

QStringList HeldInhibitors(DBusMock &logind)
{
    const QDBusMessage reply = logind.Call(u"org.freedesktop.login1.Manager"_s, u"ListInhibitors"_s, {});
    QStringList held;
    const auto list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        // Each entry has six fields; uid and pid are read only to get past them.
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        // A sleep inhibitor held by "x" for "y" in block mode reads "sleep|x|y|block".
        held << what + u'|' + who + u'|' + why + u'|' + mode;
    }
    list.endArray();
    return held;
}

QString AddOwnLogindSession(DBusMock &logind, const QString &sessionId)
{
    constexpr uint TestUid = 1000;
    // Arguments of the template's AddSession: session id, seat, uid, user name and the active
    // flag; the first reply argument is the new session's object path.
    const QDBusMessage added =
        logind.Call(MockInterface, u"AddSession"_s, {sessionId, u"seat0"_s, TestUid, u"tester"_s, true});
    if (added.type() != QDBusMessage::ReplyMessage)
        return {};
    const QString path = added.arguments().value(0).toString();
    // The Python body compares args[0] with this process's pid, filled in at %1, and returns the
    // session path, filled in at %2; pid 4242 makes the first line "if args[0] != 4242:".
    const QString code = uR"(if args[0] != %1:
    raise dbus.exceptions.DBusException('PID %d does not belong to any known session' % args[0],
                                        name='org.freedesktop.login1.NoSessionForPID')
ret = dbus.ObjectPath('%2'))"_s.arg(QCoreApplication::applicationPid())
                             .arg(path);
    // Signature u in, o out: one pid in, one object path out.
    if (!logind.AddMethod(u"org.freedesktop.login1.Manager"_s, {u"GetSessionByPID"_s, u"u"_s, u"o"_s, code}))
        return {};
    return path;
}

// ---- the family's monitor ----

DBusMock *StartFamilyMonitor(PrivateBus &bus)
{
    DBusMock *monitor = bus.StartMock(u"org.corvane.SystemMonitorSRV3"_s, u"/org/corvane/SystemMonitor"_s,
                                      u"org.corvane.SystemMonitor"_s);
    // An empty interface means the main interface; uxx is one unsigned 32-bit and two signed
    // 64-bit integers, and with no output and no code the mock only records each call.
    if (monitor && !monitor->AddMethod(QString(), {u"Command"_s, u"uxx"_s, QString(), QString()}))
        return nullptr;
    return monitor;
}

} // namespace corvane::test
