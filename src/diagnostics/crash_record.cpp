#include "diagnostics/crash_record.h"

#include "diagnostics/exception_recorder.h"
#include "diagnostics/user_notice.h"
#include "platform/atomic_file.h"
#include "platform/exceptions.h"
#include "platform/textfile.h"

#include <QRegularExpression>
#include <QStringList>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

namespace fs = std::filesystem;

// The marker holds one number.
constexpr std::size_t MaxMarkerBytes = 64;
// The error log is rotated at about 300 kB; a file far larger than that is not one the handler wrote to.
constexpr std::size_t MaxErrorLogBytes = 8 * 1024 * 1024;
constexpr std::string_view Utf16LeMark = "\xFF\xFE";
const QString LocatedStackHeading = u"Call stack with source lines, looked up at the next start:"_s;
const QString MessageStart = u"Message: "_s;

// Lines as the error log holds them: UTF-16LE, each ended by CR LF.
std::string EncodedLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return {};
    const QString text = lines.join(u"\r\n"_s) + u"\r\n"_s;
    return platform::EncodeUtf16Le(
        std::u16string_view(QStringView(text).utf16(), static_cast<std::size_t>(text.size())));
}

// The entry's frames located in the modules this process has loaded, where they are the files that crashed.
QStringList LocatedStack(const CrashEntry &entry, fs::file_time_type crashTime, int &located)
{
    std::map<QString, std::vector<std::size_t>> framesOf;
    for (std::size_t i = 0; i < entry.frames.size(); ++i)
        framesOf[entry.frames[i].module].push_back(i);
    std::vector<platform::CodeLocation> locations(entry.frames.size());
    for (const auto &[module, indexes] : framesOf) {
        std::vector<platform::ModuleAddress> addresses;
        for (const std::size_t i : indexes) {
            locations[i].module = module.toStdU16String();
            locations[i].offset = entry.frames[i].offset;
            // The stack begins at the faulting instruction; every later frame is a return address.
            addresses.push_back({entry.frames[i].offset, i != 0 || entry.frames[i].offset != entry.faultOffset});
        }
        const std::optional<fs::path> file = platform::LoadedModuleFile(module.toStdU16String());
        std::error_code ec;
        if (!file || fs::last_write_time(*file, ec) > crashTime || ec)
            continue;
        const std::vector<platform::CodeLocation> found = platform::LocateInModuleFile(*file, addresses);
        for (std::size_t k = 0; k < indexes.size() && k < found.size(); ++k) {
            locations[indexes[k]] = found[k];
            locations[indexes[k]].module = module.toStdU16String();
        }
    }
    QStringList lines{LocatedStackHeading};
    for (const platform::CodeLocation &location : locations) {
        lines.append(QString::fromStdU16String(platform::StackFrameText(location)));
        if (location.HasSource())
            ++located;
    }
    return lines;
}

} // namespace

