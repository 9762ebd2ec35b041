#include "engine/power_operations.h"

#include "diagnostics/locale_format.h"
#include "diagnostics/logwriter.h"

#include <QDateTime>

#include <array>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

PowerOperations::PowerOperations(platform::PowerService &service, const platform::Clock &clock, RunLog runLog)
    : m_service(service), m_clock(clock), m_runLog(runLog ? std::move(runLog) : RunLog(&CommonLogRunEvent))
{}

void PowerOperations::TurnOffFunc(const TShutdownAction &action, Done done)
{
    const QString place = u"TurnOffFunc"_s;
    LogRun(place);
    Start(place, platform::PowerRequest::PowerOff, action.Force, std::move(done));
}

void PowerOperations::RestartFunc(const TShutdownAction &action, Done done)
{
    const QString place = u"RestartFunc"_s;
    LogRun(place);
    Start(place, platform::PowerRequest::Reboot, action.Force, std::move(done));
}

void PowerOperations::StandbyFunc(const TShutdownAction &action, Done done)
{
    const QString place = u"StandbyFunc"_s;
    LogRun(place);
    if (SuspendAllowed())
        Start(place, platform::PowerRequest::Suspend, action.Force, std::move(done));
    else
        Finish(m_runLog, place, {false, u"Suspend is not possible now (CanSuspend)"}, done);
}

void PowerOperations::HiberFunc(const TShutdownAction &action, Done done)
{
    const QString place = u"HiberFunc"_s;
    LogRun(place);
    if (HibernateAllowed())
        Start(place, platform::PowerRequest::Hibernate, action.Force, std::move(done));
    else
        Finish(m_runLog, place, {false, u"Hibernation is not possible now (CanHibernate)"}, done);
}

void PowerOperations::LockWorkFunc(const TShutdownAction &, Done done)
{
    const QString place = u"LockWorkFunc"_s;
    LogRun(place);
    Start(place, platform::PowerRequest::LockSession, false, std::move(done));
}

void PowerOperations::LogOffFunc(const TShutdownAction &action, Done done)
{
    const QString place = u"LogOffFunc"_s;
    LogRun(place);
    Start(place, platform::PowerRequest::LogOff, action.Force, std::move(done));
}

bool PowerOperations::SuspendAllowed()
{
    return m_service.CanSuspend();
}

bool PowerOperations::HibernateAllowed()
{
    return m_service.CanHibernate();
}

namespace {

std::optional<platform::PowerRequest> RequestFor(std::int32_t actionKind)
{
    switch (actionKind) {
    case TurnOff:
        return platform::PowerRequest::PowerOff;
    case Restart:
        return platform::PowerRequest::Reboot;
    case Standby:
        return platform::PowerRequest::Suspend;
    case Hibernate:
        return platform::PowerRequest::Hibernate;
    case LockWork:
        return platform::PowerRequest::LockSession;
    case LogOff:
        return platform::PowerRequest::LogOff;
    default:
        return std::nullopt;
    }
}

} // namespace

void PowerOperations::Perform(const TShutdownAction &action, Done done)
{
    switch (action.ActionKind) {
    case TurnOff:
        TurnOffFunc(action, std::move(done));
        break;
    case Restart:
        RestartFunc(action, std::move(done));
        break;
    case Standby:
        StandbyFunc(action, std::move(done));
        break;
    case Hibernate:
        HiberFunc(action, std::move(done));
        break;
    case LockWork:
        LockWorkFunc(action, std::move(done));
        break;
    case LogOff:
        LogOffFunc(action, std::move(done));
        break;
    default:
        if (done)
            done({false, u"Unknown action " + QString::number(action.ActionKind).toStdU16String()});
        break;
    }
}

std::unique_ptr<platform::AwakeHold> PowerOperations::KeepAwake(std::int32_t actionKind)
{
    static constexpr std::array<const char16_t *, 6> Waiting = {
        u"Waiting to turn the computer off",     u"Waiting to restart the computer",
        u"Waiting to put the computer to sleep", u"Waiting to hibernate the computer",
        u"Waiting to lock the session",          u"Waiting to log off",
    };
    const char16_t *why =
        actionKind >= 0 && actionKind < static_cast<std::int32_t>(Waiting.size()) ? Waiting[actionKind] : u"Waiting";
    return m_service.KeepAwake(u"Corvane Shutdown", why);
}

QString PowerOperations::BlockedBy(const TShutdownAction &action)
{
    const auto request = RequestFor(action.ActionKind);
    if (action.Force || !request)
        return {};
    return QString::fromStdU16String(m_service.BlockedBy(*request));
}

QString PowerOperations::Overriding(std::int32_t actionKind)
{
    const auto request = RequestFor(actionKind);
    if (!request)
        return {};
    return QString::fromStdU16String(OverriddenBy(*request));
}

std::u16string PowerOperations::OverriddenBy(platform::PowerRequest request)
{
    // Locking and logging off pass no block inhibitor, forced or not.
    if (request == platform::PowerRequest::LockSession || request == platform::PowerRequest::LogOff)
        return {};
    return m_service.BlockedBy(request);
}

void PowerOperations::LogRun(const QString &place)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.Now().time_since_epoch());
    m_runLog(place, ShortDateLongTimeText(QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime)));
}

void PowerOperations::Start(const QString &place, platform::PowerRequest request, bool force, Done done)
{
    // A forced request passes other programs' block inhibitors: the log says whom it cuts off.
    if (force) {
        if (const std::u16string holder = OverriddenBy(request); !holder.empty())
            m_runLog(place, u"Overriding inhibitor: "_s + QString::fromStdU16String(holder));
    }
    // The answer may come after this object is gone: it takes what it needs along.
    m_service.Start(request, force,
                    [runLog = m_runLog, place, done = std::move(done)](const platform::PowerCallResult &result) {
                        Finish(runLog, place, result, done);
                    });
}

void PowerOperations::Finish(const RunLog &runLog, const QString &place, const platform::PowerCallResult &result,
                             const Done &done)
{
    if (!result.ok)
        runLog(place, u"Result="_s + QString::fromStdU16String(result.error));
    if (done)
        done(result);
}

} // namespace corvane
