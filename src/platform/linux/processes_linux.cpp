#include "platform/processes.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QFile>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <string>
#include <string_view>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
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

// What one process directory says of its process.
enum class Found
{
    Listed,  // a program, named
    LeftOut, // a kernel thread, or ended and waiting for its parent: never listed
    Gone,    // ended meanwhile
};

// Names the process of the directory `relative` (its number) below dirFd.
Found ReadProcess(int dirFd, std::string &relative, std::array<char, ReadBufferSize> &buffer, std::u16string &name)
{
    const std::size_t pidLength = relative.size();

    // The executable's link needs the right to inspect the process; other users' processes fall back to the
    // command line, which everyone may read.
    relative.append("/exe");
    const ssize_t linkLength = ::readlinkat(dirFd, relative.c_str(), buffer.data(), buffer.size());
    if (linkLength > 0) {
        std::string_view target(buffer.data(), static_cast<std::size_t>(linkLength));
        if (target.ends_with(DeletedSuffix))
            target.remove_suffix(DeletedSuffix.size());
        // A program run from an anonymous memory file ("/memfd:sealed-...") has no name a user would know there:
        // its command line names it.
        if (!target.starts_with(AnonymousFilePrefix)) {
            name = Decode(BaseName(target));
            return Found::Listed;
        }
    }

    relative.resize(pidLength);
    relative.append("/stat");
    const std::string_view statText = ReadHead(dirFd, relative, buffer);
    if (statText.empty())
        return Found::Gone;
    const auto stat = ParseStat(statText);
    if (!stat || stat->kernelThread || stat->ended)
        return Found::LeftOut;
    const std::u16string comm = Decode(stat->name);

    relative.resize(pidLength);
    relative.append("/cmdline");
    const std::string_view cmdline = ReadHead(dirFd, relative, buffer);
    const std::string_view argv0 = BaseName(cmdline.substr(0, cmdline.find('\0')));
    name = argv0.empty() ? comm : Decode(argv0);
    return Found::Listed;
}

// A descriptor that refers to one process and becomes readable when it ends (pidfd_open(2), Linux 5.3).
int OpenProcessDescriptor(std::int64_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    static_cast<void>(pid);
    errno = ENOSYS;
    return -1;
#endif
}

// Lists /proc and keeps what it learnt of each process: a process is named when it is first seen and, if it started
// since the previous listing, at its next look too, since a program may still replace itself with another (exec)
// right after it started; after that only now and then, a few processes per listing in turn, so that a listing of
// thousands of processes costs little more than reading the directory. A listing long after the previous one
// learns everything anew.
class ProcLister final : public ProcessLister
{
public:
    explicit ProcLister(std::filesystem::path root) : m_root(std::move(root)), m_canWatch(m_root == "/proc") {}

    ~ProcLister() override { StopWatching(); }

    std::optional<std::vector<ProcessEntry>> ListProcesses() override
    {
        std::vector<ProcessEntry> result;
        if (!Scan([&result](std::int64_t pid, const std::u16string &name) { result.push_back({pid, name}); }))
            return std::nullopt;
        return result;
    }

    bool ProcessExists(std::int64_t pid) override
    {
        // kill() with 0 or a negative number would address whole process groups.
        if (pid < 1 || pid > INT_MAX)
            return false;
        return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    }

    std::optional<bool> AnyRunning(const std::function<bool(std::u16string_view name)> &wanted) override
    {
        // While a watched process still runs a wanted program the answer is known without reading every other
        // process: the lister learns of its end at once. The others are listed only once none is left.
        if (AnyWatchedWanted(wanted)) {
            m_foundWatched = true;
            return true;
        }
        bool running = false;
        m_foundWatched = true;
        const bool listed = Scan([this, &wanted, &running](std::int64_t pid, const std::u16string &name) {
            if (!wanted(name))
                return;
            running = true;
            m_foundWatched = Watch(pid) && m_foundWatched;
        });
        if (!listed)
            return std::nullopt;
        return running;
    }

    bool FoundAreWatched() const override { return m_foundWatched; }

    void WhenWatchedEnds(std::function<void()> ended) override { m_ended = std::move(ended); }

    void StopWatching() override
    {
        for (auto &[pid, watch] : m_watched)
            Unwatch(watch);
        m_watched.clear();
    }

private:
    // A process seen by an earlier listing.
    struct Known
    {
        std::u16string name;
        bool listed = false;
        // The listings that saw it, and the last of them.
        std::uint32_t looks = 0;
        std::uint64_t seenAt = 0;
        // The number of its /proc directory's inode, which a process that reuses its number gets anew.
        ino_t inode = 0;
    };

    // A process found by AnyRunning, whose end its descriptor tells.
    struct Watched
    {
        int descriptor = -1;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    // A process is named again at this many of its first looks, whatever else.
    static constexpr std::uint32_t YoungLooks = 2;
    // After that, one process in this many is named again at each listing, in turn.
    static constexpr std::int64_t RecheckSpread = 100;
    // Listings further apart than this learn every process anew. A number reused meanwhile is told by its
    // directory's inode; this is for programs that replaced themselves long after they started.
    static constexpr std::chrono::minutes KnownLife{5};