std::optional<std::size_t> CrashMarkerOffset(std::string_view marker)
{
    std::size_t value = 0;
    std::size_t digits = 0;
    for (const char c : marker) {
        if (c == '\n')
            break;
        if (c < '0' || c > '9' || ++digits > 12)
            return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

std::optional<CrashEntry> ReadCrashEntry(const std::string &log, std::size_t offset)
{
    if (!log.starts_with(Utf16LeMark) || offset < Utf16LeMark.size() || offset >= log.size() || offset % 2 != 0)
        return std::nullopt;
    // An entry begins a line.
    if (offset > Utf16LeMark.size() && std::string_view(log).substr(offset - 4, 4) != std::string_view("\r\0\n\0", 4))
        return std::nullopt;
    const std::vector<std::u16string> lines =
        platform::SplitLines(platform::DecodeText(std::string(Utf16LeMark) + log.substr(offset)));
    // The handler stamps its entries in one fixed form, whatever the user's formats.
    static const QRegularExpression header(
        u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Exception (SIG[A-Z]+) occured at address ([0-9A-F]+)$"_s);
    static const QRegularExpression frameLine(u"^\\(([0-9A-F]+)\\)\\{(.+)\\}$"_s);
    if (lines.empty())
        return std::nullopt;
    const QRegularExpressionMatch first = header.match(QString::fromStdU16String(lines.front()));
    if (!first.hasMatch())
        return std::nullopt;
    CrashEntry entry;
    entry.signalName = first.captured(1);
    entry.faultOffset = first.captured(2).toULongLong(nullptr, 16);
    QStringList entryLines;
    bool inStack = false;
    for (const std::u16string &text : lines) {
        const QString line = QString::fromStdU16String(text);
        if (line == ErrorEntrySeparator) {
            // The separators must be where the lines before them say, or the file is not as it was written.
            entry.separatorsAt = offset + EncodedLines(entryLines).size();
            if (!std::string_view(log)
                     .substr(std::min(entry.separatorsAt, log.size()))
                     .starts_with(EncodedLines({ErrorEntrySeparator.toString()})))
                return std::nullopt;
            return entry;
        }
        if (line == LocatedStackHeading)
            return std::nullopt; // completed already
        if (entry.message.isEmpty() && line.startsWith(MessageStart))
            entry.message = line.mid(MessageStart.size());
        if (line == CallStackHeading) {
            inStack = true;
        } else if (inStack) {
            const QRegularExpressionMatch frame = frameLine.match(line);
            if (frame.hasMatch())
                entry.frames.push_back(CrashFrame{frame.captured(2), frame.captured(1).toULongLong(nullptr, 16)});
        }
        entryLines.append(line);
    }
    return std::nullopt;
}

std::optional<CrashRecord> CompleteCrashRecord(LogWriter &writer)
{
    const QString folder = writer.LogFolder();
    if (folder.isEmpty())
        return std::nullopt;
    const QString errorLogName = ErrorLogFileName(folder);
    const std::optional<fs::path> errorLog = FilePathOf(errorLogName);
    if (!errorLog)
        return std::nullopt;
    const fs::path markerFile = platform::CrashMarkerFile(*errorLog);
    std::error_code ec;
    const fs::file_time_type crashTime = fs::last_write_time(markerFile, ec);
    if (ec)
        return std::nullopt;
    const std::optional<std::string> marker = platform::ReadFileBytes(markerFile, MaxMarkerBytes);
    // Gone before anything else, so that a crash while completing the entry cannot come back at every start.
    fs::remove(markerFile, ec);

    CrashRecord record;
    record.errorLog = errorLogName;
    // No entry begins at 0, where the byte order mark is: ReadCrashEntry refuses it.
    const std::size_t offset = (marker ? CrashMarkerOffset(*marker) : std::nullopt).value_or(0);
    std::optional<std::string> log = platform::ReadFileBytes(*errorLog, MaxErrorLogBytes);
    std::optional<CrashEntry> entry = log ? ReadCrashEntry(*log, offset) : std::nullopt;
    QString message;
    if (entry) {
        record.signalName = entry->signalName;
        record.frames = static_cast<int>(entry->frames.size());
        message = entry->message;
        const QStringList located = LocatedStack(*entry, crashTime, record.framesLocated);
        // Other threads may log meanwhile: the entry is checked again and the file replaced under the log's lock.
        std::lock_guard lock(writer.LogLock());
        log = platform::ReadFileBytes(*errorLog, MaxErrorLogBytes);
        entry = log ? ReadCrashEntry(*log, offset) : std::nullopt;
        if (entry) {
            const std::string content =
                log->substr(0, entry->separatorsAt) + EncodedLines(located) + log->substr(entry->separatorsAt);
            record.completed = platform::ReplaceFileContent(*errorLog, content) == 0;
        }
    }

    QString reason = u"The program ended unexpectedly the last time it ran"_s;
    if (!message.isEmpty())
        reason += u" ("_s + message + u")"_s;
    reason += u". What it was doing then is recorded in this file."_s;
    NoticeProblem(errorLog->u16string(), reason.toStdU16String());
    return record;
}

} // namespace corvane
