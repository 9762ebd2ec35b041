#include "engine/scheduler.h"

#include "diagnostics/locale_format.h"
#include "diagnostics/logwriter.h"

#include <QDateTime>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr std::int64_t MillisecondsPerSecond = 1000;
constexpr int OrModeIndex = 1;

QString DateTimeText(TDateTime value)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(FromDateTime(value).time_since_epoch());
    return ShortDateLongTimeText(QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime));
}

QString ProgramsText(const TShutdownAction &action)
{
    QString text;
    if (action.Programs) {
        for (const QString &name : *action.Programs)
            text += name + u"\r\n"_s;
    }
    return text;
}

} // namespace

Scheduler::Scheduler(SchedulerWindow &window, PowerOperations &power, const platform::Clock &clock,
                     const std::atomic<std::int32_t> &cpuUsage, platform::IdleTimeSource &idle,
                     platform::ProcessLister &processes, SchedulerLog log, QObject *parent)
    : QObject(parent), m_window(window), m_power(power), m_clock(clock), m_cpuUsage(cpuUsage), m_idle(idle),
      m_processes(processes), m_log(std::move(log))
{
    m_timer.setInterval(ShutdownTimerInterval);
    connect(&m_timer, &QTimer::timeout, this, &Scheduler::ShutdownTimer);
}

Scheduler::~Scheduler() = default;

void Scheduler::LogRun(const QString &place, const QString &parameters) const
{
    if (m_log.run)
        m_log.run(place, parameters);
    else
        CommonLogRunEvent(place, parameters);
}

void Scheduler::LogError(const QString &function, const QString &message, const QString &parameters) const
{
    if (m_log.error)
        m_log.error(function, message, parameters);
    else
        CommonLogErrorEvent(function, message, parameters);
}

void Scheduler::LogInvalidCondition(const QString &place, const TShutdownAction &action, std::size_t index) const
{
    LogError(place, u"Invalid condition"_s,
             u"Condition="_s + QString::number(action.Condition) + u", v="_s + QString::number(index));
}

void Scheduler::StartShutdown()
{
    const int count = std::max(m_window.TaskCount(), 0);
    LogRun(u"StartShutdown"_s, u"Total actions="_s + QString::number(count));
    m_activeActions.assign(static_cast<std::size_t>(count), nullptr);
    m_ownedAction.reset();
    for (int i = count - 1; i >= 0; --i) {
        TShutdownAction *action = m_window.TaskAction(i);
        if (!action) {
            LogError(u"StartShutdown"_s, u"Objects isn't exists"_s,
                     u"v="_s + QString::number(i) + u", Caption="_s + m_window.TaskCaption(i));
            continue;
        }
        m_activeActions[static_cast<std::size_t>(i)] = action;
        action->Done = false;
    }
    m_orMode = m_window.LogicalConditionIndex() == OrModeIndex;
    PrepareArray();
    m_timerBusy = false;
    m_timer.start();
}

void Scheduler::PrepareArray()
{
    LogRun(u"PrepareArray"_s, u"begin"_s);
    const TDateTime now = Now(m_clock);
    for (std::size_t i = 0; i < m_activeActions.size(); ++i) {
        TShutdownAction *action = m_activeActions[i];
        if (!action)
            continue;
        const QString index = QString::number(i);
        switch (action->Condition) {
        case CondDelay:
            LogRun(u"PrepareArray"_s, u"found delay action "_s + index + u": "_s + QString::number(action->Seconds));
            action->RunTime = now + action->Seconds * OneSecond;
            break;
        case CondExsact: {
            const double today = std::floor(now);
            const double timeOfDay = now - today;
            // Only the time of day of ExactTime counts.
            const double exact = action->ExactTime - std::floor(action->ExactTime);
            // A time that passed before the program was set up means tomorrow; one that passed while it
            // was already running is due now.
            if (timeOfDay > exact && m_window.StartTimeOfDay() >= exact)
                action->RunTime = today + 1 + exact;
            else
                action->RunTime = today + exact;
            LogRun(u"PrepareArray"_s, u"found exact action "_s + index + u": "_s + DateTimeText(action->RunTime));
            break;
        }
        case CondIdle:
            LogRun(u"PrepareArray"_s, u"found idle action "_s + index + u": "_s + QString::number(action->Seconds));
            break;
        case CondCpu:
            LogRun(u"PrepareArray"_s, u"found CPU action "_s + index + u": CPU="_s + QString::number(action->CpuLimit) +
                                          u"%, time="_s + QString::number(action->Seconds));
            action->CpuBelowSince = m_cpuUsage.load() < action->CpuLimit ? now : 0;
            break;
        case CondStop:
            LogRun(u"PrepareArray"_s, u"found program action "_s + index + u": "_s + ProgramsText(*action));
            break;
        default:
            LogInvalidCondition(u"PrepareArray"_s, *action, i);
            break;
        }
    }
}

std::optional<bool> Scheduler::ProgramRunning(const TShutdownAction &action, std::optional<ProcessSnapshot> &snapshot)
{
    // One snapshot serves every program action of a tick.
    if (!snapshot)
        snapshot = m_processes.ListProcesses();
    if (!*snapshot)
        return std::nullopt;
    if (!action.Programs || action.Programs->isEmpty())
        return false;
    for (const platform::ProcessEntry &process : **snapshot) {
        const QStringView name(process.name);
        const bool listed = std::any_of(action.Programs->cbegin(), action.Programs->cend(),
                                        [name](const QString &p) { return name.compare(p, Qt::CaseInsensitive) == 0; });
        if (listed)
            return true;
    }
    return false;
}

