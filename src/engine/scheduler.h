#pragma once

#include "engine/condition_kind.h"
#include "engine/datetime.h"
#include "engine/power_operations.h"
#include "engine/scheduler_questions.h"
#include "engine/shutdown_action.h"
#include "engine/task_list_model.h"
#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/processes.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

/// Where the scheduler's run and error lines go; empty members mean the program's log.
struct SchedulerLog
{
    std::function<void(const QString &place, const QString &parameters)> run;
    std::function<void(const QString &function, const QString &message, const QString &parameters)> error;
};

/// The processor sampler as the scheduler drives it: the usage is read only while a running list looks at it.
class CpuSampling
{
public:
    CpuSampling() = default;
    CpuSampling(const CpuSampling &) = delete;
    CpuSampling &operator=(const CpuSampling &) = delete;
    virtual ~CpuSampling() = default;

    /// Publishes the usage since the previous reading, now (read by the tick that follows).
    virtual void ReadNow() = 0;
    /// The next tick that looks at the usage comes at this moment of the steady clock, and one every `every` after
    /// it, so the sampler reads ahead of each; nothing: no tick will, and nothing is read.
    virtual void ReadAt(std::optional<std::chrono::steady_clock::time_point> moment,
                        std::chrono::milliseconds every) = 0;
};

/// The action a list became due with, from the moment it is due until it is performed, given up or postponed.
struct TDueAction
{
    std::int32_t actionKind = 0;
    bool force = false;
    /// Whose holds a forced action cuts off ("who: why"), as the question names them; empty for nobody.
    QString overriding;
};

/// Runs the task list: tests every action's condition at each tick and performs, postpones or gives up the action
/// that became due. It commands no window: it reports what happened through its signals, and the user interface
/// decides what follows. Before it acts it may ask: it then rests in its asking state until AnswerQuestion is called
/// (by the confirmation window, a notice or the bus); nothing waits inside it. Lives on the user-interface thread.
class Scheduler final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Scheduler)

public:
    /// How often the conditions are tested while the list runs.
    static constexpr std::chrono::milliseconds ShutdownTimerInterval{5000};

    /// cpuUsage is the sampler's published usage in percent (CurrentCpuUsage in the program).
    Scheduler(TTaskListModel &tasks, PowerOperations &power, const platform::Clock &clock,
              const std::atomic<std::int32_t> &cpuUsage, platform::IdleTimeSource &idle,
              platform::ProcessLister &processes, SchedulerLog log = {}, QObject *parent = nullptr);
    ~Scheduler() override;

    /// Who reads the processor usage for the ticks that look at it; without one the published usage is read as it
    /// stands.
    void SetCpuSampling(CpuSampling *sampling) { m_cpuSampling = sampling; }
    /// What the kinds that read more of the system read it from; a change of one makes the list look at once. The
    /// sources opened for a run are closed when it stops. Without any, the probes answer from unshared ones.
    void SetSources(TConditionSources *sources);
    /// Who asks before an action; without one every question is answered with "Cancel". A question open when the
    /// asker changes is dropped unanswered: nobody shows it any more.
    void SetQuestions(SchedulerQuestions *questions);
    /// The time of day 10 seconds before the program was set up: a "Specific time" earlier than this and already
    /// passed today means tomorrow.
    void SetStartTimeOfDay(TDateTime timeOfDay) { m_startTimeOfDay = timeOfDay; }
    TDateTime StartTimeOfDay() const { return m_startTimeOfDay; }

    /// Collects the list's actions, computes their due moments and starts the timer.
    void StartShutdown();
    /// Stops the timer; harmless when already stopped. A question still open is dropped unanswered.
    void StopShutdown();
    /// Computes the due moments of the active actions for a new run and logs each one.
    void PrepareArray();
    /// One tick: tests the conditions and, when the list is due, calls ExecuteAction.
    void ShutdownTimer();
    /// Performs the action at once when Immediately or confirmation is off; otherwise opens the question and
    /// returns, and AnswerQuestion performs, postpones or gives it up. A performed action is reported once the
    /// system has answered (ActionPerformed, ActionFailed or ActionBlocked), which may be after this returns.
    void ExecuteAction(TShutdownAction &action, bool Immediately);
    /// A run without conditions: the action of this kind is due at once, asked about as the list says.
    void ExecuteNow(std::int32_t actionKind, bool force);
    /// The action held back by another program's inhibitor, performed now and forced; nothing when none waits.
    void PerformBlockedNow();
    /// Gives up the action held back by another program's inhibitor (reported as cancelled); the rows stay.
    void CancelBlocked();
    /// Moves every moment the running list waits for (a delay, a time, a postponement) that many seconds later and
    /// reports it as postponed; while the user is asked, answers the question with the postponement instead. False,
    /// changing nothing, when the list waits for no such moment or is not waiting.
    bool Postpone(std::int32_t seconds);
    /// Whether the user is being asked about the due action now.
    bool Asking() const { return m_asking; }
    /// The action the list became due with, while it is asked about, being performed or held back; nothing else.
    const std::optional<TDueAction> &DueAction() const { return m_due; }
    /// The answer to the open question (1 perform, 3 cancel, else seconds to postpone by), from the confirmation
    /// window, a notice or the bus: performs, gives up or postpones the action as ExecuteAction did before. False,
    /// changing nothing, when no question is open or the answer is none of these.
    bool AnswerQuestion(std::int32_t answer);
    /// Whether an action waits for another program's inhibitor to go.
    bool Blocked() const { return m_blocked.has_value(); }
    /// Whether to keep the system from suspending on its own while the list waits (on unless set otherwise).
    void SetKeepAwake(bool keepAwake);
    /// Whole seconds since the last user input; 0 when that cannot be learnt.
    std::uint32_t LastInput();

    /// The actions of the running list by row.
    const std::vector<TShutdownAction *> &ActiveActions() const { return m_activeActions; }
    /// True while a tick is processed or the scheduler is stopped.
    bool TimerBusy() const { return m_timerBusy; }
    /// True when the list fires at its first met action ("Or"), false when all must be met ("And").
    bool OrMode() const { return m_orMode; }
    /// Whether the scheduler waits: its tick runs, or a moment known in advance is waited for.
    bool TimerActive() const { return m_timer.isActive() || m_dueTimer.isActive(); }
    /// Whether the regular tick runs (only while a condition must be looked at).
    bool Ticking() const { return m_timer.isActive(); }
    /// How long until the single-shot timer tests a moment known in advance; nothing when none waits.
    std::optional<std::chrono::milliseconds> DueIn() const
    {
        return m_dueTimer.isActive() ? std::optional(std::chrono::milliseconds(m_dueTimer.remainingTime()))
                                     : std::nullopt;
    }

