#pragma once

#include "diagnostics/logwriter.h"
#include "platform/textfile.h"
#include "support/brix_utils.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

/// Shows a QString as its text when an expectation fails.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace corvane::test {

/// Points the program's log writer at a private folder while it lives and reads back what was written there.
class LogCapture
{
public:
    LogCapture()
    {
        EXPECT_TRUE(m_dir.isValid());
        SetLogFolder(m_dir.path() + QLatin1Char('/'));
        SetWriteLogs(true);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    ~LogCapture()
    {
        SaveAllLogs(false);
        SetLogFolder(QString());
    }

    /// The lines of the main log, after writing out what is queued.
    QStringList MainLog() const
    {
        SaveAllLogs(false);
        return Read(QStringLiteral("shutdown.log"));
    }
    /// The lines of the error log, which is written at once.
    QStringList ErrorLog() const { return Read(QStringLiteral("shutdown_error.log")); }
    /// How many error blocks begin with a line matching the pattern; the main-log lines a block quotes
    /// after "Last log entries:" do not count.
    qsizetype ErrorBlocks(const QString &pattern) const
    {
        // A block's first line is the date and time, ": " and the error text, which begins with a blank.
        return Count(ErrorLog(), QStringLiteral(":  ") + pattern);
    }

    /// How many lines match the pattern.
    static qsizetype Count(const QStringList &lines, const QString &pattern)
    {
        const QRegularExpression re(pattern);
        return std::count_if(lines.begin(), lines.end(),
                             [&re](const QString &line) { return re.match(line).hasMatch(); });
    }

private:
    QStringList Read(const QString &name) const
    {
        const auto lines = platform::ReadTextLines(PathFromText(m_dir.filePath(name)));
        QStringList result;
        if (lines) {
            for (const auto &line : *lines)
                result << QString::fromStdU16String(line);
        }
        return result;
    }

    QTemporaryDir m_dir;
};

} // namespace corvane::test
