#pragma once

#include "diagnostics/logwriter.h"
#include "platform/clock.h"
#include "platform/exceptions.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>

// The exception recorder: told of every C++ exception at the moment it is thrown, on whatever thread and
// whether or not something catches it later, it appends an entry to the error log (time, class, where it was
// thrown, its message, the last lines of the main log and the call stack). Only routine network errors are
// left out. Nothing here ever throws to its caller.
namespace corvane {

/// The error log in a log folder (ending in a separator), which also receives the exception entries.
QString ErrorLogFileName(const QString &logFolder);
/// The file in a log folder that holds the last unhandled exception with its call stack.
QString GlobalErrorFileName(const QString &logFolder);
/// The message of an exception: what() for a std::exception, empty for anything else.
QString ExceptionMessageText(const std::exception_ptr &exception);
/// The call stack of the calling thread's last thrown exception, one line per frame; nothing if none was
/// recorded for it.
std::optional<QStringList> LastExceptionStackLines();
/// The clock's current moment in the user's short date and long time formats, as entries are stamped.
QString EntryStamp(const platform::Clock &clock);
/// A file name as a path; nothing for a name no file can have (empty, or with an embedded NUL).
std::optional<std::filesystem::path> FilePathOf(const QString &name);

/// The capture object: one per program, created at start-up and owned by the application object.
class TJvDebugHandler final : public QObject
{
    Q_OBJECT

public:
    /// Records into the process-wide log writer, stamped by the system clock.
    explicit TJvDebugHandler(QObject *owner = nullptr);
    /// Records into writer, stamped by clock; both must outlive the object.
    TJvDebugHandler(LogWriter &writer, const platform::Clock &clock, QObject *owner = nullptr);
    /// Stops recording: no notification runs once this returns.
    ~TJvDebugHandler() override;
    Q_DISABLE_COPY_MOVE(TJvDebugHandler)

    /// Whether exceptions are recorded at all.
    bool ExceptionLogging() const { return m_exceptionLogging; }
    /// Switches recording on or off.
    void SetExceptionLogging(bool enabled) { m_exceptionLogging = enabled; }
    /// Whether the call stack of each exception is recorded and written.
    bool StackTrackingEnable() const { return m_stackTrackingEnable; }
    /// Starts or stops recording the call stack at each throw.
    void SetStackTrackingEnable(bool enabled);
    /// Whether entries are written to LogFileName.
    bool LogToFile() const { return m_logToFile; }
    /// Switches writing entries on or off.
    void SetLogToFile(bool enabled) { m_logToFile = enabled; }
    /// The file receiving the entries; empty until set.
    QString LogFileName() const;
    /// Sets the file receiving the entries; a crash writes its entry there too, and its global error file
    /// in the writer's current log folder.
    void SetLogFileName(const QString &fileName);
    /// Whether the throw hook is in place, so that exceptions reach NotifyException.
    bool HooksInstalled() const { return m_hooksInstalled; }

    /// Writes the entry of one thrown exception; the hook calls it on the throwing thread.
    void NotifyException(const platform::ThrownException &thrown);

private:
    void SyncStackTracking();
    QStringList ComposeEntry(const platform::ThrownException &thrown, const QString &className);
    QString PlaceText(std::uintptr_t raiseAddress) const;
    QString EntryFileName();

    LogWriter &m_writer;
    const platform::Clock &m_clock;
    std::atomic<bool> m_exceptionLogging{true};
    std::atomic<bool> m_stackTrackingEnable{true};
    std::atomic<bool> m_logToFile{true};
    bool m_hooksInstalled = false;
    bool m_trackingStarted = false;
    int m_notifierId = 0;
    mutable std::mutex m_fileNameMutex;
    QString m_logFileName;
};

} // namespace corvane
