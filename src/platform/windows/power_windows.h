#pragma once

#include "platform/power.h"

#include <cstdint>
#include <memory>

namespace corvane::platform::windows {

/// ExitWindowsEx's flags as the power service passes them.
constexpr std::uint32_t kExitLogOff = 0;   // EWX_LOGOFF
constexpr std::uint32_t kExitReboot = 2;   // EWX_REBOOT
constexpr std::uint32_t kExitForce = 4;    // EWX_FORCE
constexpr std::uint32_t kExitPowerOff = 8; // EWX_POWEROFF

/// SetThreadExecutionState's flags as the awake hold passes them.
constexpr std::uint32_t kStateSystemRequired = 0x00000001; // ES_SYSTEM_REQUIRED
constexpr std::uint32_t kStateContinuous = 0x80000000;     // ES_CONTINUOUS

/// The Win32 calls behind the power service, one method each; tests hand in their own to see what is asked.
class PowerCalls
{
public:
    PowerCalls() = default;
    PowerCalls(const PowerCalls &) = delete;
    PowerCalls &operator=(const PowerCalls &) = delete;
    virtual ~PowerCalls() = default;

    /// Enables SE_SHUTDOWN_NAME on the process token; the system's error number, 0 when it is enabled.
    virtual std::uint32_t EnableShutdownPrivilege() = 0;
    /// ExitWindowsEx(flags, 0); the system's error number, 0 on success.
    virtual std::uint32_t EndSession(std::uint32_t flags) = 0;
    /// SetSystemPowerState(suspend, force): suspend true for standby, false for hibernation.
    virtual std::uint32_t SetSystemPowerState(bool suspend, bool force) = 0;
    /// LockWorkStation from user32.dll.
    virtual std::uint32_t LockWorkStation() = 0;
    /// IsPwrSuspendAllowed or IsPwrHibernateAllowed from powrprof.dll; false when either is missing.
    virtual bool IsPowerStateAllowed(bool suspend) = 0;
    /// SetThreadExecutionState(flags) for the calling thread; the state before, 0 when the system refused.
    virtual std::uint32_t SetExecutionState(std::uint32_t flags) = 0;
};

/// The calls that reach the system.
std::unique_ptr<PowerCalls> CreateSystemPowerCalls();

/// The power service over the given calls. Its resume reports come through a hidden window of the thread that
/// asks for them, as WM_POWERBROADCAST.
std::unique_ptr<PowerService> CreatePowerService(std::unique_ptr<PowerCalls> calls);

} // namespace corvane::platform::windows
