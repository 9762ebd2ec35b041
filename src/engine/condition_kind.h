#pragma once

#include "engine/datetime.h"
#include "engine/shutdown_action.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

/// What a condition may look at while it is prepared for a run or tested at a tick. The scheduler answers it; a
/// test can answer it in a few lines.
class ConditionProbe
{
public:
    ConditionProbe() = default;
    ConditionProbe(const ConditionProbe &) = delete;
    ConditionProbe &operator=(const ConditionProbe &) = delete;
    virtual ~ConditionProbe() = default;

    /// The current moment on the wall clock.
    virtual TDateTime Now() const = 0;
    /// The time since boot, counting suspend: the measure of every duration.
    virtual std::chrono::milliseconds SinceBoot() const = 0;
    /// The time of day 10 seconds before the program was set up (a TDateTime fraction).
    virtual TDateTime StartTimeOfDay() const = 0;
    /// The system's processor usage in percent over the last second.
    virtual std::int32_t CpuUsage() const = 0;
    /// Whole seconds since the last user input; 0 when that cannot be learnt.
    virtual std::uint32_t IdleSeconds() = 0;
    /// Whether a process with one of these executable names runs; nothing when the processes cannot be listed.
    virtual std::optional<bool> ProgramRunning(const QStringList &names) = 0;
    /// Whether the end of each process the last ProgramRunning found will be told at once (the list is then looked
    /// at without waiting for a tick).
    virtual bool ProgramEndsTold() const { return false; }
};

struct TConditionStatus;

/// What the status of a running list may look at besides the action: the moment, the idle time and the running
/// programs (each asked only when a condition needs it).
class StatusProbe
{
public:
    StatusProbe() = default;
    StatusProbe(const StatusProbe &) = delete;
    StatusProbe &operator=(const StatusProbe &) = delete;
    virtual ~StatusProbe() = default;

    virtual TDateTime Now() const = 0;
    /// The time since boot, counting suspend: what a delay or a postponement is measured on.
    virtual std::chrono::milliseconds SinceBoot() const = 0;
    /// Whole seconds since the last user input; 0 when that cannot be learnt.
    virtual std::int64_t IdleSeconds() = 0;
    /// The executable names of the running processes, in lower case; nothing when they cannot be listed.
    virtual const std::optional<QStringList> &RunningNames() = 0;
};

/// A value of a condition kind kept in the settings file between runs: its key and its default.
struct TStoredValue
{
    const char16_t *key;
    std::int32_t defaultValue;
};

/// Everything about one condition kind that does not need a window: its number and caption, how it is prepared
/// for a run and tested at a tick, how it appears in the log, and what it keeps in the settings file. Each kind is
/// one class in engine/conditions, registered once in condition_kind.cpp; its editor lives in the user interface.
class TConditionKind
{
public:
    TConditionKind() = default;
    TConditionKind(const TConditionKind &) = delete;
    TConditionKind &operator=(const TConditionKind &) = delete;
    virtual ~TConditionKind() = default;

    /// The number stored in TShutdownAction::Condition and the item index of the condition group.
    virtual std::int32_t Kind() const = 0;
    /// The designed caption of the condition group's item ("Delay").
    virtual QString Caption() const = 0;
    /// The word that names the kind in the scheduler's "found ... action" line ("delay").
    virtual QString LogName() const = 0;
    /// What the "found ... action" line says of the action after its colon.
    virtual QString LogDetails(const TShutdownAction &action) const = 0;
    /// The name of the "... success" line of the scheduler's tick.
    virtual QString SuccessName() const = 0;
    /// Sets the action's run state for a new run (its due moment, the start of a low-usage period).
    virtual void Prepare(TShutdownAction &action, ConditionProbe &probe) const = 0;
    /// Whether the condition is met now; nothing when it could not be tested at this tick.
    virtual std::optional<bool> Test(TShutdownAction &action, ConditionProbe &probe) const = 0;
    /// Whether the action holds what the condition needs to be tested at all; an incomplete task is never run.
    virtual bool Complete(const TShutdownAction &action) const
    {
        static_cast<void>(action);
        return true;
    }
    /// Whether the condition can only be learnt by looking at every tick (idle time, processor usage, running
    /// programs, a wall-clock moment that a clock change may bring nearer), rather than waited for.
    virtual bool Polled(const TShutdownAction &action) const
    {
        static_cast<void>(action);
        return true;
    }
    /// Whether testing the condition reads the processor usage, which is then sampled ahead of each tick.
    virtual bool ReadsCpuUsage() const { return false; }
    /// Whether the condition, once met, stays met (a moment that has come); a state (idle, quiet processor,
    /// programs closed) must still hold when an And list fires.
    virtual bool Lasting() const { return false; }
    /// The values the settings file keeps for this kind's editor, in the order they are written.
    virtual std::span<const TStoredValue> StoredValues() const { return {}; }

    /// The kind's name for scripts and the control interface ("delay").
    virtual QString ControlWord() const = 0;
    /// What the action asks for, by the names a request carries ("seconds", "at" ...).
    virtual QVariantMap RequestValues(const TShutdownAction &action) const = 0;
    /// Where a running action stands: its due moment when known, its values and its words in the status line.
    virtual void Describe(const TShutdownAction &action, StatusProbe &probe, TConditionStatus &status) const = 0;
    /// What the action asks for, without its run state: "30 min", "23:00", "below 10 % for 5 min".
    virtual QString Summary(const TShutdownAction &action) const = 0;
};

/// Every condition kind, in the order of their numbers.
const std::vector<const TConditionKind *> &ConditionKinds();

/// The kind with this number, or null for a number no kind has.
const TConditionKind *FindConditionKind(std::int32_t kind);

/// The moment as the log lines show it: the short date and the long time of the local settings.
QString DateTimeText(TDateTime value);

} // namespace corvane
