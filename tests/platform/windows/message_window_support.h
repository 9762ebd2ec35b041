#pragma once

// What the tests of the hidden windows share: finding the windows a service made on this thread, and a second
// process (family_probe) to talk to.
#include "platform/windows/child_process.h"

#include <string>
#include <vector>

#include <windows.h>

namespace corvane::platform::test {

/// The hidden message windows this thread owns, oldest first as the system lists them.
inline std::vector<HWND> ThreadMessageWindows()
{
    std::vector<HWND> windows;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t name[64] = {};
            ::GetClassNameW(window, name, 64);
            if (std::wstring(name) == L"CorvaneMessageWindow")
                reinterpret_cast<std::vector<HWND> *>(found)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

/// The one message window this thread owns, or null when there is none or more than one.
inline HWND OnlyMessageWindow()
{
    const std::vector<HWND> windows = ThreadMessageWindows();
    return windows.size() == 1 ? windows.front() : nullptr;
}

/// A run of the family probe beside the test program; ended at once if it still runs when this goes.
class ProbeProcess : public ChildProcess
{
public:
    explicit ProbeProcess(const std::wstring &arguments) : ChildProcess(CORVANE_FAMILY_PROBE_W, arguments) {}
};

} // namespace corvane::platform::test
