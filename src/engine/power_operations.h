#pragma once

#include "engine/shutdown_action.h"
#include "platform/clock.h"
#include "platform/power.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>

namespace corvane {

/// One action the power operations perform on the local computer: everything in which one differs from another.
/// A new action is one row of PowerOperations::Actions() and its texts.
struct PowerAction
{
    /// The action's ActionKind.
    std::int32_t kind;
    /// The place of its run lines: the name of the routine that performs it (TurnOffFunc, ...).
    const char16_t *place;
    /// What the power service is asked to do.
    platform::PowerRequest request;
    /// Whether "Force if hung" plays a part; where it does not, the request is always made politely.
    bool forceable;
    /// Whether a forced request passes other programs' block inhibitors (and the log names whom it cuts off).
    bool overridesInhibitors;
    /// The question asked before acting; null where the action is always possible.
    bool (platform::PowerService::*available)();
    /// The result logged when that question says no.
    const char16_t *unavailable;
    /// Why the system is kept awake while the action waits.
    const char16_t *waiting;
};

/// The action kinds performed on the local computer. Each writes its run line first and hands the outcome to its
/// caller: at once, or later from the event loop where the backend waits for the answer (see
/// platform::PowerService::Start). A failure is logged after the run line with the reason.
class PowerOperations
{
public:
    /// Receives the run lines (place, parameters); the program's log unless a caller hands in another.
    using RunLog = std::function<void(const QString &place, const QString &parameters)>;

    PowerOperations(platform::PowerService &service, const platform::Clock &clock, RunLog runLog = {});
    PowerOperations(const PowerOperations &) = delete;
    PowerOperations &operator=(const PowerOperations &) = delete;

    /// Receives the outcome of one action, exactly once.
    using Done = std::function<void(const platform::PowerCallResult &)>;

    /// Every action performed here, one row each.
    static std::span<const PowerAction> Actions();
    /// The row of an action kind; null for a kind outside the table.
    static const PowerAction *Find(std::int32_t actionKind);

    bool SuspendAllowed();
    bool HibernateAllowed();

    /// Performs the action of the action's ActionKind; a kind outside the table performs nothing and reports a
    /// failure.
    void Perform(const TShutdownAction &action, Done done = {});
    /// Keeps the system from suspending on its own while the returned hold lives, naming what waits to be done;
    /// nothing where no such hold can be taken.
    std::unique_ptr<platform::AwakeHold> KeepAwake(std::int32_t actionKind);
    /// Calls resumed each time the system wakes up from a suspend.
    void OnResume(std::function<void()> resumed) { m_service.OnResume(std::move(resumed)); }
    /// Who holds the action back now when it is not forced (another program's block inhibitor); empty for nobody.
    QString BlockedBy(const TShutdownAction &action);
    /// Whose block inhibitors a forced action of this kind would override ("who: why"); empty for nobody.
    QString Overriding(std::int32_t actionKind);

private:
    std::u16string OverriddenBy(const PowerAction &row);
    void LogRun(const QString &place);
    void Start(const PowerAction &row, bool force, Done done);
    static void Finish(const RunLog &runLog, const QString &place, const platform::PowerCallResult &result,
                       const Done &done);

    platform::PowerService &m_service;
    const platform::Clock &m_clock;
    RunLog m_runLog;
};

} // namespace corvane
