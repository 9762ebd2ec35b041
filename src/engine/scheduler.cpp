#include "engine/scheduler.h"

#include "diagnostics/logwriter.h"
#include "engine/condition_sources.h"

#include <QPointer>
#include <QStringView>

#include <algorithm>
#include <limits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr std::int64_t MillisecondsPerSecond = 1000;

} // namespace

/// One call into the scheduler: the state it changes is told once, by StateChanged when the outermost call ends.
class Scheduler::Change final
{
public:
    explicit Change(Scheduler &scheduler) : m_scheduler(scheduler) { ++m_scheduler.m_changeDepth; }
    Change(const Change &) = delete;
    Change &operator=(const Change &) = delete;
    ~Change()
    {
        if (--m_scheduler.m_changeDepth == 0 && std::exchange(m_scheduler.m_changed, false))
            Q_EMIT m_scheduler.StateChanged();
    }

private:
    Scheduler &m_scheduler;
};

/// The scheduler's answers to the conditions for one preparation or one tick.
class Scheduler::TickProbe final : public ConditionProbe
{
public:
    explicit TickProbe(Scheduler &scheduler)
        : m_scheduler(scheduler), m_now(corvane::Now(scheduler.m_clock)), m_sinceBoot(scheduler.m_clock.SinceBoot())
    {}

    TDateTime Now() const override { return m_now; }
    std::chrono::milliseconds SinceBoot() const override { return m_sinceBoot; }
    TDateTime StartTimeOfDay() const override
    {
        return m_scheduler.m_tasks.TimeOfDayReference().value_or(m_scheduler.m_startTimeOfDay);
    }
    std::int32_t CpuUsage() const override { return m_scheduler.m_cpuUsage.load(); }
    std::uint32_t IdleSeconds() override { return m_scheduler.LastInput(); }

    bool ProgramEndsTold() const override { return m_scheduler.m_processes.FoundAreWatched(); }

    TConditionSources &Sources() override
    {
        return m_scheduler.m_sources ? *m_scheduler.m_sources : UnsharedConditionSources();
    }

    std::optional<bool> ProgramRunning(const QStringList &names) override
    {
        return m_scheduler.m_processes.AnyRunning([&names](std::u16string_view name) {
            const QStringView view(name.data(), static_cast<qsizetype>(name.size()));
            return std::any_of(names.cbegin(), names.cend(),
                               [view](const QString &p) { return view.compare(p, Qt::CaseInsensitive) == 0; });
        });
    }

private:
    Scheduler &m_scheduler;
    const TDateTime m_now;
    const std::chrono::milliseconds m_sinceBoot;
};

Scheduler::Scheduler(TTaskListModel &tasks, PowerOperations &power, const platform::Clock &clock,
                     const std::atomic<std::int32_t> &cpuUsage, platform::IdleTimeSource &idle,
                     platform::ProcessLister &processes, SchedulerLog log, QObject *parent)
    : QObject(parent), m_tasks(tasks), m_power(power), m_clock(clock), m_cpuUsage(cpuUsage), m_idle(idle),
      m_processes(processes), m_log(std::move(log))
{
    m_timer.setInterval(ShutdownTimerInterval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Scheduler::ShutdownTimer);
    // A moment known in advance is tested when it comes, not up to one interval later.
    m_dueTimer.setSingleShot(true);
    m_dueTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_dueTimer, &QTimer::timeout, this, &Scheduler::ShutdownTimer);
    // The rows' actions go with their rows; a postponed action is the scheduler's own and stays.
    connect(&m_tasks, &TTaskListModel::rowsRemoved, this, &Scheduler::ForgetRows);
    connect(&m_tasks, &TTaskListModel::modelReset, this, &Scheduler::ForgetRows);
    m_power.OnResume([self = QPointer<Scheduler>(this)] {
        if (self)
            self->Resumed();
    });
    // A program the list waits for has ended: the list looks at once rather than at its next tick.
    m_processes.WhenWatchedEnds([self = QPointer<Scheduler>(this)] {
        if (self)
            self->LookNow();
    });
}

Scheduler::~Scheduler()
{
    m_power.OnResume({});
    m_processes.WhenWatchedEnds({});
    SetSources(nullptr);
    m_processes.StopWatching();
}

