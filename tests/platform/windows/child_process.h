#pragma once

// A second process for the checks that need one: a probe program beside the test program, started with its
// arguments and ended at once if it still runs when the test is done with it.
#include <optional>
#include <string>

#include <windows.h>

namespace corvane::platform::test {

class ChildProcess
{
public:
    /// Starts program (a path, or a file name the system looks up) with arguments, already quoted as needed.
    ChildProcess(const std::wstring &program, const std::wstring &arguments)
    {
        std::wstring command = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process))
            return;
        ::CloseHandle(process.hThread);
        m_process = process.hProcess;
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess()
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

    /// The exit status once the process has ended within the time-out, else nothing.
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

/// Runs program with arguments to its end: its exit status, or nothing when it did not start or end within a minute.
inline std::optional<DWORD> RunToEnd(const std::wstring &program, const std::wstring &arguments)
{
    constexpr DWORD OneMinute = 60'000;
    return ChildProcess(program, arguments).Wait(OneMinute);
}

} // namespace corvane::platform::test
