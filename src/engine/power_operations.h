#pragma once

#include "engine/shutdown_action.h"
#include "platform/clock.h"
#include "platform/power.h"

namespace corvane {

/// The six action kinds performed on the local computer. Each routine writes its run line first;
/// every failure is silent (logged only).
class PowerOperations
{
public:
    PowerOperations(platform::PowerService &service, const platform::Clock &clock);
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
    platform::PowerService &m_service;
    const platform::Clock &m_clock;
};

} // namespace corvane
