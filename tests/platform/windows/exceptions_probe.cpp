// The process that crashes for the fatal-error tests. Usage: exceptions_probe KIND ERRORLOG GLOBALFILE
// It installs the fatal handlers with both files set, remembers two main-log lines and then fails in the way KIND
// names (access-violation, divide-by-zero, illegal-instruction, stack-overflow, abort, uncaught: a C++ exception
// that nothing catches). Exit status 100 when it
// did not crash, 101 for any other use.
#include "platform/exceptions.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <windows.h>

namespace {

// In the first page, which is never mapped.
constexpr std::uintptr_t UnmappedAddress = 0x10;

[[gnu::noinline]] void WriteToUnmappedMemory()
{
    volatile int *volatile target = reinterpret_cast<volatile int *>(UnmappedAddress);
    *target = 1;
}

[[gnu::noinline]] void DivideByZero()
{
    // Both read at run time, so the compiler emits the division itself.
    volatile int dividend = 7;
    volatile int zero = 0;
    volatile int quotient = dividend / zero;
    (void)quotient;
}

// Ends only in the stack overflow; the check keeps the compiler from calling it infinite.
[[gnu::noinline]] int Recurse(int depth)
{
    volatile char room[4096];
    room[0] = static_cast<char>(depth);
    if (depth < 0)
        return room[0];
    return Recurse(depth + 1) + room[0];
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 4)
        return 101;
    const std::wstring kind = argv[1];
    using namespace corvane::platform;
    if (!InstallFatalSignalHandlers())
        return 101;
    SetFatalSignalErrorLog(argv[2]);
    SetFatalSignalGlobalErrorFile(argv[3]);
    RememberLogLine(u"first remembered line");
    RememberLogLine(u"second remembered line");
    if (kind == L"access-violation")
        WriteToUnmappedMemory();
    else if (kind == L"divide-by-zero")
        DivideByZero();
    else if (kind == L"illegal-instruction")
        __builtin_trap();
    else if (kind == L"stack-overflow")
        Recurse(0);
    else if (kind == L"abort")
        std::abort();
    else if (kind == L"uncaught")
        throw std::runtime_error("nobody catches this");
    else
        return 101;
    return 100;
}
