#include "diagnostics/log_files.h"

#include "diagnostics/user_notice.h"
#include "platform/textfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

namespace fs = std::filesystem;

constexpr QStringView PreviousGenerationSuffix = u"_prev.log";
// Length of ".log" (or any extension of that size) that the previous generation's name replaces.
constexpr qsizetype ReplacedSuffixLength = 4;

// A QString as a file-system path, or nothing for a name no file can have (an embedded NUL would
// otherwise cut the path short and name another file).
std::optional<fs::path> ToPath(const QString &name)
{
    if (name.isEmpty() || name.contains(QChar(u'\0')))
        return std::nullopt;
    return fs::path(QFile::encodeName(name).toStdString());
}

void WriteLines(platform::TextFile &file, const QStringList &lines)
{
    for (const QString &line : lines)
        platform::Tnt_WriteLnW(file,
                               std::u16string_view(QStringView(line).utf16(), static_cast<std::size_t>(line.size())));
}

bool IsRegularFile(const fs::path &path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::uintmax_t GetLogFileSize(const fs::path &path)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// A log file that cannot take its lines is told to the user once; the error log may be the very file that fails.
void NoticeWriteFailure(const fs::path &path, int error)
{
    QString reason = u"The log could not be written"_s;
    if (error != 0)
        reason += u": "_s + SystemErrorText(static_cast<std::uint32_t>(error));
    NoticeProblem(path.u16string(), reason.toStdU16String());
}

} // namespace

QString SystemErrorText(std::uint32_t code)
{
    QString text = QString::fromLocal8Bit(std::system_category().message(static_cast<int>(code)));
    while (!text.isEmpty()) {
        const QChar last = text.back();
        if (!last.isSpace() && last != u'.')
            break;
        text.chop(1);
    }
    return text;
}

void AppendLogLines(const QString &folder, const QString &fileName, QStringList &lines)
{
    try {
        const std::optional<fs::path> path = ToPath(fileName);
        // A name no file can have can never be created: the lines stay, like those of any uncreatable file.
        if (!path)
            return;
        CheckLogSize(fileName);
        if (IsRegularFile(*path)) {
            platform::TextFile file = platform::Tnt_AssignFileW(*path, false, true);
            WriteLines(file, lines);
            if (!file.Close())
                NoticeWriteFailure(*path, file.Error());
            // Lines for a file that exists but cannot be opened are given up, so they cannot pile up.
            lines.clear();
            return;
        }
        if (const std::optional<fs::path> folderPath = ToPath(folder)) {
            std::error_code ec;
            fs::create_directories(*folderPath, ec);
        }
        platform::TextFile file = platform::Tnt_AssignFileW(*path, false, true);
        if (!file.IsOpen()) {
            NoticeWriteFailure(*path, errno);
            return;
        }
        WriteLines(file, lines);
        if (!file.Close()) {
            NoticeWriteFailure(*path, file.Error());
            // Keep the lines for the next attempt and leave no half-written file to append them to.
            std::error_code ec;
            fs::remove(*path, ec);
            return;
        }
        lines.clear();
    } catch (...) {
    }
}

void CheckLogSize(const QString &fileName)
{
    const std::optional<fs::path> path = ToPath(fileName);
    if (!path || !IsRegularFile(*path))
        return;
    if (GetLogFileSize(*path) <= RotateAboveBytes)
        return;
    const std::optional<fs::path> previous =
        ToPath(fileName.chopped(std::min(ReplacedSuffixLength, fileName.size())) + PreviousGenerationSuffix);
    std::error_code ec;
    if (previous) {
        // Renaming replaces an older generation in one step; if that one cannot be removed, no copy is kept.
        if (!IsRegularFile(*previous) || fs::remove(*previous, ec))
            fs::rename(*path, *previous, ec);
    }
    fs::remove(*path, ec);
}

std::optional<std::vector<std::u16string>> ReadLogLines(const QString &fileName)
{
    try {
        const std::optional<fs::path> path = ToPath(fileName);
        if (!path || !IsRegularFile(*path))
            return std::nullopt;
        return platform::ReadTextLines(*path);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace corvane