void Scheduler::SetSources(TConditionSources *sources)
{
    if (m_sources) {
        m_sources->WhenChanged({});
        m_sources->Release();
    }
    m_sources = sources;
    if (m_sources) {
        m_sources->WhenChanged([self = QPointer<Scheduler>(this)] {
            if (self)
                self->LookNow();
        });
    }
}

void Scheduler::SetQuestions(SchedulerQuestions *questions)
{
    if (questions == m_questions)
        return;
    if (m_asking) {
        const Change change(*this);
        m_asking = false;
        m_due.reset();
        m_changed = true;
    }
    m_questions = questions;
}

void Scheduler::LookNow()
{
    // Only while the list waits: not while it is stopped, asks, acts or is held back.
    if (!m_timerBusy && !m_blocked && !m_activeActions.empty())
        ShutdownTimer();
}

void Scheduler::StopWatching()
{
    m_processes.StopWatching();
    if (m_sources)
        m_sources->Release();
}

void Scheduler::ForgetRows()
{
    if (m_ownedAction)
        return;
    const Change change(*this);
    m_changed = true;
    m_blocked.reset();
    m_timer.stop();
    m_dueTimer.stop();
    m_timerBusy = true;
    m_activeActions.clear();
    UpdateAwakeHold();
    UpdateCpuSampling();
    StopWatching();
}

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
    const Change change(*this);
    m_changed = true;
    const int count = m_tasks.Count();
    LogRun(u"StartShutdown"_s, u"Total actions="_s + QString::number(count));
    m_blocked.reset();
    m_ownedAction.reset();
    m_activeActions.clear();
    for (int i = 0; i < count; ++i) {
        TShutdownAction &action = m_tasks.Action(i);
        action.Done = false;
        m_activeActions.push_back(&action);
    }
    m_orMode = m_tasks.OrMode();
    if (m_cpuSampling && LooksAtCpu())
        m_cpuSampling->ReadNow();
    PrepareArray();
    m_timerBusy = false;
    ArmTimers();
}

void Scheduler::ArmTimers()
{
    // The regular tick runs only while something must be looked at; moments known in advance are waited for, and
    // so is the moment before which a polled condition cannot be met when that is more than one tick away.
    const std::chrono::milliseconds nextTick = m_clock.SinceBoot() + ShutdownTimerInterval;
    const bool polled =
        std::any_of(m_activeActions.cbegin(), m_activeActions.cend(), [nextTick](const TShutdownAction *a) {
            const TConditionKind *kind = FindConditionKind(a->Condition);
            return kind && !(a->Done && kind->Lasting()) && kind->Polled(*a) &&
                   !(a->LookAgainSinceBoot && *a->LookAgainSinceBoot > nextTick);
        });
    if (!polled)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
    ArmDueTimer();
    UpdateAwakeHold();
    UpdateCpuSampling();
}

bool Scheduler::LooksAtCpu() const
{
    return std::any_of(m_activeActions.cbegin(), m_activeActions.cend(), [](const TShutdownAction *a) {
        const TConditionKind *kind = FindConditionKind(a->Condition);
        return kind && !(a->Done && kind->Lasting()) && kind->ReadsCpuUsage();
    });
}

void Scheduler::UpdateCpuSampling()
{
    if (!m_cpuSampling)
        return;
    if (m_timerBusy || !m_timer.isActive() || !LooksAtCpu()) {
        m_cpuSampling->ReadAt(std::nullopt, {});
        return;
    }
    m_cpuSampling->ReadAt(std::chrono::steady_clock::now() + m_timer.remainingTimeAsDuration(), ShutdownTimerInterval);
}