Q_SIGNALS:
    /// The condition of the active action at this index has been met during this run.
    void ConditionMet(int index);
    /// The list became due with the action of this kind; what follows is asked, performed, postponed or cancelled.
    void ActionDue(std::int32_t actionKind);
    /// The user is being asked about the action of this kind.
    void ActionAsked(std::int32_t actionKind);
    /// The power operation of this kind was performed; the list is over.
    void ActionPerformed(std::int32_t actionKind);
    /// The user gave the action up; the rows stay.
    void ActionCancelled(std::int32_t actionKind);
    /// The action waits that many seconds more; the timer runs again.
    void ActionPostponed(std::int32_t actionKind, std::int32_t seconds);
    /// The system did not perform the action (refused, not possible, no answer): reason in its own words. The
    /// rows stay and the list no longer runs.
    void ActionFailed(std::int32_t actionKind, const QString &reason);
    /// Another program's block inhibitor holds the action back (who and why in blockedBy). The action is tried again
    /// at each tick until the block goes, or until PerformBlockedNow, CancelBlocked or StopShutdown.
    void ActionBlocked(std::int32_t actionKind, const QString &blockedBy);
    /// The system woke up from a suspend; the scheduler has looked at its moments again.
    void SystemResumed();
    /// The list's state or status changed (started, stopped, a condition met, asking, postponed, performed,
    /// cancelled, failed, blocked, resumed): views that only show where the list stands refresh on this one signal.
    /// Emitted once per call into the scheduler that changed something, after its reports and once it is complete.
    void StateChanged();

private:
    class TickProbe;
    class Change;

    /// What follows the answer to the due action: performs, gives up or postpones it.
    void Conclude(std::int32_t answer);
    void LogRun(const QString &place, const QString &parameters = QString()) const;
    void LogError(const QString &function, const QString &message, const QString &parameters) const;
    void LogInvalidCondition(const QString &place, const TShutdownAction &action, std::size_t index) const;
    /// The model's rows are about to go: nothing may refer to them any more.
    void ForgetRows();
    /// Runs the regular tick while a condition must be looked at, and arms the single-shot timer.
    void ArmTimers();
    /// Sets the single-shot timer to the earliest moment, known in advance, at which a condition becomes met.
    void ArmDueTimer();
    /// Sends the power request; Acted receives the answer.
    void Act(std::int32_t actionKind, bool force);
    void Acted(std::int32_t actionKind, bool force, const platform::PowerCallResult &result);
    /// One tick while an action is blocked: tries it again once nobody holds it back.
    void RetryBlocked();
    /// Takes the hold that keeps the system awake while the list waits, or gives it back when nothing waits.
    void UpdateAwakeHold();
    /// The system woke up: moments that passed while it slept are due now.
    void Resumed();
    /// Whether a waiting action's condition looks at the processor usage.
    bool LooksAtCpu() const;
    /// Tells the sampler when the next tick looks at the processor usage, or that none will.
    void UpdateCpuSampling();
    /// The list stopped: what its conditions watched is closed.
    void StopWatching();
    /// Something a waiting condition watches has changed: the list looks at once rather than at its next tick.
    void LookNow();

    TTaskListModel &m_tasks;
    PowerOperations &m_power;
    const platform::Clock &m_clock;
    const std::atomic<std::int32_t> &m_cpuUsage;
    platform::IdleTimeSource &m_idle;
    platform::ProcessLister &m_processes;
    const SchedulerLog m_log;
    SchedulerQuestions *m_questions = nullptr;
    CpuSampling *m_cpuSampling = nullptr;
    TConditionSources *m_sources = nullptr;
    TDateTime m_startTimeOfDay = 0;

    QTimer m_timer;
    QTimer m_dueTimer;
    std::vector<TShutdownAction *> m_activeActions;
    /// The action a postponement created; the active list refers to it.
    std::unique_ptr<TShutdownAction> m_ownedAction;
    bool m_timerBusy = false;
    bool m_orMode = false;
    bool m_acting = false;
    bool m_asking = false;
    std::optional<TDueAction> m_due;
    /// Calls into the scheduler under way, and whether one of them changed its state (StateChanged at the end).
    int m_changeDepth = 0;
    bool m_changed = false;
    /// The action another program's inhibitor holds back (kind and force only).
    std::optional<TShutdownAction> m_blocked;
    bool m_keepAwake = true;
    bool m_awakeAsked = false;
    std::unique_ptr<platform::AwakeHold> m_awake;
};

} // namespace corvane