void Scheduler::ShutdownTimer()
{
    if (m_timerBusy)
        return;
    m_timerBusy = true;

    const TDateTime now = Now(m_clock);
    std::optional<ProcessSnapshot> snapshot;
    for (std::size_t i = 0; i < m_activeActions.size(); ++i) {
        TShutdownAction *action = m_activeActions[i];
        if (!action || action->Done)
            continue;
        const QString index = QString::number(i);
        switch (action->Condition) {
        case CondDelay:
        case CondExsact:
            if (now > action->RunTime) {
                action->Done = true;
                LogRun(u"ShutdownTimer"_s, u"CondExsact success: Action index="_s + index);
            }
            break;
        case CondIdle:
            // Compared as 64-bit signed numbers, so a negative duration is always exceeded.
            if (static_cast<std::int64_t>(LastInput()) > static_cast<std::int64_t>(action->Seconds)) {
                action->Done = true;
                LogRun(u"ShutdownTimer"_s, u"CondIdle success: Action index="_s + index);
            }
            break;
        case CondCpu:
            if (m_cpuUsage.load() < action->CpuLimit) {
                if (action->CpuBelowSince == 0)
                    action->CpuBelowSince = now;
                if (now - action->CpuBelowSince > action->Seconds * OneSecond) {
                    action->Done = true;
                    LogRun(u"ShutdownTimer"_s, u"CondCpu success: Action index="_s + index);
                }
            } else {
                action->CpuBelowSince = 0;
            }
            break;
        case CondStop: {
            const std::optional<bool> running = ProgramRunning(*action, snapshot);
            if (!running)
                break; // no snapshot: not tested at this tick
            action->Done = !*running;
            if (action->Done)
                LogRun(u"ShutdownTimer"_s, u"CondStop success: Action index="_s + index);
            break;
        }
        default:
            LogInvalidCondition(u"ShutdownTimer"_s, *action, i);
            break;
        }
    }

    if (m_orMode) {
        const auto met = std::find_if(m_activeActions.cbegin(), m_activeActions.cend(),
                                      [](const TShutdownAction *action) { return action && action->Done; });
        if (met == m_activeActions.cend()) {
            m_timerBusy = false;
            return;
        }
        LogRun(u"ShutdownTimer"_s, u"OR success="_s + QString::number(std::distance(m_activeActions.cbegin(), met)));
        ExecuteAction(**met, false);
        return;
    }

    // And: every action must have been met; an empty list, or one of empty slots only, never fires.
    const bool pending = std::any_of(m_activeActions.cbegin(), m_activeActions.cend(),
                                     [](const TShutdownAction *action) { return action && !action->Done; });
    const auto first = std::find_if(m_activeActions.cbegin(), m_activeActions.cend(),
                                    [](const TShutdownAction *action) { return action != nullptr; });
    if (pending || first == m_activeActions.cend()) {
        m_timerBusy = false;
        return;
    }
    LogRun(u"ShutdownTimer"_s, u"AND success"_s);
    ExecuteAction(**first, false);
}

std::uint32_t Scheduler::LastInput()
{
    const auto idle = m_idle.SinceLastInput();
    if (!idle || idle->count() < 0)
        return 0;
    const std::int64_t seconds = idle->count() / MillisecondsPerSecond;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(seconds, std::numeric_limits<std::uint32_t>::max()));
}

void Scheduler::StopShutdown()
{
    LogRun(u"StopShutdown"_s);
    m_timerBusy = true;
    m_timer.stop();
}

void Scheduler::ExecuteAction(TShutdownAction &action, bool Immediately)
{
    // Read before anything else: clearing the task list or replacing the active list may destroy the action.
    const std::int32_t kind = action.ActionKind;
    const bool force = action.Force;
    LogRun(u"ExecuteAction begin"_s, u"Action="_s + QString::number(kind));
    StopShutdown();

    const std::int32_t answer = (Immediately || !m_window.ShowConfirmationWindow())
                                    ? SchedulerWindow::ConfirmPerform
                                    : m_window.ShowShutdownConfirmWindow(kind);

    if (answer == SchedulerWindow::ConfirmPerform) {
        LogRun(u"ExecuteAction"_s, u"Result=OK"_s);
        m_power.Perform(action);
        m_window.ClearTaskList();
        // The rows' actions are gone with the rows.
        m_activeActions.clear();
        if (m_window.ShutdownStarted())
            m_window.StartStopCommand();
        if (!m_window.AutoStart()) {
            m_window.CloseMainWindow();
        } else {
            m_window.HideMainWindow();
            m_window.ShowTrayIcon();
            m_window.ClearTaskList();
        }
        return;
    }

    if (answer == SchedulerWindow::ConfirmCancel) {
        LogRun(u"ExecuteAction"_s, u"Result=Abort"_s);
        if (m_window.ShutdownStarted())
            m_window.StartStopCommand();
        m_window.TrayLeftClick();
        return;
    }

    LogRun(u"ExecuteAction"_s, u"Result="_s + QString::number(answer));
    auto postponed = std::make_unique<TShutdownAction>();
    postponed->ActionKind = kind;
    postponed->Force = force;
    postponed->Condition = CondExsact;
    postponed->RunTime = Now(m_clock) + answer * OneSecond;
    m_activeActions.assign(1, postponed.get());
    m_ownedAction = std::move(postponed);
    m_window.ShowTrayIcon();
    m_timerBusy = false;
    m_timer.start();
}

} // namespace corvane