void Scheduler::ArmDueTimer()
{
    const std::chrono::milliseconds sinceBoot = m_clock.SinceBoot();
    std::optional<std::chrono::milliseconds> wait;
    for (const TShutdownAction *action : m_activeActions) {
        const TConditionKind *kind = FindConditionKind(action->Condition);
        if (!kind || (action->Done && kind->Lasting()))
            continue;
        if (action->LookAgainSinceBoot && !action->Done) {
            const std::chrono::milliseconds left = *action->LookAgainSinceBoot - sinceBoot;
            wait = std::min(wait.value_or(left), left);
        }
        if (!kind->Lasting())
            continue;
        // Due one millisecond after the moment: the conditions ask for a moment later than it.
        const std::chrono::milliseconds left =
            action->DueSinceBoot ? *action->DueSinceBoot - sinceBoot : WallTimeUntil(m_clock, action->RunTime);
        wait = std::min(wait.value_or(left), left);
    }
    if (!wait) {
        m_dueTimer.stop();
        return;
    }
    m_dueTimer.start(std::max(std::chrono::milliseconds(0), *wait + std::chrono::milliseconds(1)));
}

void Scheduler::PrepareArray()
{
    LogRun(u"PrepareArray"_s, u"begin"_s);
    TickProbe probe(*this);
    for (std::size_t i = 0; i < m_activeActions.size(); ++i) {
        TShutdownAction &action = *m_activeActions[i];
        const TConditionKind *kind = FindConditionKind(action.Condition);
        if (!kind) {
            LogInvalidCondition(u"PrepareArray"_s, action, i);
            continue;
        }
        kind->Prepare(action, probe);
        LogRun(u"PrepareArray"_s,
               u"found "_s + kind->LogName() + u" action "_s + QString::number(i) + u": "_s + kind->LogDetails(action));
    }
}

void Scheduler::ShutdownTimer()
{
    if (m_timerBusy)
        return;
    const Change change(*this);
    m_timerBusy = true;
    if (m_blocked) {
        RetryBlocked();
        return;
    }

    if (m_cpuSampling && LooksAtCpu())
        m_cpuSampling->ReadNow();
    TickProbe probe(*this);
    for (std::size_t i = 0; i < m_activeActions.size(); ++i) {
        TShutdownAction &action = *m_activeActions[i];
        const TConditionKind *kind = FindConditionKind(action.Condition);
        if (!kind) {
            if (!action.Done)
                LogInvalidCondition(u"ShutdownTimer"_s, action, i);
            continue;
        }
        // A moment that has come stays met, and so does anything in an Or list, which fires at once. In an And
        // list a state must still hold when the list fires, so it is tested again at every tick.
        if (action.Done && (m_orMode || kind->Lasting()))
            continue;
        // Nothing means the condition could not be tested at this tick: it keeps what it was.
        const std::optional<bool> met = kind->Test(action, probe);
        if (!met)
            continue;
        if (*met && !action.Done) {
            LogRun(u"ShutdownTimer"_s, kind->SuccessName() + u" success: Action index="_s + QString::number(i));
            m_changed = true;
            Q_EMIT ConditionMet(static_cast<int>(i));
        }
        action.Done = *met;
    }

    if (m_orMode) {
        const auto met = std::find_if(m_activeActions.cbegin(), m_activeActions.cend(),
                                      [](const TShutdownAction *action) { return action->Done; });
        if (met == m_activeActions.cend()) {
            m_timerBusy = false;
            ArmTimers();
            return;
        }
        LogRun(u"ShutdownTimer"_s, u"OR success="_s + QString::number(std::distance(m_activeActions.cbegin(), met)));
        Q_EMIT ActionDue((*met)->ActionKind);
        ExecuteAction(**met, false);
        return;
    }

    // And: every action must have been met; an empty list never fires.
    const bool pending = std::any_of(m_activeActions.cbegin(), m_activeActions.cend(),
                                     [](const TShutdownAction *action) { return !action->Done; });
    if (pending || m_activeActions.empty()) {
        m_timerBusy = false;
        ArmTimers();
        return;
    }
    LogRun(u"ShutdownTimer"_s, u"AND success"_s);
    Q_EMIT ActionDue(m_activeActions.front()->ActionKind);
    ExecuteAction(*m_activeActions.front(), false);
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
    const Change change(*this);
    LogRun(u"StopShutdown"_s);
    if (!m_timerBusy || TimerActive() || m_blocked || m_due)
        m_changed = true;
    // A question still open goes unanswered: the list it was about no longer waits for it.
    const bool asked = std::exchange(m_asking, false);
    m_due.reset();
    if (asked && m_questions)
        m_questions->CloseShutdownConfirmWindow();
    m_blocked.reset();
    m_timerBusy = true;
    m_timer.stop();
    m_dueTimer.stop();
    UpdateAwakeHold();
    UpdateCpuSampling();
    StopWatching();
}

