#pragma once

// What the tests of the hidden windows share: finding the windows a service made on this thread, and a second
// process (family_probe) to talk to.
#include <optional>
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
class ProbeProcess
{
public:
    explicit ProbeProcess(const std::wstring &arguments)
    {
        std::wstring command = L"\"" CORVANE_FAMILY_PROBE_W L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process))
            return;
        ::CloseHandle(process.hThread);
        m_process = process.hProcess;
    }
    ProbeProcess(const ProbeProcess &) = delete;
    ProbeProcess &operator=(const ProbeProcess &) = delete;
    ~ProbeProcess()
    {
        if (m_process == nullptr)
            return;
        if (::WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(m_process, 1);
            ::WaitForSingleObject(m_process, INFINITE);
        }
        ::CloseHandle(m_process);
    }

    bool Started() const { return m_process != nullptr; }

    /// The exit status once the probe has ended within the time-out, else nothing.
    std::optional<DWORD> Wait(DWORD milliseconds) const
    {
        if (m_process == nullptr || ::WaitForSingleObject(m_process, milliseconds) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD status = STILL_ACTIVE;
        ::GetExitCodeProcess(m_process, &status);
        return status;
    }

    HANDLE Handle() const { return m_process; }

private:
    HANDLE m_process = nullptr;
};

} // namespace corvane::platform::test
