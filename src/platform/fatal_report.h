#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

// The entry a fatal error leaves in the error log and the global error file, as every backend writes it. The
// writer runs where almost nothing may be called (a signal handler, a filter on a broken heap or an overflowed
// stack): it formats with its own code into a fixed buffer and hands the bytes to the backend's sink. Each backend
// brings the files, the clock, the call stack and its table of loaded modules, all prepared beforehand.
namespace corvane::platform::detail {

constexpr int MaxFatalFrames = 64;
constexpr std::size_t MaxModules = 256;
constexpr std::size_t MaxModuleName = 64;

// A value the handler reads while the program may be replacing it: two copies, the one in use is never
// written. The backend serialises the writers.
template <typename T> struct DoubleBuffer
{
    std::array<T, 2> copies{};
    std::atomic<int> current{0};

    T &Spare() { return copies[static_cast<std::size_t>(1 - current.load())]; }
    void Publish() { current.store(1 - current.load()); }
    const T &Current() const { return copies[static_cast<std::size_t>(current.load())]; }
};

/// A file's path in the system's own characters, ready for a handler that may not convert or allocate.
template <std::size_t Capacity> struct ReadyPath
{
    std::array<std::filesystem::path::value_type, Capacity> units{};
    /// False for no file: none was given, or its path was too long or held a NUL.
    bool set = false;
};

/// Puts file into the spare copy of slot and makes it the one in use (the caller serialises the writers).
template <std::size_t Capacity>
void PublishPath(DoubleBuffer<ReadyPath<Capacity>> &slot, const std::filesystem::path &file)
{
    ReadyPath<Capacity> &spare = slot.Spare();
    const auto &native = file.native();
    spare.set = !native.empty() && native.size() < Capacity && native.find('\0') == native.npos;
    if (spare.set) {
        std::copy(native.begin(), native.end(), spare.units.begin());
        spare.units[native.size()] = '\0';
    }
    slot.Publish();
}

/// Where one loaded module lies; an address in it is written as address - bias, the offset its file counts.
struct ModuleRange
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uintptr_t bias = 0;
    std::array<char16_t, MaxModuleName> name{};
    std::size_t nameLength = 0;
};

struct ModuleTable
{
    std::array<ModuleRange, MaxModules> modules{};
    std::size_t count = 0;

    /// Adds a module unless the table is full; its file name is cut to MaxModuleName units.
    bool Add(std::uintptr_t start, std::uintptr_t end, std::uintptr_t bias, std::u16string_view fileName);
};

/// UTF-16LE text collected in a fixed buffer and handed to the sink whenever it is full and at the end.
class SafeWriter
{
public:
    /// Writes all the bytes it is given, or as many as it can.
    using Sink = void (*)(void *context, const char *bytes, std::size_t count);

    SafeWriter(Sink sink, void *context) : m_sink(sink), m_context(context) {}
    SafeWriter(const SafeWriter &) = delete;
    SafeWriter &operator=(const SafeWriter &) = delete;
    ~SafeWriter() { Flush(); }

    void Bytes(const char *bytes, std::size_t count);
    void Unit(char16_t unit);
    void Ascii(const char *text);
    void Units(const char16_t *units, std::size_t count);
    void Digits(unsigned long long value, int width, int base = 10);
    void EndLine() { Ascii("\r\n"); }
    void Flush();

private:
    static constexpr std::size_t BufferSize = 4096;

    Sink m_sink;
    void *m_context;
    std::array<char, BufferSize> m_buffer{};
    std::size_t m_used = 0;
};

/// One fatal error as the handler saw it.
struct FatalError
{
    /// The signal's name ("SIGSEGV") and what it means ("Segmentation fault").
    const char *name = "";
    const char *message = "";
    /// The faulting instruction; 0 when unknown, and then the first frame stands for it.
    std::uintptr_t faultAddress = 0;
    /// The call stack, beginning at the fault.
    void *const *frames = nullptr;
    int frameCount = 0;
    const ModuleTable *modules = nullptr;
    /// The moment of the error as seconds since 1970-01-01 00:00 in local time.
    long long localSeconds = 0;
};

/// The error log's entry: the moment, the signal and place, its message, the remembered log lines (see
/// RememberLogLine), the call stack and two separator lines. startsFile: the file was empty, so the byte order
/// mark comes first.
void WriteErrorLogEntry(SafeWriter &out, const FatalError &error, bool startsFile);
/// The global error file's whole content: byte order mark, the moment and the message, the call stack.
void WriteGlobalErrorFile(SafeWriter &out, const FatalError &error);

/// The crash marker's bytes for an entry that begins at entryStart in the error log: decimal digits and a line
/// end. Answers how many of text it used.
std::size_t CrashMarkerText(unsigned long long entryStart, std::array<char, 32> &text);

/// The index of the first frame at address, where a stack recorded inside a handler begins to matter; 0 if none is.
int FirstFrameAt(void *const *frames, int count, std::uintptr_t address);

} // namespace corvane::platform::detail
