/*
 * Each test gets a writer whose timing is too slow to fire, so lines reach disk only when the test
 * calls SaveAllLogs or an error call flushes. Helpers convert between QString and raw UTF-16LE
 * bytes, write files byte for byte, and read them back through platform::ReadTextLines, as the
 * program does. Stamp, DateStamp and Run rebuild the exact prefixes the writer puts on its lines
 * from the same fake time, so expected lines can be compared whole.
 */
#pragma once

// The log writer tests' shared fixture: a writer on a fake clock over a temporary folder, and readers of its files.

#include "diagnostics/logwriter.h"

#include "diagnostics/locale_format.h"
#include "platform/textfile.h"
#include "helpers/fake_clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <thread>

using namespace Qt::Literals::StringLiterals;

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace corvane {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Long enough that the background thread never writes by itself: the tests write with SaveAllLogs.
inline constexpr LogWriterTiming ManualTiming{std::chrono::hours(1), std::chrono::hours(1)};

// The text that follows the time stamp on every run-event line.
inline const QString RunPrefix = u" Log (common): "_s;
// The tests expect this line twice at the end of each error block.
inline const QString Separator = u"========================================"_s;

inline fs::path ToFsPath(const QString &name)
{
    // encodeName gives the local 8-bit file-name bytes, so the std::filesystem path names the same
    // file as the writer's QString path.
    return fs::path(QFile::encodeName(name).toStdString());
}

inline std::string FileBytes(const QString &name)
{
    std::ifstream in(ToFsPath(name), std::ios::binary);
    // Reads the whole file as raw bytes. A missing file gives an empty string, because the stream
    // fails and the two iterators compare equal at once.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void PutBytes(const QString &name, const std::string &bytes)
{
    // trunc discards any earlier content, so the file holds exactly the given bytes.
    std::ofstream out(ToFsPath(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Utf16Le(const QString &text)
{
    std::string out;
    // Writes each UTF-16 code unit low byte first, so 'A' (0x0041) gives 41 00. A character
    // outside the BMP is already two units in QString and becomes four bytes.
    for (const QChar c : text) {
        out.push_back(static_cast<char>(c.unicode() & 0xFF));
        out.push_back(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// The file's lines as the program's reader sees them; a missing file has none.
inline QStringList FileLines(const QString &name)
{
    QStringList lines;
    if (const auto read = platform::ReadTextLines(ToFsPath(name))) {
        for (const std::u16string &line : *read)
            lines.append(QString::fromStdU16String(line));
    }
    return lines;
}

// A UTF-16LE log of the given lines, as the program writes them.
inline void PutLog(const QString &name, const QStringList &lines)
{
    // One byte order mark leads, and every line ends with CR LF, as in the writer's own files.
    std::string bytes = "\xFF\xFE";
    for (const QString &line : lines)
        bytes += Utf16Le(line + u"\r\n"_s);
    PutBytes(name, bytes);
}

inline QStringList Numbered(const QString &prefix, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(prefix + QString::number(i));
    return lines;
}

class LogWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Each test's writer writes into its own temporary folder; the trailing slash on m_folder
        // lets file names be appended directly.
        m_writer.SetLogFolder(m_folder);
    }

    QString Stamp() const
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.Now().time_since_epoch());
        // Converts the fake clock's moment to local time and formats it with the writer's own
        // LongTimeText, so the stamp matches whatever the locale makes of 14:03:27.
        return LongTimeText(QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime));
    }
    QString DateStamp() const
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.Now().time_since_epoch());
        return ShortDateLongTimeText(QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime));
    }
    QString Run(const QString &place) const { return Stamp() + RunPrefix + place; }
    QString Flushed() const { return Run(u"SaveAllLogs begin"_s); }
    QString MainLog() const { return m_folder + u"shutdown.log"_s; }
    QString ErrorLog() const { return m_folder + u"shutdown_error.log"_s; }
    QStringList FolderEntries() const { return QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }

    // Members are built in declaration order: m_dir must exist before m_folder reads its path, and
    // m_clock before m_writer takes it. Destruction runs in reverse, so the writer's last writes
    // happen before the folder is removed.
    QTemporaryDir m_dir;
    QString m_folder = m_dir.path() + u'/';
    test::FakeClock m_clock{test::LocalMoment(2026, 3, 1, 14, 3, 27)};
    LogWriter m_writer{m_clock, ManualTiming};
};

} // namespace corvane
