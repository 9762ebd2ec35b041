/*
 * Replaces a file's content by writing a temporary file beside it and renaming that over the
 * target, and sets a damaged file aside under a dated name while keeping only the newest such
 * copies. ReplaceFileContent first deletes temporaries left by writers whose process is gone. It
 * then creates its own uniquely named temporary, writes the bytes, copies the old file's
 * permission bits, syncs, closes and renames. On any failure it unlinks the temporary and returns
 * the errno value. The process-wide counter keeps temporary names apart within one process, and
 * the pid in the name keeps them apart across processes.
 */
#include "platform/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

// Passed to open, so the umask still takes bits away; when the target already exists, its own
// permission bits replace this mode after the write.
constexpr mode_t EveryoneMode = 0666; // less the umask
constexpr mode_t OwnerOnlyMode = 0600;
// Keeps the permission, setuid, setgid and sticky bits of st_mode and drops its file-type bits
// before fchmod.
constexpr mode_t PermissionBits = 07777;
constexpr const char *TemporaryInfix = ".tmp-";
// Names already taken by a crashed writer's leftovers are skipped; this many tries is far more than needed.
constexpr int MaxNameAttempts = 100;

constexpr const char *DamagedInfix = ".damaged-";
// Counts the terminating null, so it is 16 and sizes the strftime buffer, while DateTextSize - 1
// (15) is the length of the date text itself.
constexpr std::size_t DateTextSize = sizeof("YYYYMMDD-HHMMSS");

// Shared by every call in the process; fetch_add gives each name attempt its own number, even
// across threads.
std::atomic<unsigned> temporaryCounter{0};