void Scheduler::ExecuteAction(TShutdownAction &action, bool Immediately)
{
    const Change change(*this);
    m_changed = true;
    // Read before anything else: the list may be cleared, and the active list replaced, on the way.
    const std::int32_t kind = action.ActionKind;
    const bool force = action.Force;
    LogRun(u"ExecuteAction begin"_s, u"Action="_s + QString::number(kind));
    StopShutdown();
    m_due = TDueAction{kind, force, {}};

    // A list may have been started without the confirmation, whatever the setting says.
    const bool ask = m_tasks.AskFirst() && (!m_questions || m_questions->ShowConfirmationWindow());
    if (Immediately || !ask) {
        Conclude(SchedulerQuestions::ConfirmPerform);
        return;
    }
    // A forced action overrides other programs' holds: the question says whose, so the user sees what goes.
    if (force && m_questions)
        m_due->overriding = m_power.Overriding(kind);
    m_asking = true;
    Q_EMIT ActionAsked(kind);
    // The question stays open when this returns; whoever answers it calls AnswerQuestion. Without anyone to ask,
    // the answer is "Cancel".
    if (!m_asking)
        return;
    if (m_questions)
        m_questions->ShowShutdownConfirmWindow(kind, m_due->overriding);
    else
        AnswerQuestion(SchedulerQuestions::ConfirmCancel);
}

void Scheduler::ExecuteNow(std::int32_t actionKind, bool force)
{
    TShutdownAction action;
    action.ActionKind = actionKind;
    action.Force = force;
    ExecuteAction(action, false);
}

bool Scheduler::AnswerQuestion(std::int32_t answer)
{
    if (!m_asking || answer < 1)
        return false;
    const Change change(*this);
    m_changed = true;
    m_asking = false;
    // Answered elsewhere, the question's window goes; answered there, it has gone already.
    if (m_questions)
        m_questions->CloseShutdownConfirmWindow();
    Conclude(answer);
    return true;
}

void Scheduler::Conclude(std::int32_t answer)
{
    if (!m_due)
        return;
    const std::int32_t kind = m_due->actionKind;
    const bool force = m_due->force;
    if (answer == SchedulerQuestions::ConfirmPerform) {
        LogRun(u"ExecuteAction"_s, u"Result=OK"_s);
        Act(kind, force);
        return;
    }

    m_due.reset();
    if (answer == SchedulerQuestions::ConfirmCancel) {
        LogRun(u"ExecuteAction"_s, u"Result=Abort"_s);
        Q_EMIT ActionCancelled(kind);
        return;
    }

    LogRun(u"ExecuteAction"_s, u"Result="_s + QString::number(answer));
    auto postponed = std::make_unique<TShutdownAction>();
    postponed->ActionKind = kind;
    postponed->Force = force;
    postponed->Condition = CondExsact;
    postponed->RunTime = Now(m_clock) + answer * OneSecond;
    postponed->DueSinceBoot = m_clock.SinceBoot() + std::chrono::seconds(answer);
    m_activeActions.assign(1, postponed.get());
    m_ownedAction = std::move(postponed);
    Q_EMIT ActionPostponed(kind, answer);
    m_timerBusy = false;
    ArmTimers();
}

void Scheduler::Act(std::int32_t actionKind, bool force)
{
    m_acting = true;
    // Given back right before acting, so that nothing of the program's stands in the way of a suspend.
    m_awake.reset();
    m_awakeAsked = false;
    TShutdownAction action;
    action.ActionKind = actionKind;
    action.Force = force;
    // The answer may come from the event loop, after the scheduler is gone.
    m_power.Perform(action, [self = QPointer<Scheduler>(this), actionKind, force](const platform::PowerCallResult &r) {
        if (self)
            self->Acted(actionKind, force, r);
    });
}

