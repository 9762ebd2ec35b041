// The last words of a process hit by a fault (an access violation, an illegal instruction, a division by zero, a
// stack overflow ...) or by abort(). A fault that no handler takes reaches the unhandled-exception filter, which
// runs on the faulting thread, possibly on a broken heap or with almost no stack left. So the files are written
// by a thread of their own, started with the handlers and waiting until it is needed: the filter only hands it
// the fault's context and waits, which takes next to no stack (after a stack overflow the system leaves a few
// kilobytes, however much SetThreadStackGuarantee asked for, under Wine). Like the Linux signal handler, the
// writing uses only what is prepared beforehand (the file paths as ready UTF-16 strings, the loaded modules as a
// table of address ranges, the offset of local time from UTC) and calls that allocate nothing: CreateFileW,
// WriteFile, CreateDirectoryW, GetSystemTimeAsFileTime, and the unwinder for the stack (RtlVirtualUnwind from the
// fault's own context). The entry's layout and the remembered main-log lines are shared (fatal_report.cpp). The
// entry names the fault by the signal the C runtime maps it to, so a record reads the same on every system. Then
// the process ends with the exception's code, the status it would have ended with without the filter. abort()
// raises SIGABRT in the C runtime instead of a fault: a signal handler writes the same entry, puts the previous
// handler back and raises the signal again.

#include "platform/exceptions.h"

#include "platform/fatal_report.h"
#include "platform/windows/pe_image.h"
#include "platform/windows/win32_text.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <mutex>
#include <vector>

