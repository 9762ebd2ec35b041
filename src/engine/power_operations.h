#pragma once

#include "engine/shutdown_action.h"
#include "platform/clock.h"
#include "platform/power.h"

#include <QString>

#include <functional>

namespace corvane {

/// The six action kinds performed on the local computer. Each routine writes its run line first;
/// every failure is silent (logged only).
class PowerOperations
{
public:
    /// Receives the run lines (place, parameters); the program's log unless a caller hands in another.
    using RunLog = std::function<void(const QString &place, const QString &parameters)>;

    PowerOperations(platform::PowerService &service, const platform::Clock &clock, RunLog runLog = {});
    PowerOperations(const PowerOperations &) = delete;
    PowerOperations &operator=(const PowerOperations &) = delete;

    void TurnOffFunc(const TShutdownAction &action);
    void RestartFunc(const TShutdownAction &action);
    void StandbyFunc(const TShutdownAction &action);
    void HiberFunc(const TShutdownAction &action);
    void LockWorkFunc(const TShutdownAction &action);
    void LogOffFunc(const TShutdownAction &action);

    bool SuspendAllowed();
    bool HibernateAllowed();

    /// Calls the routine for the action's ActionKind; a kind outside 0..5 performs nothing.
    void Perform(const TShutdownAction &action);

private:
    void LogRun(const QString &place);
    void Report(const QString &place, const platform::PowerCallResult &result);

    platform::PowerService &m_service;
    const platform::Clock &m_clock;
    RunLog m_runLog;
};

} // namespace corvane
