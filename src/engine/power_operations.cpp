/*
 * Maps each action kind to one row of a fixed table and drives the power service from that row.
 * Perform finds the row, writes the run line stamped with the clock's time, asks the row's
 * availability question if it has one, and then starts the request. Every outcome passes through
 * Finish, which logs a failure's reason under the same place and then calls done. The callback
 * given to the service captures copies of the run log and the place rather than this, so it can
 * still run after the object is gone. KeepAwake, BlockedBy and Overriding read the same table to
 * name the wait or the inhibitors.
 */
#include "engine/power_operations.h"

#include "diagnostics/locale_format.h"
#include "diagnostics/logwriter.h"

#include <QDateTime>

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

using platform::PowerRequest;
using platform::PowerService;

// clang-format off
constexpr std::array<PowerAction, 6> ActionTable = {{
    // kind      place            request                    forceable overrides available                    unavailable                                        waiting
    {TurnOff,   u"TurnOffFunc",  PowerRequest::PowerOff,    true,     true,     nullptr,                     nullptr,                                           u"Waiting to turn the computer off"},
    {Restart,   u"RestartFunc",  PowerRequest::Reboot,      true,     true,     nullptr,                     nullptr,                                           u"Waiting to restart the computer"},
    {Standby,   u"StandbyFunc",  PowerRequest::Suspend,     true,     true,     &PowerService::CanSuspend,   u"Suspend is not possible now (CanSuspend)",       u"Waiting to put the computer to sleep"},
    {Hibernate, u"HiberFunc",    PowerRequest::Hibernate,   true,     true,     &PowerService::CanHibernate, u"Hibernation is not possible now (CanHibernate)", u"Waiting to hibernate the computer"},
    {LockWork,  u"LockWorkFunc", PowerRequest::LockSession, false,    false,    nullptr,                     nullptr,                                           u"Waiting to lock the session"},
    {LogOff,    u"LogOffFunc",   PowerRequest::LogOff,      true,     false,    nullptr,                     nullptr,                                           u"Waiting to log off"},
}};
// clang-format on

} // namespace

// A null run log falls back to CommonLogRunEvent. The service and clock are held by reference, so
// they must outlive this object.
PowerOperations::PowerOperations(platform::PowerService &service, const platform::Clock &clock, RunLog runLog)
    : m_service(service), m_clock(clock), m_runLog(runLog ? std::move(runLog) : RunLog(&CommonLogRunEvent))
{}

std::span<const PowerAction> PowerOperations::Actions()
{
    return ActionTable;
}

// Searches the table in order and returns the first row whose kind matches.
const PowerAction *PowerOperations::Find(std::int32_t actionKind)
{
    for (const PowerAction &row : ActionTable) {
        if (row.kind == actionKind)
            return &row;
    }
    return nullptr;
}

bool PowerOperations::SuspendAllowed()
{
    return m_service.CanSuspend();
}

bool PowerOperations::HibernateAllowed()
{
    return m_service.CanHibernate();
}

void PowerOperations::Perform(const TShutdownAction &action, Done done)
{
    const PowerAction *row = Find(action.ActionKind);
    // An unknown kind writes neither a run line nor a log line: the failure goes to done only.
    if (!row) {
        if (done)
            done({false, u"Unknown action " + QString::number(action.ActionKind).toStdU16String()});
        return;
    }
    const QString place = QString::fromUtf16(row->place);
    LogRun(place);
    // Calls the row's member-function pointer on the service; only the Standby and Hibernate rows
    // carry one. When it says no, the row's text is logged as the result, done hears of it, and
    // the service's Start is never called.
    if (row->available && !(m_service.*(row->available))()) {
        Finish(m_runLog, place, {false, row->unavailable}, done);
        return;
    }
    // Force counts only on forceable rows, so a forced LockWork is still requested politely.
    Start(*row, row->forceable && action.Force, std::move(done));
}

std::unique_ptr<platform::AwakeHold> PowerOperations::KeepAwake(std::int32_t actionKind)
{
    const PowerAction *row = Find(actionKind);
    // A kind outside the table still gets a hold, with the generic reason "Waiting".
    return m_service.KeepAwake(u"Corvane Shutdown", row ? row->waiting : u"Waiting");
}

QString PowerOperations::BlockedBy(const TShutdownAction &action)
{
    const PowerAction *row = Find(action.ActionKind);
    // A forced action or an unknown kind reports nobody, because a forced request is not held
    // back.
    if (action.Force || !row)
        return {};
    return QString::fromStdU16String(m_service.BlockedBy(row->request));
}

QString PowerOperations::Overriding(std::int32_t actionKind)
{
    const PowerAction *row = Find(actionKind);
    if (!row)
        return {};
    return QString::fromStdU16String(OverriddenBy(*row));
}

std::u16string PowerOperations::OverriddenBy(const PowerAction &row)
{
    // Only TurnOff, Restart, Standby and Hibernate ask the service. A forced LogOff or LockWork
    // reports nobody.
    if (!row.overridesInhibitors)
        return {};
    return m_service.BlockedBy(row.request);
}

void PowerOperations::LogRun(const QString &place)
{
    // Converts the clock's time to milliseconds since the epoch and shows it in local time.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.Now().time_since_epoch());
    m_runLog(place, ShortDateLongTimeText(QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime)));
}

void PowerOperations::Start(const PowerAction &row, bool force, Done done)
{
    const QString place = QString::fromUtf16(row.place);
    // A forced request passes other programs' block inhibitors: the log says whom it cuts off.
    if (force) {
        if (const std::u16string holder = OverriddenBy(row); !holder.empty())
            m_runLog(place, u"Overriding inhibitor: "_s + QString::fromStdU16String(holder));
    }
    // The answer may come after this object is gone: it takes what it needs along.
    m_service.Start(row.request, force,
                    [runLog = m_runLog, place, done = std::move(done)](const platform::PowerCallResult &result) {
                        // Finish is static, so the callback touches no member of this object.
                        Finish(runLog, place, result, done);
                    });
}

void PowerOperations::Finish(const RunLog &runLog, const QString &place, const platform::PowerCallResult &result,
                             const Done &done)
{
    // A success writes nothing more; only a failure adds a line after the run line.
    if (!result.ok)
        runLog(place, u"Result="_s + QString::fromStdU16String(result.error));
    if (done)
        done(result);
}

} // namespace corvane
