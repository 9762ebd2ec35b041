#pragma once

#include "diagnostics/exception_recorder.h"
#include "diagnostics/logwriter.h"
#include "helpers/fake_clock.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <ostream>
#include <string>

// Readable failure messages for texts.
void PrintTo(const QString &text, std::ostream *os);

namespace corvane::test {

/// Long enough that the log thread never writes by itself: the tests flush with SaveAllLogs.
inline constexpr LogWriterTiming ManualLogTiming{std::chrono::hours(1), std::chrono::hours(1)};
/// Forty equals signs, the line that closes every error-log entry (twice).
inline const QString EntrySeparator = QStringLiteral("========================================");

/// Matches a text that contains text.
MATCHER_P(HasText, text, "contains \"" + QString(text).toStdString() + "\"")
{
    return arg.contains(text);
}

/// The lines of a UTF-16LE file as the program's reader sees them; none for a missing file.
QStringList FileLines(const QString &name);
/// The first bytes of a file; empty for a missing one.
std::string FileStart(const QString &name, std::size_t count);

/// A log writer and an exception recorder on a temporary log folder, with a clock that stands still.
struct CaptureBench
{
    CaptureBench();

    QString ErrorLog() const { return ErrorLogFileName(folder); }
    QString GlobalErrorFile() const { return GlobalErrorFileName(folder); }
    QString MainLog() const { return folder + QStringLiteral("shutdown.log"); }
    /// How entries and error blocks are stamped.
    QString Stamp() const { return EntryStamp(clock); }
    /// The error log's lines from the first one that starts an entry for className, up to its second separator.
    QStringList EntryFor(const QString &className) const;

    QTemporaryDir dir;
    QString folder;
    FakeClock clock;
    LogWriter writer;
    TJvDebugHandler handler;
};

} // namespace corvane::test
