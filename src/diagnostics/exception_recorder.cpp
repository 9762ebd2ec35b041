/*
 * Builds error-log entries for C++ exceptions as they are thrown, and supplies helpers for log
 * file names, exception messages, stack lines and time stamps. TJvDebugHandler installs the
 * platform throw hooks in its constructor, registers NotifyException as their notifier and starts
 * or stops stack tracking to follow m_stackTrackingEnable; the destructor undoes these steps in
 * reverse order. NotifyException, guarded by the writer's busy flag, has ComposeEntry build the
 * lines and passes them, closed by two separator lines, to the writer's SaveLogToFile. The entry
 * file name is shared across threads under a mutex and is also handed to the platform's
 * fatal-signal handler.
 */
#include "diagnostics/exception_recorder.h"

#include "diagnostics/locale_format.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <array>
#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

const QString GlobalErrorName = u"shutdown_global_error.log"_s;
// Where entries go when nobody has named a file: the program's folder, its title and this.
const QString FallbackLogSuffix = u"ERRORLOG.txt"_s;

// Exception classes of a network component pack, raised in the normal course of its work.
constexpr std::array ExcludedClassNames{u"EIdNotASocket", u"EIdConnectTimeout", u"EIdSocketError"};

// The comparison is exact and case-sensitive against each excluded name.
bool IsExcluded(const QString &className)
{
    for (const char16_t *excluded : ExcludedClassNames) {
        if (className == QStringView(excluded))
            return true;
    }
    return false;
}

QString FromPath(const std::filesystem::path &path)
{
    // The native path bytes are decoded with Qt's file name encoding, the counterpart of the
    // encodeName call in FilePathOf.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

} // namespace

QString ErrorLogFileName(const QString &logFolder)
{
    return logFolder + ErrorLogName;
}

QString GlobalErrorFileName(const QString &logFolder)
{
    return logFolder + GlobalErrorName;
}

QString ExceptionMessageText(const std::exception_ptr &exception)
{
    if (!exception)
        return {};
    try {
        // Rethrowing an exception_ptr does not pass the throw hook, so it records nothing.
        std::rethrow_exception(exception);
    } catch (const std::exception &error) {
        // what() is read as UTF-8; any exception of another type falls to the empty result.
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return {};
}

std::optional<QStringList> LastExceptionStackLines()
{
    const std::optional<std::vector<std::uintptr_t>> stack = platform::LastExceptionStack();
    if (!stack)
        return std::nullopt;
    QStringList lines;
    for (const std::u16string &line : platform::RenderStack(*stack))
        lines.append(QString::fromStdU16String(line));
    return lines;
}

QString EntryStamp(const platform::Clock &clock)
{
    // The clock's time point is cut to whole milliseconds and shown in local time.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now().time_since_epoch());
    return ShortDateLongTimeText(QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime));
}

