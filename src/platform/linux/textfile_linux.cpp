#include "platform/textfile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// Text files on POSIX file descriptors. Linux has no share modes: the log writer's own lock is what keeps
// two writers of one file apart.
namespace corvane::platform {

namespace {

// The first read of a file whose size the system does not report.
constexpr std::size_t InitialReadSize = 4096;
// Files are created with these permissions less the umask, like any other user file.
constexpr mode_t NewFileMode = 0666;

// A path with an embedded NUL would silently name a different file once cut short by the system.
bool IsUsablePath(const std::filesystem::path &path)
{
    const std::string &native = path.native();
    return !native.empty() && native.find('\0') == std::string::npos;
}

int OpenRetrying(const char *path, int flags, mode_t mode = 0)
{
    int fd = -1;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Opens without blocking on a FIFO or device, then insists on a regular file; blocking mode is restored.
int OpenRegularFile(const std::filesystem::path &path, int flags, struct stat &info)
{
    const int fd = OpenRetrying(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, NewFileMode);
    if (fd < 0)
        return -1;
    const bool statFailed = ::fstat(fd, &info) != 0;
    if (statFailed || !S_ISREG(info.st_mode)) {
        const int error = statFailed ? errno : (S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        ::close(fd);
        errno = error;
        return -1;
    }
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags >= 0)
        ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
    return fd;
}

} // namespace

int TextFile::WriteRaw(Handle handle, const char *data, std::size_t size)
{
    return WriteAll(static_cast<int>(handle), data, size) ? 0 : errno;
}

int TextFile::CloseRaw(Handle handle)
{
    // After EINTR the descriptor is gone all the same; nothing was lost.
    return ::close(static_cast<int>(handle)) != 0 && errno != EINTR ? errno : 0;
}

TextFile Tnt_AssignFileW(const std::filesystem::path &path, bool rewrite, bool forWrite)
{
    if (!IsUsablePath(path))
        return {};
    struct stat info
    {};
    const bool exists = ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    if (rewrite && exists)
        ::unlink(path.c_str());

    const int fd = OpenRegularFile(path, forWrite ? (O_WRONLY | O_CREAT) : O_RDONLY, info);
    if (fd < 0)
        return {};
    TextFile file(fd);
    if (forWrite) {
        // An existing but empty file needs the mark as much as a new one, or readers would take it for UTF-8.
        // The first failure's error number is what Close reports (a full disk fails the mark already).
        if (!exists || rewrite || info.st_size == 0) {
            if (::ftruncate(fd, 0) != 0 || !WriteAll(fd, Utf16LeBom.data(), Utf16LeBom.size()))
                file.Fail(errno);
        }
        if (::lseek(fd, 0, SEEK_END) < 0)
            file.Fail(errno);
    }
    return file;
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path &path, std::size_t maxSize)
{
    if (!IsUsablePath(path)) {
        errno = EINVAL;
        return std::nullopt;
    }
    struct stat info
    {};
    const int fd = OpenRegularFile(path, O_RDONLY, info);
    if (fd < 0)
        return std::nullopt;
    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > maxSize) {
        ::close(fd);
        errno = EFBIG;
        return std::nullopt;
    }
    std::optional<std::string> result;
    int error = 0;
    try {
        std::string bytes;
        // Some files (those under /proc) report no size; the loop reads whatever is there.
        std::size_t capacity = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : InitialReadSize;
        std::size_t used = 0;
        bool failed = false;
        for (;;) {
            if (used > maxSize) {
                error = EFBIG;
                failed = true;
                break;
            }
            if (used == bytes.size())
                bytes.resize(std::max(capacity, bytes.size() * 2));
            const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                failed = true;
                break;
            }
            if (got == 0)
                break;
            used += static_cast<std::size_t>(got);
        }
        if (!failed) {
            bytes.resize(used);
            result = std::move(bytes);
        }
    } catch (const std::bad_alloc &) {
        result.reset();
        error = ENOMEM;
    } catch (const std::length_error &) {
        result.reset();
        error = ENOMEM;
    }
    ::close(fd);
    errno = error;
    return result;
}

} // namespace corvane::platform
