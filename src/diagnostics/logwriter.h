#pragma once

#include "diagnostics/log_files.h"
#include "diagnostics/log_thread.h"
#include "platform/clock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The program's log files in the log folder: "shutdown.log" (run and error lines, written in batches by a
// background thread), "shutdown_error.log" (one block per error, written at once) and their "_prev.log"
// generations. Any thread may log; no operation here ever throws to its caller.
//
// The free functions work on the one process-wide writer. Its inputs (log folder, logging switch, portable
// mode) are set by the configuration-folder code, and which files it may write at all by the program's start;
// the writer never computes them.
//
// Every value that reaches a line is escaped and cut here, where lines are composed: a control character or
// line break becomes a visible escape ("\n", "\x1B"), and a value longer than MaxLogValueLength is cut with a
// note of its full length. So no caller's value can start a line of its own or make one without bound.
namespace corvane {

/// The line that closes every error-log entry and error block, twice.
inline constexpr QStringView ErrorEntrySeparator = u"========================================";
/// The line before an entry's call stack.
inline constexpr QStringView CallStackHeading = u"Call stack: ";

/// The most characters of one value (place, message, parameters...) that a line quotes.
inline constexpr qsizetype MaxLogValueLength = 2000;
/// The most characters of one line that SaveLogToFile writes.
inline constexpr qsizetype MaxLogLineLength = 10000;

/// Which log files the program lets the writer write. The switches that erase the program's folders must not
/// have the log bring them back: the program decides at start-up and tells the writer.
enum class LogFilesAllowed
{
    All,
    NoneWhenPortable, ///< none while the program runs in portable mode
    None,
};

/// Text as a log line quotes it: every control character and line separator escaped ("\r", "\n", "\t",
/// "\xHH", "\uHHHH"), and cut after maxLength characters with " ... (N characters)" telling the full length.
QString LogQuoted(QStringView text, qsizetype maxLength = MaxLogValueLength);

/// Logs an ordinary (run) line: place is the routine or "form.Handler", parameters may be empty.
void CommonLogRunEvent(const QString &place, const QString &parameters = QString());

/// Logs an error line to the main log and appends an error block to the error log.
void CommonLogErrorEvent(const QString &function, const QString &message, const QString &parameters,
                         bool suppressReport = true, std::uint32_t lastError = 0);

/// Writes everything queued now, on the calling thread; with close, refuses every later line.
void SaveAllLogs(bool close);

/// Flushes and closes the logs at the end of the run.
void CloseAllLogs();

/// Appends "Last log entries:" and up to 21 of the last lines of the main log to lines.
void AddLastLogs(QStringList &lines);

/// Appends lines to the UTF-16LE file fileName and empties the list once written.
void SaveLogToFile(const QString &fileName, QStringList &lines);

/// Sets the log folder, a path ending in a separator; empty (the start) keeps lines waiting in memory.
void SetLogFolder(const QString &folder);
/// The log folder as last set.
QString GetLogFolder();
/// Switches the main log on or off ("no-logs.txt"); the error log is written either way.
void SetWriteLogs(bool enabled);
/// Whether the main log is written.
bool GetWriteLogs();
/// Tells the writer whether the program runs in portable mode (LogFilesAllowed::NoneWhenPortable depends on it).
void SetLogPortableMode(bool portable);
/// Tells the writer which files it may write; all until told otherwise.
void SetLogFilesAllowed(LogFilesAllowed allowed);
/// False while a line is being composed and queued (the unhandled-exception handler reads it).
bool GetLoggerIdle();
/// Sets the flag GetLoggerIdle reads.
void SetLoggerIdle(bool idle);
/// True while the main log is read back, or while the exception recorder writes an entry.
bool GetLogFileBusy();
/// Sets the flag GetLogFileBusy reads.
void SetLogFileBusy(bool busy);
/// The last error text accepted into the main log.
QString GetLastErrorText();
/// The re-entrant lock that serialises every log-file operation of the process.
std::recursive_mutex &LogLock();

/// One log writer with all of its state. The program has exactly one (ProcessLogWriter) and logs
/// through the free functions; tests and benchmarks make their own with a clock and timing of their own.
class LogWriter final : private LogThreadWork
{
public:
    /// With followApplication the writer refuses lines once the application's loop has been asked to quit.
    explicit LogWriter(const platform::Clock &clock, LogWriterTiming timing = {}, bool followApplication = false);
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;
    /// Stops the background thread, which writes what it has collected.
    ~LogWriter();

