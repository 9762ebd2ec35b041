#include "platform/single_instance.h"

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

// Used when the session names no runtime folder; the user's id is appended.
constexpr char FallbackFolderPrefix[] = "/tmp/corvane-shutdown-";
constexpr mode_t PrivateFolderMode = 0700;
constexpr mode_t PrivateFileMode = 0600;
constexpr mode_t GroupAndOtherBits = 0077;
constexpr std::chrono::milliseconds RetryInterval{50};

// The lock is tied to this open file: the kernel drops it when the last descriptor closes, at the latest when the
// process ends. Close-on-exec keeps programs we start (a browser) from inheriting it and outliving us with it.
class FileLockToken final : public InstanceToken
{
public:
    explicit FileLockToken(int fd) : m_fd(fd) {}
    ~FileLockToken() override { ::close(m_fd); }

private:
    int m_fd;
};

// A folder only this user can enter: ours, a real folder (no link) and closed to everyone else.
bool IsPrivateFolder(const std::string &path)
{
    struct stat info
    {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & GroupAndOtherBits) == 0;
}

int OpenLockFile(const std::filesystem::path &file)
{
    int fd = -1;
    do {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, PrivateFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

std::filesystem::path InstanceTokenFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') {
        std::error_code error;
        if (std::filesystem::is_directory(runtime, error))
            return std::filesystem::path(runtime);
    }
    // A name under /tmp can be taken by anyone first, so it is used only when it turns out to be ours alone.
    const std::string folder = FallbackFolderPrefix + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), PrivateFolderMode) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(folder) ? std::filesystem::path(folder) : std::filesystem::path();
}

InstanceTokenResult AcquireInstanceToken(const std::u16string &name, std::chrono::milliseconds wait)
{
    InstanceTokenResult result;
    const QByteArray encodedName = QString::fromStdU16String(name).toLocal8Bit();
    if (encodedName.isEmpty() || encodedName.contains('/') || encodedName.contains('\0')) {
        result.systemError = EINVAL;
        return result;
    }
    const std::filesystem::path folder = InstanceTokenFolder();
    if (folder.empty()) {
        result.systemError = EACCES;
        return result;
    }
    const int fd = OpenLockFile(folder / encodedName.toStdString());
    if (fd < 0) {
        result.systemError = errno;
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            result.status = InstanceTokenStatus::Acquired;
            result.token = std::make_unique<FileLockToken>(fd);
            return result;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            result.systemError = error;
            return result;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            result.status = InstanceTokenStatus::HeldElsewhere;
            result.systemError = error;
            return result;
        }
        std::this_thread::sleep_for(RetryInterval);
    }
}

} // namespace corvane::platform
