#pragma once

#include <memory>
#include <string>

namespace corvane::platform {

/// What the operating system answered to one power or session request.
struct PowerCallResult
{
    bool ok = false;
    /// Empty on success; otherwise the service's own words (for the log).
    std::u16string error;
};

/// Power and session operations of the logon session the program runs in.
/// Forced operations cannot be held back by applications or inhibitors; unforced ones take the polite path.
/// No method throws: every failure comes back as a result (or as false from the questions).
class PowerService
{
public:
    PowerService() = default;
    PowerService(const PowerService &) = delete;
    PowerService &operator=(const PowerService &) = delete;
    virtual ~PowerService() = default;

    /// Turns the computer off.
    virtual PowerCallResult PowerOff(bool force) = 0;
    /// Restarts the computer.
    virtual PowerCallResult Reboot(bool force) = 0;
    /// Suspends to memory (standby, sleep).
    virtual PowerCallResult Suspend(bool force) = 0;
    /// Suspends to disk (hibernation).
    virtual PowerCallResult Hibernate(bool force) = 0;
    /// Ends the user's session.
    virtual PowerCallResult LogOff(bool force) = 0;
    /// Locks the program's own session; the program keeps running.
    virtual PowerCallResult LockSession() = 0;
    /// Whether suspending to memory is possible and allowed now.
    virtual bool CanSuspend() = 0;
    /// Whether hibernating is possible and allowed now.
    virtual bool CanHibernate() = 0;
};

/// The power service of this platform.
std::unique_ptr<PowerService> CreatePowerService();

} // namespace corvane::platform