    /// See the free function of the same name.
    void CommonLogRunEvent(const QString &place, const QString &parameters = QString());
    /// See the free function of the same name.
    void CommonLogErrorEvent(const QString &function, const QString &message, const QString &parameters,
                             bool suppressReport = true, std::uint32_t lastError = 0);
    /// See the free function of the same name.
    void SaveAllLogs(bool close);
    /// See the free function of the same name.
    void CloseAllLogs() { SaveAllLogs(true); }
    /// See the free function of the same name.
    void AddLastLogs(QStringList &lines);
    /// See the free function of the same name.
    void SaveLogToFile(const QString &fileName, QStringList &lines);
    /// Stamps text with the time, filters repeats and queues it; true if it was queued.
    bool LogCommon(const QString &text);

    /// Sets the log folder (ending in a separator).
    void SetLogFolder(const QString &folder);
    /// The log folder.
    QString LogFolder() const;
    /// Switches the main log on or off.
    void SetWriteLogs(bool enabled) { m_writeLogs = enabled; }
    /// Whether the main log is written.
    bool WriteLogs() const { return m_writeLogs; }
    /// Whether the program runs in portable mode.
    void SetPortableMode(bool portable) { m_portableMode = portable; }
    /// Which files the writer may write.
    void SetFilesAllowed(LogFilesAllowed allowed) { m_filesAllowed = allowed; }
    /// From now on every line is refused, as when the application is terminating.
    void MarkApplicationTerminating() { m_terminating = true; }

    /// False while a line is being composed and queued.
    bool LoggerIdle() const { return m_loggerIdle; }
    /// Sets the flag LoggerIdle reads.
    void SetLoggerIdle(bool idle) { m_loggerIdle = idle; }
    /// True while the main log is read back or an exception entry is written.
    bool LogFileBusy() const { return m_logFileBusy; }
    /// Sets the flag LogFileBusy reads.
    void SetLogFileBusy(bool busy) { m_logFileBusy = busy; }
    /// Whether the logs have been closed; no line is accepted after that.
    bool LogsClosed() const { return m_logsClosed; }
    /// Whether the background thread exists (it is created by the first accepted line).
    bool HasLogThread() const;
    /// The last error text accepted.
    QString LastErrorText() const;
    /// The last ordinary text accepted.
    QString LastLogText() const;
    /// The re-entrant lock around every log-file operation.
    std::recursive_mutex &LogLock() { return m_logLock; }

private:
    bool LogMsg(const QString &text);
    void LogErr(const QString &text);
    void QueueRepeatSummaries();
    /// Queues a composed line of the main log.
    void Enqueue(QString line);
    // The background thread's work.
    Backlog WaitingLines() override;
    void CollectQueue() override;
    void WriteCollected() override;
    void FreeQueue() override;
    bool FilesAllowed() const;
    bool IsTerminating();
    void FollowApplication();

    const platform::Clock &m_clock;
    const LogWriterTiming m_timing;
    const bool m_followApplication;

    std::atomic<bool> m_logsClosed{false};
    std::atomic<bool> m_loggerIdle{true};
    std::atomic<bool> m_logFileBusy{false};
    std::atomic<bool> m_writeLogs{true};
    std::atomic<bool> m_portableMode{false};
    std::atomic<LogFilesAllowed> m_filesAllowed{LogFilesAllowed::All};
    std::atomic<bool> m_terminating{false};
    std::atomic<bool> m_applicationFollowed{false};
    QMetaObject::Connection m_quitConnection;

    // Guards the folder; never held while waiting for anything else.
    mutable std::mutex m_settingsMutex;
    QString m_logFolder;

    // Callers take only this lock, never one held during disk work, so logging never waits for the disk.
    // It guards the queue, the repeat filter and the thread. Re-entrant, because an exception recorder may
    // log from inside a failing log call. Order: m_logLock before m_queueLock.
    mutable std::recursive_mutex m_queueLock;
    QStringList m_queue;
    QString m_lastErrorText;
    QString m_lastLogText;
    std::int32_t m_errorRepeats = 0;
    std::int32_t m_logRepeats = 0;
    std::unique_ptr<TLogThread> m_thread;

    // Guards the collected lines and every file operation.
    std::recursive_mutex m_logLock;
    QStringList m_pendingLines;
};

/// The process-wide log writer behind the free functions; it lives until the process ends.
LogWriter &ProcessLogWriter();

} // namespace corvane