namespace corvane::platform {

namespace {

using detail::DoubleBuffer;
using detail::ModuleTable;

// Room kept for the filter when the stack overflows (SetThreadStackGuarantee), where the system honours it.
constexpr ULONG StackGuaranteeBytes = 16 * 1024;
// The writing thread's stack: the writer's buffers, the unwinder and the system calls.
constexpr SIZE_T WriterStackBytes = 256 * 1024;
// How long a faulting thread waits for the writing thread, and a second faulting thread for the first one's files,
// before going on without.
constexpr DWORD WriterWaitMs = 10'000;
constexpr DWORD OtherThreadWaitMs = 5000;
constexpr std::size_t MaxPathUnits = 4096;
// FILETIME counts 100 ns from 1601-01-01; time_t seconds from 1970-01-01.
constexpr long long FileTimeUnitsPerSecond = 10'000'000;
constexpr long long FileTimeEpochSeconds = 11'644'473'600;
// What the C runtime's abort() ends the process with after SIGABRT.
constexpr UINT AbortExitCode = 3;

struct FaultText
{
    DWORD code;
    const char *name;
    const char *message;
};

constexpr std::array FaultTexts{
    FaultText{EXCEPTION_ACCESS_VIOLATION, "SIGSEGV", "Access violation"},
    FaultText{EXCEPTION_STACK_OVERFLOW, "SIGSEGV", "Stack overflow"},
    FaultText{EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "SIGSEGV", "Array bounds exceeded"},
    FaultText{EXCEPTION_GUARD_PAGE, "SIGSEGV", "Guard page reached"},
    FaultText{EXCEPTION_IN_PAGE_ERROR, "SIGBUS", "In-page error"},
    FaultText{EXCEPTION_DATATYPE_MISALIGNMENT, "SIGBUS", "Misaligned data"},
    FaultText{EXCEPTION_ILLEGAL_INSTRUCTION, "SIGILL", "Illegal instruction"},
    FaultText{EXCEPTION_PRIV_INSTRUCTION, "SIGILL", "Privileged instruction"},
    FaultText{EXCEPTION_INT_DIVIDE_BY_ZERO, "SIGFPE", "Integer division by zero"},
    FaultText{EXCEPTION_INT_OVERFLOW, "SIGFPE", "Integer overflow"},
    FaultText{EXCEPTION_FLT_DIVIDE_BY_ZERO, "SIGFPE", "Floating point exception"},
    FaultText{EXCEPTION_FLT_INVALID_OPERATION, "SIGFPE", "Floating point exception"},
    FaultText{EXCEPTION_FLT_OVERFLOW, "SIGFPE", "Floating point exception"},
    FaultText{EXCEPTION_FLT_UNDERFLOW, "SIGFPE", "Floating point exception"},
    FaultText{EXCEPTION_FLT_INEXACT_RESULT, "SIGFPE", "Floating point exception"},
    FaultText{EXCEPTION_FLT_DENORMAL_OPERAND, "SIGFPE", "Floating point exception"},
    FaultText{EXCEPTION_FLT_STACK_CHECK, "SIGFPE", "Floating point exception"},
};
constexpr FaultText AbortText{0, "SIGABRT", "Aborted"};

using PathUnits = detail::ReadyPath<MaxPathUnits>;

std::mutex SettingsMutex;
DoubleBuffer<PathUnits> ErrorLogPath;
DoubleBuffer<PathUnits> CrashMarkerPath;
DoubleBuffer<PathUnits> GlobalErrorPath;
DoubleBuffer<ModuleTable> Modules;
std::atomic<long long> UtcOffsetSeconds{0};

int Installations = 0; // under SettingsMutex
LPTOP_LEVEL_EXCEPTION_FILTER PreviousFilter = nullptr;
using SignalHandler = void (*)(int);
std::atomic<SignalHandler> PreviousAbortHandler{SIG_DFL};
std::atomic<bool> Handling{false};

// What the faulting thread hands the writing thread: the fault and the context the stack is unwound from, with the
// frames before skipFrames left out. Written before WriteRequested is set, read after.
struct WriteRequest
{
    const FaultText *text = nullptr;
    std::uintptr_t faultAddress = 0;
    const CONTEXT *context = nullptr;
    int skipFrames = 0;
};
WriteRequest Request;
HANDLE WriteRequested = nullptr; // events made once, with the writing thread, under SettingsMutex
HANDLE WriteDone = nullptr;
// Only the one thread that handles a fatal error uses it (Handling).
std::array<wchar_t, MaxPathUnits> FolderPrefix{};

// ---- Prepared outside the filter ----

long long CurrentUtcOffset()
{
    FILETIME utc{};
    ::GetSystemTimeAsFileTime(&utc);
    FILETIME local{};
    if (!::FileTimeToLocalFileTime(&utc, &local))
        return 0;
    const auto units = [](const FILETIME &time) {
        return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                      time.dwLowDateTime);
    };
    return (units(local) - units(utc)) / FileTimeUnitsPerSecond;
}

void SnapshotLocked()
{
    ModuleTable &table = Modules.Spare();
    table.count = 0;
    std::vector<HMODULE> modules(detail::MaxModules);
    DWORD needed = 0;
    if (::K32EnumProcessModules(::GetCurrentProcess(), modules.data(),
                                static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed)) {
        modules.resize(std::min<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
        for (const HMODULE module : modules) {
            const std::optional<windows::LoadedImage> image = windows::ImageOf(module);
            if (image)
                table.Add(image->start, image->end, image->bias, windows::Utf16(image->file.filename().native()));
        }
    }
    Modules.Publish();
    UtcOffsetSeconds = CurrentUtcOffset();
}

// ---- Used inside the filter: no allocation, no locks ----

const FaultText *TextOf(DWORD code)
{
    for (const FaultText &text : FaultTexts) {
        if (text.code == code)
            return &text;
    }
    return nullptr;
}

void WriteAll(void *context, const char *bytes, std::size_t count)
{
    const HANDLE file = *static_cast<const HANDLE *>(context);
    std::size_t done = 0;
    while (done < count) {
        DWORD written = 0;
        if (!::WriteFile(file, bytes + done, static_cast<DWORD>(count - done), &written, nullptr) || written == 0)
            break;
        done += written;
    }
}

void MakeParentFolders(const wchar_t *path)
{
    for (std::size_t i = 1; path[i] != L'\0' && i < FolderPrefix.size(); ++i) {
        if (path[i] != L'\\' && path[i] != L'/')
            continue;
        std::copy_n(path, i, FolderPrefix.begin());
        FolderPrefix[i] = L'\0';
        ::CreateDirectoryW(FolderPrefix.data(), nullptr);
    }
}

HANDLE OpenForWriting(const wchar_t *path, bool rewrite)
{
    MakeParentFolders(path);
    return ::CreateFileW(path, rewrite ? GENERIC_WRITE : FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         rewrite ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The marker holds the entry's byte offset in the error log; it is written last, so it names a whole entry.
void WriteCrashMarker(const wchar_t *path, long long entryStart)
{
    HANDLE file = OpenForWriting(path, true);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::array<char, 32> text{};
    const std::size_t length = detail::CrashMarkerText(static_cast<unsigned long long>(entryStart), text);
    WriteAll(&file, text.data(), length);
    ::CloseHandle(file);
}

// Answers where the entry begins in the file, or -1 when it could not be written.
long long WriteErrorLogEntry(const wchar_t *path, const detail::FatalError &error)
{
    HANDLE file = OpenForWriting(path, false);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    long long entryStart = -1;
    {
        LARGE_INTEGER size{};
        if (::GetFileSizeEx(file, &size))
            entryStart = size.QuadPart;
        detail::SafeWriter out(WriteAll, &file);
        detail::WriteErrorLogEntry(out, error, entryStart == 0);
        if (entryStart == 0)
            entryStart = 2;
    }
    ::CloseHandle(file);
    return entryStart;
}

void WriteGlobalErrorFile(const wchar_t *path, const detail::FatalError &error)
{
    HANDLE file = OpenForWriting(path, true);
    if (file == INVALID_HANDLE_VALUE)
        return;
    {
        detail::SafeWriter out(WriteAll, &file);
        detail::WriteGlobalErrorFile(out, error);
    }
    ::CloseHandle(file);
}

long long LocalSecondsNow()
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto units =
        static_cast<long long>((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    return units / FileTimeUnitsPerSecond - FileTimeEpochSeconds + UtcOffsetSeconds.load();
}

// The call stack from a fault's context: the faulting instruction, then each caller's return address, unwound by
// the images' own unwind tables.
int StackFromContext(const CONTEXT &fault, void **frames, int max)
{
#if defined(_M_X64) || defined(__x86_64__)
    CONTEXT context = fault;
    int count = 0;
    while (count < max && context.Rip != 0) {
        frames[count++] = reinterpret_cast<void *>(context.Rip);
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = ::RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (function == nullptr) {
            // A leaf function keeps no frame: its return address is on top of the stack.
            if (context.Rsp == 0)
                break;
            context.Rip = *reinterpret_cast<const DWORD64 *>(context.Rsp);
            context.Rsp += sizeof(DWORD64);
            continue;
        }
        void *handlerData = nullptr;
        DWORD64 establisherFrame = 0;
        ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                           &establisherFrame, nullptr);
    }
    return count;
#else
    (void)fault;
    return ::RtlCaptureStackBackTrace(0, static_cast<DWORD>(max), frames, nullptr);
#endif
}

// Writes the error log's entry, its marker and the global error file; frames begin at the fault.
void WriteFatalFiles(const FaultText &text, std::uintptr_t faultAddress, void *const *frames, int count)
{
    detail::FatalError error;
    error.name = text.name;
    error.message = text.message;
    error.faultAddress = faultAddress;
    error.frames = frames;
    error.frameCount = count;
    error.modules = &Modules.Current();
    error.localSeconds = LocalSecondsNow();
    const PathUnits &errorLog = ErrorLogPath.Current();
    if (errorLog.set) {
        const long long entryStart = WriteErrorLogEntry(errorLog.units.data(), error);
        const PathUnits &marker = CrashMarkerPath.Current();
        if (entryStart >= 0 && marker.set)
            WriteCrashMarker(marker.units.data(), entryStart);
    }
    const PathUnits &globalError = GlobalErrorPath.Current();
    if (globalError.set)
        WriteGlobalErrorFile(globalError.units.data(), error);
}

void WriteRequestedFiles()
{
    std::array<void *, detail::MaxFatalFrames> frames{};
    int count = 0;
    if (Request.context != nullptr) {
        count = StackFromContext(*Request.context, frames.data(), static_cast<int>(frames.size()));
        const int skipped = std::min(Request.skipFrames, count);
        std::copy(frames.begin() + skipped, frames.begin() + count, frames.begin());
        count -= skipped;
    }
    WriteFatalFiles(*Request.text, Request.faultAddress, frames.data(), count);
}

DWORD WINAPI WriterThread(void *)
{
    for (;;) {
        if (::WaitForSingleObject(WriteRequested, INFINITE) != WAIT_OBJECT_0)
            return 0;
        WriteRequestedFiles();
        ::SetEvent(WriteDone);
    }
}

// Has the files written for a fatal error, by the writing thread where it answers, else on this thread. Returns
// false on every thread but the first to get here, after giving that one the time to finish.
bool WriteFatalError(const FaultText &text, std::uintptr_t faultAddress, const CONTEXT *context, int skipFrames)
{
    if (Handling.exchange(true)) {
        ::Sleep(OtherThreadWaitMs);
        return false;
    }
    Request = WriteRequest{&text, faultAddress, context, skipFrames};
    if (WriteRequested == nullptr || !::SetEvent(WriteRequested) ||
        ::WaitForSingleObject(WriteDone, WriterWaitMs) != WAIT_OBJECT_0)
        WriteRequestedFiles();
    return true;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS *pointers)
{
    const EXCEPTION_RECORD *record = pointers != nullptr ? pointers->ExceptionRecord : nullptr;
    const FaultText *text = record != nullptr ? TextOf(record->ExceptionCode) : nullptr;
    // Not a fault (a C++ exception that nothing caught ends in abort(), not here): the system's own handling.
    if (text == nullptr)
        return PreviousFilter != nullptr ? PreviousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
    WriteFatalError(*text, reinterpret_cast<std::uintptr_t>(record->ExceptionAddress), pointers->ContextRecord, 0);
    ::TerminateProcess(::GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

void OnAbortSignal(int signal)
{
    // The stack begins at the C runtime's raise(), this handler's caller.
    CONTEXT context{};
    ::RtlCaptureContext(&context);
    WriteFatalError(AbortText, 0, &context, 1);
    const SignalHandler previous = PreviousAbortHandler.load();
    // An ignored abort would return into abort(), which ends the process anyway; say so with its own status.
    if (previous == SIG_IGN || previous == SIG_ERR || previous == OnAbortSignal)
        ::TerminateProcess(::GetCurrentProcess(), AbortExitCode);
    std::signal(signal, previous);
    std::raise(signal);
}

// The writing thread and its events, made once for the process. Under SettingsMutex.
void StartWriterLocked()
{
    if (WriteRequested != nullptr)
        return;
    // Without the thread the faulting thread writes the files itself.
    const HANDLE requested = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HANDLE done = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HANDLE thread = requested != nullptr && done != nullptr
                              ? ::CreateThread(nullptr, WriterStackBytes, WriterThread, nullptr,
                                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                              : nullptr;
    if (thread == nullptr) {
        for (const HANDLE event : {requested, done}) {
            if (event != nullptr)
                ::CloseHandle(event);
        }
        return;
    }
    ::CloseHandle(thread);
    WriteDone = done;
    WriteRequested = requested;
}

} // namespace

bool InstallFatalSignalHandlers()
{
    std::lock_guard lock(SettingsMutex);
    if (Installations > 0) {
        ++Installations;
        return true;
    }
    SnapshotLocked();
    StartWriterLocked();
    // On a stack overflow the filter runs on what is left of the faulting thread's stack: keep room for handing the
    // fault to the writing thread. This covers the installing thread, the one that runs the program's work.
    ULONG guarantee = StackGuaranteeBytes;
    ::SetThreadStackGuarantee(&guarantee);
    const SignalHandler previousAbort = std::signal(SIGABRT, OnAbortSignal);
    if (previousAbort == SIG_ERR)
        return false;
    PreviousAbortHandler = previousAbort;
    PreviousFilter = ::SetUnhandledExceptionFilter(OnUnhandledException);
    Installations = 1;
    return true;
}

void RemoveFatalSignalHandlers()
{
    std::lock_guard lock(SettingsMutex);
    if (Installations == 0 || --Installations > 0)
        return;
    ::SetUnhandledExceptionFilter(PreviousFilter);
    std::signal(SIGABRT, PreviousAbortHandler.load());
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
    // Windows has no file-size limit signal: a write beyond what the disk or a quota allows fails on its own
    // (ERROR_DISK_FULL), and the writer reports it.
}

} // namespace corvane::platform