std::optional<std::filesystem::path> FilePathOf(const QString &name)
{
    // An embedded NUL would end the name early once it reaches the system, so such a name gives
    // nothing rather than a different file.
    if (name.isEmpty() || name.contains(QChar(u'\0')))
        return std::nullopt;
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

TJvDebugHandler::TJvDebugHandler(QObject *owner) : TJvDebugHandler(ProcessLogWriter(), platform::SystemClock(), owner)
{}

TJvDebugHandler::TJvDebugHandler(LogWriter &writer, const platform::Clock &clock, QObject *owner)
    : QObject(owner), m_writer(writer), m_clock(clock)
{
    // Without the hooks nothing else is set up, and the destructor skips its teardown as well.
    m_hooksInstalled = platform::InstallExceptionHooks();
    if (!m_hooksInstalled)
        return;
    m_notifierId =
        platform::AddExceptionNotifier([this](const platform::ThrownException &thrown) { NotifyException(thrown); });
    // Tracking starts here when it is enabled, which it is by default, and m_trackingStarted
    // records this so that it can be stopped later.
    SyncStackTracking();
}

TJvDebugHandler::~TJvDebugHandler()
{
    if (!m_hooksInstalled)
        return;
    // Clearing the flag first makes SyncStackTracking stop tracking before the notifier and the
    // hooks are removed.
    m_stackTrackingEnable = false;
    SyncStackTracking();
    platform::RemoveExceptionNotifier(m_notifierId);
    platform::RemoveExceptionHooks();
}

void TJvDebugHandler::SetStackTrackingEnable(bool enabled)
{
    m_stackTrackingEnable = enabled;
    if (m_hooksInstalled)
        SyncStackTracking();
}

void TJvDebugHandler::SyncStackTracking()
{
    // The platform is called only on a change, so repeated Set calls with the same value start or
    // stop tracking at most once.
    if (m_stackTrackingEnable && !m_trackingStarted)
        platform::StartStackTracking();
    else if (!m_stackTrackingEnable && m_trackingStarted)
        platform::StopStackTracking();
    m_trackingStarted = m_stackTrackingEnable;
}

QString TJvDebugHandler::LogFileName() const
{
    std::lock_guard lock(m_fileNameMutex);
    return m_logFileName;
}

void TJvDebugHandler::SetLogFileName(const QString &fileName)
{
    {
        std::lock_guard lock(m_fileNameMutex);
        m_logFileName = fileName;
    }
    // The name is set each time the log folder is determined, so the crash files follow the folder here.
    platform::SetFatalSignalErrorLog(FilePathOf(fileName).value_or(std::filesystem::path()));
    const QString folder = m_writer.LogFolder();
    platform::SetFatalSignalGlobalErrorFile(folder.isEmpty() ? std::filesystem::path()
                                                             : FilePathOf(GlobalErrorFileName(folder)).value_or(""));
}

QString TJvDebugHandler::EntryFileName()
{
    std::lock_guard lock(m_fileNameMutex);
    if (m_logFileName.isEmpty() && QCoreApplication::instance() != nullptr)
        m_logFileName = QDir(QCoreApplication::applicationDirPath()).filePath(QCoreApplication::applicationName()) +
                        FallbackLogSuffix;
    return m_logFileName;
}

void TJvDebugHandler::NotifyException(const platform::ThrownException &thrown)
{
    // One entry at a time in the whole process; an exception raised meanwhile is not recorded.
    if (m_writer.LogFileBusy())
        return;
    // The flag is cleared after the catch-all, so an exception while writing cannot leave it set
    // and block every later entry.
    m_writer.SetLogFileBusy(true);
    try {
        // A thrown object whose type is unknown is never recorded.
        if (m_exceptionLogging && thrown.type != nullptr) {
            const QString className = QString::fromStdU16String(platform::TypeName(*thrown.type));
            if (!IsExcluded(className)) {
                QStringList entry = ComposeEntry(thrown, className);
                if (m_logToFile) {
                    // Two separator lines close each entry; ReadCrashEntry finds where an entry
                    // ends by this separator.
                    entry.append(ErrorEntrySeparator.toString());
                    entry.append(ErrorEntrySeparator.toString());
                    m_writer.SaveLogToFile(EntryFileName(), entry);
                }
            }
        }
    } catch (...) {
    }
    m_writer.SetLogFileBusy(false);
}

QStringList TJvDebugHandler::ComposeEntry(const platform::ThrownException &thrown, const QString &className)
{
    // A part that cannot be composed is left out; the rest is still written.
    QString place;
    try {
        // If the address cannot be placed, the heading still ends with "occured " and simply has
        // no place.
        place = PlaceText(thrown.raiseAddress);
    } catch (...) {
    }
    QStringList entry{EntryStamp(m_clock) + u" Exception "_s + className + u" occured "_s + place};
    if (const std::optional<std::u16string> message = platform::ExceptionMessage(thrown))
        entry.append(u"Message: "_s + QString::fromStdU16String(*message));
    try {
        // The main log's last lines come after the message and before the call stack.
        m_writer.AddLastLogs(entry);
    } catch (...) {
    }
    if (m_stackTrackingEnable) {
        try {
            // Because the hook runs on the throwing thread, that thread's last recorded stack is
            // this exception's.
            if (const std::optional<QStringList> stack = LastExceptionStackLines()) {
                QStringList lines{CallStackHeading.toString()};
                lines.append(*stack);
                entry.append(lines);
            }
        } catch (...) {
        }
    }
    return entry;
}

QString TJvDebugHandler::PlaceText(std::uintptr_t raiseAddress) const
{
    const platform::CodeLocation location = platform::LocateCodeAddress(raiseAddress);
    // With a source line the text reads "in <procedure> at <line> in file <path>"; without one it
    // gives only the module offset.
    if (location.HasSource())
        return u"in "_s + QString::fromStdU16String(location.procedure) + u" at "_s + QString::number(location.line) +
               u" in file "_s + FromPath(location.file);
    return u"at address "_s + QString::fromStdU16String(platform::CodeOffsetText(location.offset));
}

} // namespace corvane
