#include "engine/power_operations.h"

#include "diagnostics/locale_format.h"
#include "diagnostics/logwriter.h"

#include <QDateTime>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

PowerOperations::PowerOperations(platform::PowerService &service, const platform::Clock &clock, RunLog runLog)
    : m_service(service), m_clock(clock), m_runLog(runLog ? std::move(runLog) : RunLog(&CommonLogRunEvent))
{}

void PowerOperations::TurnOffFunc(const TShutdownAction &action)
{
    const QString place = u"TurnOffFunc"_s;
    LogRun(place);
    Report(place, m_service.PowerOff(action.Force));
}

void PowerOperations::RestartFunc(const TShutdownAction &action)
{
    const QString place = u"RestartFunc"_s;
    LogRun(place);
    Report(place, m_service.Reboot(action.Force));
}

void PowerOperations::StandbyFunc(const TShutdownAction &action)
{
    const QString place = u"StandbyFunc"_s;
    LogRun(place);
    if (SuspendAllowed())
        Report(place, m_service.Suspend(action.Force));
}

void PowerOperations::HiberFunc(const TShutdownAction &action)
{
    const QString place = u"HiberFunc"_s;
    LogRun(place);
    if (HibernateAllowed())
        Report(place, m_service.Hibernate(action.Force));
}

void PowerOperations::LockWorkFunc(const TShutdownAction &)
{
    const QString place = u"LockWorkFunc"_s;
    LogRun(place);
    Report(place, m_service.LockSession());
}

void PowerOperations::LogOffFunc(const TShutdownAction &action)
{
    const QString place = u"LogOffFunc"_s;
    LogRun(place);
    Report(place, m_service.LogOff(action.Force));
}

bool PowerOperations::SuspendAllowed()
{
    return m_service.CanSuspend();
}

bool PowerOperations::HibernateAllowed()
{
    return m_service.CanHibernate();
}

void PowerOperations::Perform(const TShutdownAction &action)
{
    switch (action.ActionKind) {
    case TurnOff:
        TurnOffFunc(action);
        break;
    case Restart:
        RestartFunc(action);
        break;
    case Standby:
        StandbyFunc(action);
        break;
    case Hibernate:
        HiberFunc(action);
        break;
    case LockWork:
        LockWorkFunc(action);
        break;
    case LogOff:
        LogOffFunc(action);
        break;
    default:
        break;
    }
}

void PowerOperations::LogRun(const QString &place)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.Now().time_since_epoch());
    m_runLog(place, ShortDateLongTimeText(QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime)));
}

// A refusal reaches nobody but the log: the caller carries on as if the operation had been performed.
void PowerOperations::Report(const QString &place, const platform::PowerCallResult &result)
{
    if (!result.ok)
        m_runLog(place, u"Result="_s + QString::fromStdU16String(result.error));
}

} // namespace corvane
