#include "platform/windows/power_windows.h"

#include "platform/windows/message_window.h"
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

    std::uint32_t SetExecutionState(std::uint32_t flags) override
    {
        static_assert(kStateSystemRequired == ES_SYSTEM_REQUIRED && kStateContinuous == ES_CONTINUOUS);
        return ::SetThreadExecutionState(flags);
    }
};

PowerCallResult ResultOf(std::uint32_t error)
{
    if (error == ERROR_SUCCESS)
        return {true, {}};
    return {false, SystemMessage(error)};
}

// The execution state belongs to the thread that sets it: holds are taken and let go on one thread, the event
// loop's. The state is asked for while any hold lives and given back when the last one goes.
struct AwakeState
{
    std::shared_ptr<PowerCalls> calls;
    int holds = 0;
};

class ExecutionStateHold final : public AwakeHold
{
public:
    explicit ExecutionStateHold(std::shared_ptr<AwakeState> state) : m_state(std::move(state)) { ++m_state->holds; }

    ~ExecutionStateHold() override
    {
        if (--m_state->holds == 0)
            m_state->calls->SetExecutionState(kStateContinuous);
    }

private:
    std::shared_ptr<AwakeState> m_state;
};

class WindowsPowerService final : public PowerService
{
public:
    explicit WindowsPowerService(std::unique_ptr<PowerCalls> calls)
        : m_calls(std::move(calls)), m_awake(std::make_shared<AwakeState>(AwakeState{m_calls}))
    {}

    PowerCallResult PowerOff(bool force) override { return Exit(kExitPowerOff, force); }
    PowerCallResult Reboot(bool force) override { return Exit(kExitReboot, force); }
    PowerCallResult Suspend(bool force) override { return SetPowerState(true, force); }
    PowerCallResult Hibernate(bool force) override { return SetPowerState(false, force); }
    PowerCallResult LogOff(bool force) override { return Exit(kExitLogOff, force); }
    PowerCallResult LockSession() override { return ResultOf(m_calls->LockWorkStation()); }
    bool CanSuspend() override { return m_calls->IsPowerStateAllowed(true); }
    bool CanHibernate() override { return m_calls->IsPowerStateAllowed(false); }

    // Windows keeps no list of who holds a power request back, so BlockedBy keeps its empty default.

    std::unique_ptr<AwakeHold> KeepAwake(const std::u16string & /*who*/, const std::u16string & /*why*/) override
    {
        // Only the system's idle suspend is held back; the display may still turn off.
        if (m_awake->holds == 0 && m_calls->SetExecutionState(kStateContinuous | kStateSystemRequired) == 0)
            return nullptr;
        return std::make_unique<ExecutionStateHold>(m_awake);
    }

    void OnResume(std::function<void()> resumed) override
    {
        m_resumed = std::move(resumed);
        if (!m_resumed || m_resumeWindow)
            return;
        m_resumeWindow = std::make_unique<MessageWindow>([this](UINT message, WPARAM wParam, LPARAM) {
            return message == WM_POWERBROADCAST ? OnPowerBroadcast(wParam) : std::nullopt;
        });
    }

private:
    // Every wake-up brings PBT_APMRESUMEAUTOMATIC, followed by PBT_APMRESUMESUSPEND when the user woke the
    // system; a system that sends only the latter is heard as well, and each wake-up is told once.
    std::optional<LRESULT> OnPowerBroadcast(WPARAM event)
    {
        switch (event) {
        case PBT_APMSUSPEND:
            m_resumeTold = false;
            break;
        case PBT_APMRESUMEAUTOMATIC:
            Resumed();
            break;
        case PBT_APMRESUMESUSPEND:
            if (!m_resumeTold)
                Resumed();
            break;
        default:
            break;
        }
        return TRUE;
    }

    void Resumed()
    {
        m_resumeTold = true;
        if (m_resumed) {
            const std::function<void()> resumed = m_resumed;
            resumed();
        }
    }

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

    std::shared_ptr<PowerCalls> m_calls;
    std::shared_ptr<AwakeState> m_awake;
    std::function<void()> m_resumed;
    std::unique_ptr<MessageWindow> m_resumeWindow;
    bool m_resumeTold = false;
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