void Scheduler::Acted(std::int32_t actionKind, bool force, const platform::PowerCallResult &result)
{
    const Change change(*this);
    m_changed = true;
    m_acting = false;
    if (result.ok) {
        m_due.reset();
        m_blocked.reset();
        m_timer.stop();
        m_ownedAction.reset();
        m_activeActions.clear();
        Q_EMIT ActionPerformed(actionKind);
        return;
    }
    const QString reason = QString::fromStdU16String(result.error);
    LogError(u"ExecuteAction"_s, reason, u"Action="_s + QString::number(actionKind));
    if (!force && !result.blockedBy.empty()) {
        // Another program holds the action back: it waits for the block to go, ticking.
        const bool first = !m_blocked;
        m_blocked.emplace();
        m_blocked->ActionKind = actionKind;
        m_blocked->Force = false;
        m_timerBusy = false;
        if (!m_timer.isActive())
            m_timer.start();
        UpdateAwakeHold();
        if (first)
            Q_EMIT ActionBlocked(actionKind, QString::fromStdU16String(result.blockedBy));
        return;
    }
    m_due.reset();
    m_blocked.reset();
    m_timer.stop();
    m_dueTimer.stop();
    m_timerBusy = true;
    Q_EMIT ActionFailed(actionKind, reason);
}

bool Scheduler::Postpone(std::int32_t seconds)
{
    // While the user is asked, postponing is one of the question's answers.
    if (m_asking)
        return AnswerQuestion(seconds);
    if (m_timerBusy || !TimerActive())
        return false;
    bool moved = false;
    for (TShutdownAction *action : m_activeActions) {
        const TConditionKind *kind = FindConditionKind(action->Condition);
        if (!kind || !kind->Lasting() || action->Done)
            continue;
        action->RunTime += seconds * OneSecond;
        if (action->DueSinceBoot)
            *action->DueSinceBoot += std::chrono::seconds(seconds);
        moved = true;
    }
    if (!moved)
        return false;
    const Change change(*this);
    m_changed = true;
    LogRun(u"Postpone"_s, u"Seconds="_s + QString::number(seconds));
    ArmTimers();
    Q_EMIT ActionPostponed(m_activeActions.front()->ActionKind, seconds);
    return true;
}

void Scheduler::SetKeepAwake(bool keepAwake)
{
    m_keepAwake = keepAwake;
    UpdateAwakeHold();
}

void Scheduler::UpdateAwakeHold()
{
    const bool waiting = !m_acting && ((TimerActive() && !m_activeActions.empty()) || m_blocked);
    if (!m_keepAwake || !waiting) {
        m_awake.reset();
        m_awakeAsked = false;
        return;
    }
    // Asked once per wait: where nobody offers a hold, the ticks do not ask again.
    if (!m_awakeAsked) {
        m_awakeAsked = true;
        m_awake = m_power.KeepAwake(m_blocked ? m_blocked->ActionKind : m_activeActions.front()->ActionKind);
    }
}

void Scheduler::Resumed()
{
    if (m_timerBusy || !TimerActive())
        return;
    const Change change(*this);
    m_changed = true;
    LogRun(u"ShutdownTimer"_s, u"Resumed"_s);
    ShutdownTimer();
    Q_EMIT SystemResumed();
}

void Scheduler::RetryBlocked()
{
    if (!m_power.BlockedBy(*m_blocked).isEmpty()) {
        m_timerBusy = false;
        return;
    }
    LogRun(u"ShutdownTimer"_s, u"Block released: Action="_s + QString::number(m_blocked->ActionKind));
    m_changed = true;
    m_timer.stop();
    Act(m_blocked->ActionKind, false);
}

void Scheduler::PerformBlockedNow()
{
    if (!m_blocked || m_acting)
        return;
    const Change change(*this);
    m_changed = true;
    const std::int32_t kind = m_blocked->ActionKind;
    m_blocked.reset();
    m_timer.stop();
    m_timerBusy = true;
    LogRun(u"ExecuteAction"_s, u"Forced: Action="_s + QString::number(kind));
    Act(kind, true);
}

void Scheduler::CancelBlocked()
{
    if (!m_blocked)
        return;
    const Change change(*this);
    const std::int32_t kind = m_blocked->ActionKind;
    StopShutdown();
    LogRun(u"ExecuteAction"_s, u"Result=Abort"_s);
    Q_EMIT ActionCancelled(kind);
}

} // namespace corvane
