/*
 * Helpers that read the files the log writer produces, plus a bench of writer, clock and debug
 * handler on a temporary folder. FileLines goes through the program's own text reader, so tests
 * see lines as the program does, while FileStart reads raw bytes. EntryFor scans the error log for
 * an entry's first line and returns the entry through its two closing separators.
 */
#include "capture_test_support.h"

#include "platform/textfile.h"

#include <QFile>

#include <filesystem>
#include <fstream>

using namespace Qt::Literals::StringLiterals;

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace corvane::test {

QStringList FileLines(const QString &name)
{
    QStringList lines;
    // A failed or missing read leaves the list empty rather than reporting an error.
    if (const auto read = platform::ReadTextLines(std::filesystem::path(QFile::encodeName(name).toStdString()))) {
        for (const std::u16string &line : *read)
            lines.append(QString::fromStdU16String(line));
    }
    return lines;
}

std::string FileStart(const QString &name, std::size_t count)
{
    std::ifstream in(QFile::encodeName(name).toStdString(), std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    // Shrinks the buffer to what was actually read, so a short file gives fewer bytes and a
    // missing one gives none.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Members are built in declaration order: dir before folder, and clock before the writer and
// handler that take it.
CaptureBench::CaptureBench()
    : folder(dir.path() + u'/'), clock(LocalMoment(2026, 3, 1, 14, 3, 27)), writer(clock, ManualLogTiming),
      handler(writer, clock)
{
    writer.SetLogFolder(folder);
    handler.SetLogFileName(ErrorLogFileName(folder));
}

QStringList CaptureBench::EntryFor(const QString &className) const
{
    const QStringList lines = FileLines(ErrorLog());
    const QString start = u" Exception "_s + className + u" occured "_s;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains(start))
            continue;
        qsizetype end = i;
        int separators = 0;
        // Stops just past the second separator, or at the file's end if the entry lacks
        // separators.
        while (end < lines.size() && separators < 2)
            separators += lines[end++] == EntrySeparator ? 1 : 0;
        return lines.mid(i, end - i);
    }
    return {};
}

} // namespace corvane::test
