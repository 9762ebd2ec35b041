#include "platform/processes.h"

#include <QByteArray>
#include <QFile>

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

// The kernel-thread bit of the flags field in /proc/PID/stat (PF_KTHREAD in include/linux/sched.h).
constexpr unsigned long KernelThreadFlag = 0x00200000;
// Fields of /proc/PID/stat after the command name: state, ppid, pgrp, session, tty_nr, tpgid, flags.
constexpr int FlagsFieldAfterName = 7;
constexpr std::string_view DeletedSuffix = " (deleted)";
// The link target of an executable that lives in an anonymous memory file (memfd_create(2)).
constexpr std::string_view AnonymousFilePrefix = "/memfd:";
// Enough for any link target and for the head of stat and cmdline that is read here.
constexpr std::size_t ReadBufferSize = PATH_MAX;

std::string_view BaseName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::u16string Decode(std::string_view bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))).toStdU16String();
}

// Reads the head of a file below dirFd; an empty view when it cannot be read (the process may be gone).
std::string_view ReadHead(int dirFd, const std::string &relative, std::array<char, ReadBufferSize> &buffer)
{
    const int fd = ::openat(dirFd, relative.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t length = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    return length > 0 ? std::string_view(buffer.data(), static_cast<std::size_t>(length)) : std::string_view();
}

struct StatInfo
{
    std::string_view name;
    bool kernelThread = false;
    bool ended = false;
};

// Parses "pid (comm) state ppid ... flags ..."; comm may itself hold blanks and parentheses.
std::optional<StatInfo> ParseStat(std::string_view stat)
{
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    StatInfo info;
    info.name = stat.substr(open + 1, close - open - 1);
    std::string_view rest = stat.substr(close + 1);
    for (int field = 0; field < FlagsFieldAfterName; ++field) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return std::nullopt;
        rest = rest.substr(start);
        const auto blank = rest.find(' ');
        const std::string_view value = rest.substr(0, blank);
        if (field == 0)
            info.ended = value == "Z" || value == "X";
        if (field == FlagsFieldAfterName - 1) {
            unsigned long flags = 0;
            if (std::from_chars(value.data(), value.data() + value.size(), flags).ec != std::errc())
                return std::nullopt;
            info.kernelThread = (flags & KernelThreadFlag) != 0;
        }
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank);
    }
    return info;
}

class ProcLister final : public ProcessLister
{
public:
    explicit ProcLister(std::filesystem::path root) : m_root(std::move(root)) {}

    std::optional<std::vector<ProcessEntry>> ListProcesses() override
    {
        DIR *dir = ::opendir(m_root.c_str());
        if (!dir)
            return std::nullopt;
        const int dirFd = ::dirfd(dir);
        std::vector<ProcessEntry> result;
        std::array<char, ReadBufferSize> buffer{};
        std::string relative;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string_view fileName(entry->d_name);
            std::int64_t pid = 0;
            const auto [end, error] = std::from_chars(fileName.data(), fileName.data() + fileName.size(), pid);
            if (error != std::errc() || end != fileName.data() + fileName.size() || pid <= 0)
                continue;
            relative.assign(fileName);
            const std::size_t pidLength = relative.size();

            // The executable's link needs the right to inspect the process; other users' processes
            // fall back to the command line, which everyone may read.
            relative.append("/exe");
            const ssize_t linkLength = ::readlinkat(dirFd, relative.c_str(), buffer.data(), buffer.size());
            if (linkLength > 0) {
                std::string_view target(buffer.data(), static_cast<std::size_t>(linkLength));
                if (target.ends_with(DeletedSuffix))
                    target.remove_suffix(DeletedSuffix.size());
                // A program run from an anonymous memory file ("/memfd:sealed-...") has no name a user would
                // know there: its command line names it.
                if (!target.starts_with(AnonymousFilePrefix)) {
                    result.push_back({pid, Decode(BaseName(target))});
                    continue;
                }
            }

            relative.resize(pidLength);
            relative.append("/stat");
            const auto stat = ParseStat(ReadHead(dirFd, relative, buffer));
            if (!stat || stat->kernelThread || stat->ended)
                continue; // gone meanwhile, a kernel thread, or ended and waiting for its parent
            const std::u16string comm = Decode(stat->name);

            relative.resize(pidLength);
            relative.append("/cmdline");
            const std::string_view cmdline = ReadHead(dirFd, relative, buffer);
            const std::string_view argv0 = BaseName(cmdline.substr(0, cmdline.find('\0')));
            result.push_back({pid, argv0.empty() ? comm : Decode(argv0)});
        }
        ::closedir(dir);
        return result;
    }

    bool ProcessExists(std::int64_t pid) override
    {
        // kill() with 0 or a negative number would address whole process groups.
        if (pid < 1 || pid > INT_MAX)
            return false;
        return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    }

private:
    const std::filesystem::path m_root;
};

} // namespace

std::unique_ptr<ProcessLister> CreateProcessLister()
{
    return CreateProcessLister("/proc");
}

std::unique_ptr<ProcessLister> CreateProcessLister(const std::filesystem::path &procRoot)
{
    return std::make_unique<ProcLister>(procRoot);
}

} // namespace corvane::platform
