#pragma once

#include "engine/shutdown_action.h"
#include "platform/clock.h"
#include "platform/power.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace corvane {

/// The six action kinds performed on the local computer. Each routine writes its run line first and hands the
/// outcome to its caller: at once, or later from the event loop where the backend waits for the answer (see
/// platform::PowerService::Start). A failure is logged after the run line with the reason.
class PowerOperations
{
public:
    /// Receives the run lines (place, parameters); the program's log unless a caller hands in another.
    using RunLog = std::function<void(const QString &place, const QString &parameters)>;

    PowerOperations(platform::PowerService &service, const platform::Clock &clock, RunLog runLog = {});
    PowerOperations(const PowerOperations &) = delete;
    PowerOperations &operator=(const PowerOperations &) = delete;

    /// Receives the outcome of one routine, exactly once.
    using Done = std::function<void(const platform::PowerCallResult &)>;

    void TurnOffFunc(const TShutdownAction &action, Done done = {});
    void RestartFunc(const TShutdownAction &action, Done done = {});
    void StandbyFunc(const TShutdownAction &action, Done done = {});
    void HiberFunc(const TShutdownAction &action, Done done = {});
    void LockWorkFunc(const TShutdownAction &action, Done done = {});
    void LogOffFunc(const TShutdownAction &action, Done done = {});

    bool SuspendAllowed();
    bool HibernateAllowed();

    /// Calls the routine for the action's ActionKind; a kind outside 0..5 performs nothing and reports a failure.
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
    std::u16string OverriddenBy(platform::PowerRequest request);
    void LogRun(const QString &place);
    void Start(const QString &place, platform::PowerRequest request, bool force, Done done);
    static void Finish(const RunLog &runLog, const QString &place, const platform::PowerCallResult &result,
                       const Done &done);

    platform::PowerService &m_service;
    const platform::Clock &m_clock;
    RunLog m_runLog;
};

} // namespace corvane