// A bare name such as "settings.json" has no parent path, so its folder is ".".
std::filesystem::path FolderOf(const std::filesystem::path &file)
{
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// A temporary file is named "<file>.tmp-<pid>-<n>"; one whose writer no longer runs is a leftover of a crash.
void RemoveAbandonedTemporaries(const std::filesystem::path &file)
{
    const std::string prefix = file.filename().native() + TemporaryInfix;
    std::error_code error;
    for (std::filesystem::directory_iterator it(FolderOf(file), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        if (!name.starts_with(prefix))
            continue;
        // For "settings.json.tmp-4711-3", rest is "4711-3" and dash is 4; a name with no digits
        // before its first dash is skipped.
        const std::string rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos ||
            !std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(dash),
                         [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // A file is unlinked only when kill with signal 0 fails with ESRCH, meaning no such
        // process exists; this process's own pid, or EPERM for another user's process, leaves the
        // file alone.
        const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlink(it->path().c_str());
    }
}

// Closes fd in every case and returns the first error: a close failure is reported only when no
// earlier error was passed in.
int CloseKeepingError(int fd, int error)
{
    if (::close(fd) != 0 && error == 0)
        return errno;
    return error;
}

// Loops because write may take fewer bytes than asked; EINTR retries, any other failure returns
// its errno, and 0 means every byte was written.
int WriteAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Creates a temporary file of its own beside the target, so concurrent writers never share one.
int CreateTemporary(const std::filesystem::path &file, mode_t mode, std::string &name)
{
    // Each try takes a new counter value; O_EXCL makes open fail with EEXIST on a name that
    // already exists, and only that error moves on to the next name, while any other returns -1
    // with errno set.
    for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
        name = file.native() + TemporaryInfix + std::to_string(::getpid()) + '-' +
               std::to_string(temporaryCounter.fetch_add(1));
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    // Set so that the caller's "return errno" reports EEXIST once every tried name was taken.
    errno = EEXIST;
    return -1;
}

} // namespace

int ReplaceFileContent(const std::filesystem::path &file, std::string_view bytes, NewFileAccess access)
{
    struct stat existing
    {};
    // The target's mode is read before anything is written, so the replacement keeps the old
    // file's permissions.
    const bool exists = ::stat(file.c_str(), &existing) == 0;
    RemoveAbandonedTemporaries(file);
    std::string temporary;
    const int fd = CreateTemporary(file, access == NewFileAccess::OwnerOnly ? OwnerOnlyMode : EveryoneMode, temporary);
    if (fd < 0)
        return errno;

    int error = WriteAll(fd, bytes.data(), bytes.size());
    // Runs only when the write succeeded and the target existed; a new file keeps the mode it was
    // created with.
    if (error == 0 && exists && ::fchmod(fd, existing.st_mode & PermissionBits) != 0)
        error = errno;
    // The data reaches the disk before the rename, so the target's name never points at content
    // still only in memory.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    error = CloseKeepingError(fd, error);
    // rename replaces the target in one step, so readers see either the old content or the new,
    // never a half-written file.
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0)
        error = errno;
    // Up to here the target is untouched, so on any failure only the temporary needs removing.
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename itself reaches the disk only with the folder.
    const std::filesystem::path folder = FolderOf(file);
    // A failure to open or sync the folder is not reported; the new content is already in place
    // under the target's name.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return 0;
}

SetAsideResult SetAsideDamagedFile(const std::filesystem::path &file, bool move)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[DateTextSize] = {};
    // Local time, so copy names follow the user's clock.
    std::strftime(date, sizeof date, "%Y%m%d-%H%M%S", &local);

    // Copies are ordered by date, then by the number that parts copies made within one second.
    const std::string prefix = file.filename().native() + DamagedInfix;
    const auto orderOf = [&](const std::string &name) {
        // For "a.json.damaged-YYYYMMDD-HHMMSS-2" the stamp is the 15 date characters and the
        // number, 2, is read after the dash at prefix.size() + 16; a name that ends at the date
        // counts as 1.
        const std::string stamp = name.substr(prefix.size(), DateTextSize - 1);
        const std::size_t numberAt = prefix.size() + DateTextSize;
        const long number = name.size() > numberAt ? std::strtol(name.c_str() + numberAt, nullptr, 10) : 1;
        return std::pair(stamp, number);
    };
    std::vector<std::pair<std::pair<std::string, long>, std::filesystem::path>> copies;
    std::error_code error;
    for (std::filesystem::directory_iterator it(FolderOf(file), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        // A name shorter than the prefix plus 15 date characters is not one of these copies.
        if (name.starts_with(prefix) && name.size() >= prefix.size() + DateTextSize - 1)
            copies.emplace_back(orderOf(name), it->path());
    }
    // Takes one past the highest number already used in this second: a plain copy (1) and a "-2"
    // copy give 3, and no copy in this second gives 1.
    long number = 1;
    for (const auto &copy : copies) {
        if (copy.first.first == date)
            number = std::max(number, copy.first.second + 1);
    }
    SetAsideResult result;
    // Number 1 gets no suffix, so the first copy in a second is just the dated name.
    result.copy = file.native() + DamagedInfix + date + (number > 1 ? '-' + std::to_string(number) : std::string());

    if (move)
        std::filesystem::rename(file, result.copy, error);
    else
        std::filesystem::copy_file(file, result.copy, error);
    // When the move or copy fails, nothing is pruned and the intended name comes back with the
    // error's value.
    if (error) {
        result.error = error.value();
        return result;
    }
    // The new copy joins the list so that the pruning below counts it.
    copies.emplace_back(std::pair(std::string(date), number), result.copy);
    // Date text sorts like time, so sorting by (stamp, number) puts the oldest copies first.
    std::sort(copies.begin(), copies.end());
    // Removes all but the last KeptDamagedCopies entries; with five copies and three kept, i runs
    // over 0 and 1. Removal errors are ignored.
    for (std::size_t i = 0; i + KeptDamagedCopies < copies.size(); ++i)
        std::filesystem::remove(copies[i].second, error);
    return result;
}

} // namespace corvane::platform
