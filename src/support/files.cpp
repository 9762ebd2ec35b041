#include "support/files.h"

#include "diagnostics/logwriter.h"
#include "platform/path_rules.h"
#include "support/brix_utils.h"

#include <QFile>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace fs = std::filesystem;

namespace {

/// Paths shorter than this are never names of files.
constexpr qsizetype kMinimumPathLength = 3;
/// The list of sources has to fit a buffer of this many characters with its terminator.
constexpr qsizetype kSourceListCapacity = 260;
constexpr char16_t kSourceSeparator = u';';
/// How many numbered names a colliding copy tries before it gives up.
constexpr int kMaxCollisionNumber = 10000;
constexpr int kFirstCollisionNumber = 2;

bool IsExistingFile(const fs::path &path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

bool HasWildcard(const std::u16string &name)
{
    return name.find_first_of(u"*?") != std::u16string::npos;
}

bool MatchesPattern(std::u16string_view name, std::u16string_view pattern)
{
    // Iterative matching with one backtracking point for the last "*" seen.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starPattern = std::u16string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::u16string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

/// Wildcards as the shell reads them: a pattern ending in ".*" also takes names without an extension.
bool MatchesShellPattern(std::u16string_view name, std::u16string_view pattern)
{
    if (MatchesPattern(name, pattern))
        return true;
    constexpr std::u16string_view anyExtension = u".*";
    return pattern.ends_with(anyExtension) &&
           MatchesPattern(name, pattern.substr(0, pattern.size() - anyExtension.size()));
}

/// Expands one source into the entries it names; false when it names nothing that can be read.
bool ExpandSource(const QString &source, std::vector<fs::path> &entries)
{
    const fs::path path = PathFromText(source);
    const std::u16string pattern = path.filename().u16string();
    std::error_code error;
    if (!HasWildcard(pattern)) {
        if (!fs::exists(fs::symlink_status(path, error)))
            return false;
        entries.push_back(path);
        return true;
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(u".");
    fs::directory_iterator it(folder, error);
    if (error)
        return false;
    for (const fs::directory_entry &entry : it) {
        if (MatchesShellPattern(entry.path().filename().u16string(), pattern))
            entries.push_back(entry.path());
    }
    return true;
}

/// The first name "stem (N)ext" that is free in the folder; folders keep their whole name as stem.
fs::path FreeName(const fs::path &folder, const fs::path &name, bool isFolder)
{
    const std::u16string stem = isFolder ? name.u16string() : name.stem().u16string();
    const std::u16string extension = isFolder ? std::u16string() : name.extension().u16string();
    for (int number = kFirstCollisionNumber; number <= kMaxCollisionNumber; ++number) {
        const fs::path candidate =
            folder / (stem + u" (" + QString::number(number).toStdU16String() + u")" + extension);
        std::error_code error;
        // Only a name that is surely free will do: not_found, not an unreadable folder.
        if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found)
            return candidate;
    }
    return {};
}

bool IsSameOrInside(const fs::path &inner, const fs::path &outer)
{
    std::error_code error;
    const fs::path a = fs::weakly_canonical(inner, error);
    if (error)
        return false;
    const fs::path b = fs::weakly_canonical(outer, error);
    if (error)
        return false;
    const fs::path relative = a.lexically_relative(b);
    return !relative.empty() && *relative.begin() != fs::path(u"..");
}

bool CopyEntry(const fs::path &source, const fs::path &folder, bool move, bool silent)
{
    std::error_code error;
    const bool isFolder = fs::is_directory(fs::symlink_status(source, error));
    // A folder copied into itself would grow for as long as the copy runs.
    if (isFolder && IsSameOrInside(folder, source))
        return false;

    fs::path target = folder / source.filename();
    const bool taken = fs::exists(fs::symlink_status(target, error));
    const bool itself = taken && fs::equivalent(source, target, error);
    if (taken && (!silent || itself)) {
        target = FreeName(folder, source.filename(), isFolder);
        if (target.empty())
            return false;
    }

    if (move) {
        error.clear();
        fs::rename(source, target, error);
        if (!error)
            return true;
        // Across file systems, or onto a folder that is already there: copy, then remove the original.
    }

    auto options = fs::copy_options::copy_symlinks;
    if (isFolder)
        options |= fs::copy_options::recursive;
    if (silent)
        options |= fs::copy_options::overwrite_existing;
    error.clear();
    fs::copy(source, target, options, error);
    if (error)
        return false;
    if (move) {
        fs::remove_all(source, error);
        return !error;
    }
    return true;
}

} // namespace

bool FileExistsWow64(const QString &path)
{
    const QString trimmed = Trim(path);
    if (trimmed.size() < kMinimumPathLength || trimmed.contains(QChar(u'\0')))
        return false;
    // The system's own rules: characters it forbids in names, and shares of other machines, which count as present
    // without being asked for.
    for (const char16_t c : platform::ForbiddenPathCharacters()) {
        if (trimmed.contains(QChar(c)))
            return false;
    }
    if (platform::IsNetworkPath(trimmed.toStdU16String()))
        return true;
    if (IsWow64())
        return FileExists64(trimmed);
    return IsExistingFile(PathFromText(trimmed));
}

bool FileExists64(const QString &path)
{
    return WideFileExists(path);
}

bool CheckAllowCreateFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    QFile created(path);
    if (created.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
        created.close();
        created.remove();
        return true;
    }
    // The file was there already (or appeared meanwhile): it is opened as it is, never truncated or removed.
    QFile existing(path);
    if (existing.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        existing.close();
        return true;
    }
    return false;
}

bool ForceDirectories(const QString &path)
{
    std::error_code error;
    fs::create_directories(PathFromText(path), error);
    if (!error && fs::is_directory(PathFromText(path), error))
        return true;
    CommonLogErrorEvent(u"ForceDirectories"_s, u"General fail"_s, u"Dir="_s + path, true,
                        static_cast<std::uint32_t>(error.value()));
    return false;
}

bool CopyFiles(const QString &sources, const QString &destination, bool move, bool silent)
{
    if (sources.size() >= kSourceListCapacity || destination.isEmpty())
        return false;
    std::vector<fs::path> entries;
    bool complete = true;
    bool named = false;
    for (const QString &source : sources.split(kSourceSeparator, Qt::SkipEmptyParts)) {
        named = true;
        complete = ExpandSource(source, entries) && complete;
    }
    if (!named)
        return false;

    const fs::path folder = PathFromText(destination);
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error))
        return false;
    for (const fs::path &entry : entries)
        complete = CopyEntry(entry, folder, move, silent) && complete;
    return complete;
}

bool WideFileExists(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return false;
    return IsExistingFile(PathFromText(path));
}

} // namespace corvane
