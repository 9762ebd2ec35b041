#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvane {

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

} // namespace corvane
