// The last words of a process hit by SIGSEGV, SIGABRT, SIGBUS or SIGFPE. A signal handler may only use
// async-signal-safe calls, so everything that needs more is prepared beforehand: the file paths are kept as
// ready bytes, the loaded modules as a table of address ranges with UTF-16 names, the offset of local time
// from UTC as a number. The handler itself formats with its own code into a stack buffer and uses open(2),
// write(2), mkdir(2) and unlink(2); the call stack comes from backtrace(), whose unwinder is loaded at
// installation; the last lines of the main log are kept in a fixed ring as they are logged (fatal_report.cpp, which
// also lays out what is written, as every backend writes it). After the entry the
// handler leaves a small marker file with the entry's place, which the next start reads to complete the entry
// with what needs more than a handler may do (the frames' functions and source lines). Then the previous handler
// is put back and the signal raised again, so the process ends the way it would have without us (a core dump
// included).

#include "platform/exceptions.h"

#include "platform/fatal_report.h"
#include "platform/textfile.h"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace corvane::platform {

namespace {

using detail::DoubleBuffer;
using detail::ModuleTable;

constexpr std::array FatalSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
// A handler running on an overflowed stack needs a stack of its own.
constexpr std::size_t AlternateStackSize = 64 * 1024;
// How long a second crashing thread waits for the first one's files before ending the process itself.
constexpr int OtherThreadWaitSteps = 50;
constexpr long OtherThreadWaitStepNs = 100'000'000;
constexpr mode_t NewFileMode = 0644;
constexpr mode_t NewFolderMode = 0755;

struct SignalText
{
    int signal;
    const char *name;
    const char *message;
};

constexpr std::array SignalTexts{
    SignalText{SIGSEGV, "SIGSEGV", "Segmentation fault"},
    SignalText{SIGABRT, "SIGABRT", "Aborted"},
    SignalText{SIGBUS, "SIGBUS", "Bus error"},
    SignalText{SIGFPE, "SIGFPE", "Floating point exception"},
};

using PathBytes = detail::ReadyPath<PATH_MAX>;

std::mutex SettingsMutex;
DoubleBuffer<PathBytes> ErrorLogPath;
DoubleBuffer<PathBytes> CrashMarkerPath;
DoubleBuffer<PathBytes> GlobalErrorPath;
DoubleBuffer<ModuleTable> Modules;
std::atomic<long> UtcOffsetSeconds{0};

int Installations = 0; // under SettingsMutex
std::array<struct sigaction, FatalSignals.size()> PreviousActions{};

alignas(16) std::array<char, AlternateStackSize> AlternateStack{};
std::atomic<bool> Handling{false};

// ---- Prepared outside the handler ----

long CurrentUtcOffset()
{
    const time_t now = time(nullptr);
    struct tm local
    {};
    if (localtime_r(&now, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}

int AddModule(struct dl_phdr_info *info, size_t, void *data)
{
    auto &table = *static_cast<ModuleTable *>(data);
    if (table.count == table.modules.size())
        return 1;
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        low = std::min<std::uintptr_t>(low, segment.p_vaddr);
        high = std::max<std::uintptr_t>(high, segment.p_vaddr + segment.p_memsz);
    }
    if (low >= high)
        return 0;
    std::filesystem::path file = info->dlpi_name != nullptr ? info->dlpi_name : "";
    if (file.empty()) {
        // The main program has no name here.
        std::error_code ec;
        file = std::filesystem::read_symlink("/proc/self/exe", ec);
    }
    table.Add(info->dlpi_addr + low, info->dlpi_addr + high, info->dlpi_addr, DecodeText(file.filename().native()));
    return 0;
}

void SnapshotLocked()
{
    ModuleTable &table = Modules.Spare();
    table.count = 0;
    dl_iterate_phdr(AddModule, &table);
    Modules.Publish();
    UtcOffsetSeconds = CurrentUtcOffset();
}

// ---- Used inside the handler: async-signal-safe only ----

const SignalText *TextOf(int signal)
{
    for (const SignalText &text : SignalTexts) {
        if (text.signal == signal)
            return &text;
    }
    return nullptr;
}

void WriteAll(void *context, const char *bytes, std::size_t count)
{
    const int fd = *static_cast<const int *>(context);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t written = write(fd, bytes + done, count - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
}

void MakeParentFolders(const char *path)
{
    std::array<char, PATH_MAX> prefix{};
    const std::size_t length = strlen(path);
    for (std::size_t i = 1; i < length && i < prefix.size(); ++i) {
        if (path[i] != '/')
            continue;
        memcpy(prefix.data(), path, i);
        prefix[i] = '\0';
        mkdir(prefix.data(), NewFolderMode);
    }
}

int OpenForWriting(const char *path, bool rewrite)
{
    MakeParentFolders(path);
    if (rewrite)
        unlink(path);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (rewrite ? O_TRUNC : O_APPEND);
    int fd = -1;
    do {
        fd = open(path, flags, NewFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The marker holds the entry's byte offset in the error log; it is written last, so it names a whole entry.
void WriteCrashMarker(const char *path, off_t entryStart)
{
    int fd = OpenForWriting(path, true);
    if (fd < 0)
        return;
    std::array<char, 32> text{};
    const std::size_t length = detail::CrashMarkerText(static_cast<unsigned long long>(entryStart), text);
    WriteAll(&fd, text.data(), length);
    close(fd);
}

// Answers where the entry begins in the file, or -1 when it could not be written.
off_t WriteErrorLogEntry(const char *path, const detail::FatalError &error)
{
    int fd = OpenForWriting(path, false);
    if (fd < 0)
        return -1;
    off_t entryStart = -1;
    {
        struct stat status
        {};
        if (fstat(fd, &status) == 0)
            entryStart = status.st_size;
        detail::SafeWriter out(WriteAll, &fd);
        detail::WriteErrorLogEntry(out, error, entryStart == 0);
        if (entryStart == 0)
            entryStart = 2;
    }
    close(fd);
    return entryStart;
}

void WriteGlobalErrorFile(const char *path, const detail::FatalError &error)
{
    int fd = OpenForWriting(path, true);
    if (fd < 0)
        return;
    {
        detail::SafeWriter out(WriteAll, &fd);
        detail::WriteGlobalErrorFile(out, error);
    }
    close(fd);
}

std::uintptr_t FaultAddress(void *context)
{
    const auto *machine = static_cast<const ucontext_t *>(context);
    if (machine == nullptr)
        return 0;
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(machine->uc_mcontext.pc);
#else
    return 0;
#endif
}

std::size_t SignalIndex(int signal)
{
    return static_cast<std::size_t>(std::find(FatalSignals.begin(), FatalSignals.end(), signal) - FatalSignals.begin());
}

void RaiseWithPreviousAction(int signal)
{
    const std::size_t index = SignalIndex(signal);
    struct sigaction action
    {};
    if (index < PreviousActions.size())
        action = PreviousActions[index];
    // An ignored fault would only come back: let it end the process.
    if (index >= PreviousActions.size() || action.sa_handler == SIG_IGN) {
        action = {};
        action.sa_handler = SIG_DFL;
    }
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void OnFatalSignal(int signal, siginfo_t *, void *context)
{
    const int savedErrno = errno;
    if (Handling.exchange(true)) {
        // Another thread is writing; give it the time to finish before this one ends the process.
        for (int step = 0; step < OtherThreadWaitSteps; ++step) {
            struct timespec pause
            {
                0, OtherThreadWaitStepNs
            };
            nanosleep(&pause, nullptr);
        }
        RaiseWithPreviousAction(signal);
        return;
    }
    const SignalText *text = TextOf(signal);
    if (text != nullptr) {
        std::array<void *, detail::MaxFatalFrames> frames{};
        const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
        const std::uintptr_t fault = FaultAddress(context);
        // Begin at the faulting instruction; the handler's own frames before it say nothing.
        const int first = fault != 0 ? detail::FirstFrameAt(frames.data(), count, fault) : 0;
        struct timespec now
        {};
        clock_gettime(CLOCK_REALTIME, &now);
        detail::FatalError error;
        error.name = text->name;
        error.message = text->message;
        error.faultAddress = fault;
        error.frames = frames.data() + first;
        error.frameCount = count - first;
        error.modules = &Modules.Current();
        error.localSeconds = static_cast<long long>(now.tv_sec) + UtcOffsetSeconds.load();
        const PathBytes &errorLog = ErrorLogPath.Current();
        if (errorLog.set) {
            const off_t entryStart = WriteErrorLogEntry(errorLog.units.data(), error);
            const PathBytes &marker = CrashMarkerPath.Current();
            if (entryStart >= 0 && marker.set)
                WriteCrashMarker(marker.units.data(), entryStart);
        }
        const PathBytes &globalError = GlobalErrorPath.Current();
        if (globalError.set)
            WriteGlobalErrorFile(globalError.units.data(), error);
    }
    errno = savedErrno;
    RaiseWithPreviousAction(signal);
}

void InstallAlternateStackLocked()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
        return;
    stack_t ours{};
    ours.ss_sp = AlternateStack.data();
    ours.ss_size = AlternateStack.size();
    sigaltstack(&ours, nullptr);
}

} // namespace

bool InstallFatalSignalHandlers()
{
    std::lock_guard lock(SettingsMutex);
    if (Installations > 0) {
        ++Installations;
        return true;
    }
    // Load the unwinder now: its first use allocates, which a handler must not.
    std::array<void *, 1> warmUp{};
    backtrace(warmUp.data(), static_cast<int>(warmUp.size()));
    SnapshotLocked();
    InstallAlternateStackLocked();

    struct sigaction action
    {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < FatalSignals.size(); ++i) {
        if (sigaction(FatalSignals[i], &action, &PreviousActions[i]) != 0) {
            for (std::size_t undo = 0; undo < i; ++undo)
                sigaction(FatalSignals[undo], &PreviousActions[undo], nullptr);
            return false;
        }
    }
    Installations = 1;
    return true;
}

void RemoveFatalSignalHandlers()
{
    std::lock_guard lock(SettingsMutex);
    if (Installations == 0 || --Installations > 0)
        return;
    for (std::size_t i = 0; i < FatalSignals.size(); ++i)
        sigaction(FatalSignals[i], &PreviousActions[i], nullptr);
}

void SetFatalSignalErrorLog(const std::filesystem::path &file)
{
    std::lock_guard lock(SettingsMutex);
    detail::PublishPath(ErrorLogPath, file);
    detail::PublishPath(CrashMarkerPath, file.empty() ? file : CrashMarkerFile(file));
    SnapshotLocked();
}

void SetFatalSignalGlobalErrorFile(const std::filesystem::path &file)
{
    std::lock_guard lock(SettingsMutex);
    detail::PublishPath(GlobalErrorPath, file);
    SnapshotLocked();
}

void IgnoreFileSizeLimitSignal()
{
    struct sigaction ignore
    {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace corvane::platform
