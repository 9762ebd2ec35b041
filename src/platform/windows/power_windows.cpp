#include "platform/windows/power_windows.h"

#include "platform/windows/win32_text.h"

namespace corvane::platform {

namespace windows {

namespace {

class SystemPowerCalls final : public PowerCalls
{
public:
    std::uint32_t EnableShutdownPrivilege() override
    {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
            return ::GetLastError();
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // A failed look-up leaves the identifier empty, and the adjustment below then refuses.
        ::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid);
        DWORD returned = 0;
        // Success with ERROR_NOT_ALL_ASSIGNED (an account without the privilege) still counts as enabled: the
        // operation itself then fails, or not, by the system's own rules.
        const DWORD error = ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, &returned)
                                ? ERROR_SUCCESS
                                : ::GetLastError();
        ::CloseHandle(token);
        return error;
    }

    std::uint32_t EndSession(std::uint32_t flags) override
    {
        return ::ExitWindowsEx(flags, 0) ? ERROR_SUCCESS : ::GetLastError();
    }

    std::uint32_t SetSystemPowerState(bool suspend, bool force) override
    {
        return ::SetSystemPowerState(suspend, force) ? ERROR_SUCCESS : ::GetLastError();
    }

    std::uint32_t LockWorkStation() override
    {
        using LockFunction = BOOL(WINAPI *)();
        const HMODULE user32 = ::LoadLibraryW(L"user32.dll");
        if (user32 == nullptr)
            return ::GetLastError();
        DWORD error = ERROR_PROC_NOT_FOUND;
        if (const auto lock = reinterpret_cast<LockFunction>(
                reinterpret_cast<void (*)()>(::GetProcAddress(user32, "LockWorkStation"))))
            error = lock() ? ERROR_SUCCESS : ::GetLastError();
        ::FreeLibrary(user32);
        return error;
    }

    bool IsPowerStateAllowed(bool suspend) override
    {
        using QuestionFunction = BOOLEAN(WINAPI *)();
        // Asked afresh each time, with the library loaded only for the question.
        const HMODULE powrprof = ::LoadLibraryW(L"powrprof.dll");
        if (powrprof == nullptr)
            return false;
        bool allowed = false;
        if (const auto question = reinterpret_cast<QuestionFunction>(reinterpret_cast<void (*)()>(
                ::GetProcAddress(powrprof, suspend ? "IsPwrSuspendAllowed" : "IsPwrHibernateAllowed"))))
            allowed = question() != FALSE;
        ::FreeLibrary(powrprof);
        return allowed;
    }
};

PowerCallResult ResultOf(std::uint32_t error)
{
    if (error == ERROR_SUCCESS)
        return {true, {}};
    return {false, SystemMessage(error)};
}

class WindowsPowerService final : public PowerService
{
public:
    explicit WindowsPowerService(std::unique_ptr<PowerCalls> calls) : m_calls(std::move(calls)) {}

    PowerCallResult PowerOff(bool force) override { return Exit(kExitPowerOff, force); }
    PowerCallResult Reboot(bool force) override { return Exit(kExitReboot, force); }
    PowerCallResult Suspend(bool force) override { return SetPowerState(true, force); }
    PowerCallResult Hibernate(bool force) override { return SetPowerState(false, force); }
    PowerCallResult LogOff(bool force) override { return Exit(kExitLogOff, force); }
    PowerCallResult LockSession() override { return ResultOf(m_calls->LockWorkStation()); }
    bool CanSuspend() override { return m_calls->IsPowerStateAllowed(true); }
    bool CanHibernate() override { return m_calls->IsPowerStateAllowed(false); }

private:
    // Every operation but locking first enables the shutdown privilege, and is not attempted when that fails.
    PowerCallResult Exit(std::uint32_t flags, bool force)
    {
        if (const std::uint32_t error = m_calls->EnableShutdownPrivilege(); error != ERROR_SUCCESS)
            return ResultOf(error);
        return ResultOf(m_calls->EndSession(flags | (force ? kExitForce : 0)));
    }

    PowerCallResult SetPowerState(bool suspend, bool force)
    {
        if (const std::uint32_t error = m_calls->EnableShutdownPrivilege(); error != ERROR_SUCCESS)
            return ResultOf(error);
        return ResultOf(m_calls->SetSystemPowerState(suspend, force));
    }

    std::unique_ptr<PowerCalls> m_calls;
};

} // namespace

std::unique_ptr<PowerCalls> CreateSystemPowerCalls()
{
    return std::make_unique<SystemPowerCalls>();
}

std::unique_ptr<PowerService> CreatePowerService(std::unique_ptr<PowerCalls> calls)
{
    return std::make_unique<WindowsPowerService>(std::move(calls));
}

} // namespace windows

std::unique_ptr<PowerService> CreatePowerService()
{
    return windows::CreatePowerService(windows::CreateSystemPowerCalls());
}

} // namespace corvane::platform
