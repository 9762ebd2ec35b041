/*
 * Sets the immutable flag on a file for the guard's lifetime and clears it on destruction, but
 * only if setting it worked.
 */
#include "helpers/immutable_guard.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace corvane::test {

namespace {

bool SetImmutable(const std::string &path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Only the immutable bit changes; the other flags read back are written unchanged.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

ImmutableGuard::ImmutableGuard(const QString &path) : m_path(QFile::encodeName(path).toStdString())
{
    // Setting the flag needs the CAP_LINUX_IMMUTABLE capability and a file system that supports
    // it; without either, m_active stays false.
    m_active = SetImmutable(m_path, true);
}

ImmutableGuard::~ImmutableGuard()
{
    if (m_active)
        SetImmutable(m_path, false);
}

} // namespace corvane::test