    // Calls found for each listed process; false when the process tree cannot be read.
    bool Scan(const std::function<void(std::int64_t pid, const std::u16string &name)> &found)
    {
        DIR *dir = ::opendir(m_root.c_str());
        if (!dir)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastScan > KnownLife)
            m_known.clear();
        // What the first listing finds was there before it: not known to have just started.
        const std::uint32_t firstLooks = m_known.empty() ? YoungLooks : 0;
        m_lastScan = now;
        ++m_scans;

        const int dirFd = ::dirfd(dir);
        std::array<char, ReadBufferSize> buffer{};
        std::string relative;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string_view fileName(entry->d_name);
            std::int64_t pid = 0;
            const auto [end, error] = std::from_chars(fileName.data(), fileName.data() + fileName.size(), pid);
            if (error != std::errc() || end != fileName.data() + fileName.size() || pid <= 0)
                continue;

            auto known = m_known.find(pid);
            if (known != m_known.end() && known->second.inode != entry->d_ino) {
                m_known.erase(known);
                known = m_known.end();
            }
            const bool fresh = known == m_known.end();
            // A watched process keeps its name: its end is told by its descriptor.
            if (fresh || known->second.looks < YoungLooks ||
                ((pid + static_cast<std::int64_t>(m_scans)) % RecheckSpread == 0 && !m_watched.contains(pid))) {
                relative.assign(fileName);
                std::u16string name;
                const Found what = ReadProcess(dirFd, relative, buffer, name);
                if (what == Found::Gone) {
                    if (!fresh)
                        m_known.erase(known);
                    continue;
                }
                if (fresh) {
                    known = m_known.emplace(pid, Known{}).first;
                    known->second.looks = firstLooks;
                    known->second.inode = entry->d_ino;
                }
                known->second.name = std::move(name);
                known->second.listed = what == Found::Listed;
            }
            Known &process = known->second;
            ++process.looks;
            process.seenAt = m_scans;
            if (process.listed)
                found(pid, process.name);
        }
        ::closedir(dir);
        std::erase_if(m_known, [this](const auto &entry) { return entry.second.seenAt != m_scans; });
        return true;
    }

    // Names each watched process again and stops watching those that ended or no longer run a wanted program
    // (one may have replaced itself with another); whether any is left.
    bool AnyWatchedWanted(const std::function<bool(std::u16string_view name)> &wanted)
    {
        if (m_watched.empty())
            return false;
        const int dirFd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            return false;
        std::array<char, ReadBufferSize> buffer{};
        std::string relative;
        for (auto entry = m_watched.begin(); entry != m_watched.end();) {
            relative = std::to_string(entry->first);
            std::u16string name;
            if (ReadProcess(dirFd, relative, buffer, name) == Found::Listed && wanted(name)) {
                ++entry;
                continue;
            }
            // What the listings learnt of it is out of date: the next one names it anew.
            m_known.erase(entry->first);
            Unwatch(entry->second);
            entry = m_watched.erase(entry);
        }
        ::close(dirFd);
        return !m_watched.empty();
    }

    static void Unwatch(Watched &watch)
    {
        watch.notifier.reset();
        ::close(watch.descriptor);
    }

    // Whether the process's end will be told.
    bool Watch(std::int64_t pid)
    {
        if (m_watched.contains(pid))
            return true;
        if (!m_canWatch || !QAbstractEventDispatcher::instance())
            return false;
        const int descriptor = OpenProcessDescriptor(pid);
        if (descriptor < 0)
            return false; // gone meanwhile, or a kernel without process descriptors: the next listing tells
        Watched &watch = m_watched[pid];
        watch.descriptor = descriptor;
        watch.notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(descriptor), QSocketNotifier::Read);
        QObject::connect(watch.notifier.get(), &QSocketNotifier::activated, watch.notifier.get(),
                         [this, pid] { Ended(pid); });
        return true;
    }

    void Ended(std::int64_t pid)
    {
        const auto watch = m_watched.find(pid);
        if (watch == m_watched.end())
            return;
        watch->second.notifier->setEnabled(false);
        // The notifier is this call's sender: it goes once the call is over.
        watch->second.notifier.release()->deleteLater();
        ::close(watch->second.descriptor);
        m_watched.erase(watch);
        m_known.erase(pid);
        if (m_ended)
            m_ended();
    }

    const std::filesystem::path m_root;
    // Process descriptors refer to this system's processes, not to a tree read from elsewhere.
    const bool m_canWatch;
    std::unordered_map<std::int64_t, Known> m_known;
    std::uint64_t m_scans = 0;
    std::chrono::steady_clock::time_point m_lastScan;
    std::unordered_map<std::int64_t, Watched> m_watched;
    std::function<void()> m_ended;
    bool m_foundWatched = false;
};

} // namespace

bool AskProcessToEnd(std::int64_t pid)
{
    if (pid < 1 || pid > INT_MAX)
        return false;
    return ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
}

std::unique_ptr<ProcessLister> CreateProcessLister()
{
    return CreateProcessLister("/proc");
}

std::unique_ptr<ProcessLister> CreateProcessLister(const std::filesystem::path &procRoot)
{
    return std::make_unique<ProcLister>(procRoot);
}

} // namespace corvane::platform
