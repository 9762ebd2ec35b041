#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace corvane::platform {

/// What the operating system answered to one power or session request.
struct PowerCallResult
{
    PowerCallResult(bool succeeded = false, std::u16string reason = {}, std::u16string holder = {})
        : ok(succeeded), error(std::move(reason)), blockedBy(std::move(holder))
    {}

    bool ok = false;
    /// Empty on success; otherwise the service's own words (for the log).
    std::u16string error;
    /// Set when another program's block inhibitor held a polite request back: who holds it and why, in plain words.
    std::u16string blockedBy;
};

/// The operations a power service performs.
enum class PowerRequest
{
    PowerOff,
    Reboot,
    Suspend,
    Hibernate,
    LogOff,
    LockSession,
};

/// Receives the result of a request started with PowerService::Start.
using PowerCallDone = std::function<void(const PowerCallResult &)>;

/// Keeps the system from suspending on its own while the user is idle, for as long as it lives.
class AwakeHold
{
public:
    AwakeHold() = default;
    AwakeHold(const AwakeHold &) = delete;
    AwakeHold &operator=(const AwakeHold &) = delete;
    virtual ~AwakeHold() = default;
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

    /// Starts a request and hands its result to done, exactly once. Here the request is made at once and done
    /// is called before Start returns; a backend that can wait for the answer without blocking calls done later,
    /// from the calling thread's event loop, and never once the service is gone.
    virtual void Start(PowerRequest request, bool force, PowerCallDone done);
    /// Who holds a polite request back now (see PowerCallResult::blockedBy); empty when nobody does.
    virtual std::u16string BlockedBy(PowerRequest request);
    /// The result of a request made at once.
    PowerCallResult Run(PowerRequest request, bool force);

    /// Asks the system, and the desktop where it offers this, not to suspend or blank on its own because the user
    /// is idle, while the returned hold lives (who: the program's name, why: what it waits to do). Nothing where no
    /// such hold could be taken.
    virtual std::unique_ptr<AwakeHold> KeepAwake(const std::u16string &who, const std::u16string &why);
    /// Calls resumed, on the calling thread's event loop, each time the system wakes up from a suspend; an empty
    /// function stops that. Here: never.
    virtual void OnResume(std::function<void()> resumed);
};

/// The power service of this platform.
std::unique_ptr<PowerService> CreatePowerService();

} // namespace corvane::platform
