#include "platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

constexpr mode_t EveryoneMode = 0666; // less the umask
constexpr mode_t OwnerOnlyMode = 0600;
constexpr mode_t PermissionBits = 07777;
constexpr const char *TemporaryInfix = ".tmp-";
// Names already taken by a crashed writer's leftovers are skipped; this many tries is far more than needed.
constexpr int MaxNameAttempts = 100;

std::atomic<unsigned> temporaryCounter{0};

int CloseKeepingError(int fd, int error)
{
    if (::close(fd) != 0 && error == 0)
        return errno;
    return error;
}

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
    for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
        name = file.native() + TemporaryInfix + std::to_string(::getpid()) + '-' +
               std::to_string(temporaryCounter.fetch_add(1));
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

int ReplaceFileContent(const std::filesystem::path &file, std::string_view bytes, NewFileAccess access)
{
    struct stat existing
    {};
    const bool exists = ::stat(file.c_str(), &existing) == 0;
    std::string temporary;
    const int fd = CreateTemporary(file, access == NewFileAccess::OwnerOnly ? OwnerOnlyMode : EveryoneMode, temporary);
    if (fd < 0)
        return errno;

    int error = WriteAll(fd, bytes.data(), bytes.size());
    if (error == 0 && exists && ::fchmod(fd, existing.st_mode & PermissionBits) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    error = CloseKeepingError(fd, error);
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename itself reaches the disk only with the folder.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return 0;
}

} // namespace corvane::platform
