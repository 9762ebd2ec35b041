#pragma once

#include "engine/datetime.h"
#include "engine/request_values.h"
#include "engine/shutdown_action.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

class TConditionSources;

/// The sources the probes answer from when nobody gave them any: none is provided, and each is opened on demand.
TConditionSources &UnsharedConditionSources();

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
    /// The sources of the kinds that read more of the system (network traffic, media playback, the battery).
    virtual TConditionSources &Sources() { return UnsharedConditionSources(); }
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
    /// The sources of the kinds that read more of the system, as the scheduler's ticks see them.
    virtual TConditionSources &Sources() { return UnsharedConditionSources(); }
};

/// A value of a condition kind kept in the settings file between runs: its key and its default.
struct TStoredValue
{
    const char16_t *key;
    std::int32_t defaultValue;
    /// Written into the file only once it differs from its default or is there already, so that a file that never
    /// used the value keeps the keys it always had.
    bool writtenOnceChanged = false;
};

/// One of a kind's own status words: its key in a language file's [Status] section and its English text.
struct TKindWord
{
    const char16_t *key;
    const char16_t *english;
};

/// What follows a command-line option, and what the request gets of it.
enum class TOptionValue
{
    /// A whole number, given as one.
    Number,
    /// A duration ("90s", "5m", "1h30m"; a bare number means minutes), given in seconds.
    Duration,
    /// Text the kind reads itself (a time of day), given as it is.
    Text,
    /// Names separated by commas, given as a list.
    Names,
};

/// A command-line option that asks for a condition kind, with the value that follows it. A kind's first option starts
/// its condition; each further one must come right after, in order ("--net-below 20 --for 5m").
struct TCommandOption
{
    const char16_t *option;
    /// How the help names the value ("KBPS").
    const char16_t *valueName;
    /// The name the value has in a request (RequestValues).
    const char16_t *requestKey;
    TOptionValue value;
};

/// Everything about one condition kind that does not need a window: its word and caption, how it is prepared for a
/// run and tested at a tick, how it appears in the log and the status, how requests ask for it (command-line options,
/// request values) and what it keeps in the settings file. Each kind is one class in engine/conditions, registered by
/// one line in condition_kind.cpp; its editor lives in the user interface, registered by the kind's word.
class TConditionKind
{
public:
    TConditionKind() = default;
    TConditionKind(const TConditionKind &) = delete;
    TConditionKind &operator=(const TConditionKind &) = delete;
    virtual ~TConditionKind() = default;

    /// The number the kind is stored as: in TShutdownAction::Condition, in the settings file (LastCondition) and as
    /// its item's place in a language file's list of the condition group. Nothing else goes by it: the kinds are told
    /// apart by their ControlWord, and every number is one kind's alone (a test holds them to 0, 1, 2 ...).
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
    /// What the window says of an incomplete task of this kind; empty for the page's own text (a program to tick).
    virtual QString IncompleteText() const { return {}; }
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

    /// The kind's name for scripts and the control interface ("delay"), which tells it from the others.
    virtual QString ControlWord() const = 0;
    /// What the action asks for, by the names a request carries ("seconds", "at" ...).
    virtual QVariantMap RequestValues(const TShutdownAction &action) const = 0;
    /// Where a running action stands: its due moment when known, its values and its words in the status line.
    virtual void Describe(const TShutdownAction &action, StatusProbe &probe, TConditionStatus &status) const = 0;
    /// What the action asks for, without its run state: "30 min", "23:00", "below 10 % for 5 min".
    virtual QString Summary(const TShutdownAction &action) const = 0;

    /// The kind's own words for the status, beyond the common ones; each may be translated under its key.
    virtual std::span<const TKindWord> Words() const { return {}; }
    /// Reads a request's values, by the names RequestValues gives them, into the action's values; what is wrong with
    /// them otherwise. The command line and the control interface both end here (request_values.h reads the values).
    virtual std::optional<TRequestError> ReadRequest(const QVariantMap &values, TShutdownAction &action) const = 0;
    /// The options that ask for this kind on the command line; none for a kind the command line cannot ask for.
    virtual std::span<const TCommandOption> CommandOptions() const { return {}; }
    /// What the help says of those options ("when the battery falls to PERCENT").
    virtual QString CommandHelp() const { return {}; }
    /// Why the kind cannot be used on this system now ("no battery"), in the status's words; empty when it can.
    virtual QString Unavailable(TConditionSources &sources) const
    {
        static_cast<void>(sources);
        return {};
    }
};

/// The action's run state of a kind's own type T, made now when it holds none or one of another type.
template <class T> T &RunStateOf(TShutdownAction &action)
{
    if (auto *state = dynamic_cast<T *>(action.RunState.get()))
        return *state;
    auto made = std::make_shared<T>();
    T &state = *made;
    action.RunState = std::move(made);
    return state;
}

/// Every condition kind, in the order of their stored numbers (the order the condition group lists them in).
const std::vector<const TConditionKind *> &ConditionKinds();

/// The kind with this control word ("delay"), or null for a word no kind has.
const TConditionKind *FindConditionKind(QStringView word);

/// The kind stored as this number (TShutdownAction::Condition), or null for a number no kind has.
const TConditionKind *FindConditionKind(std::int32_t kind);

/// Every kind's control word, in the order of ConditionKinds ("delay, time, idle, ...").
QString ConditionKindWords();

/// The moment as the log lines show it: the short date and the long time of the local settings.
QString DateTimeText(TDateTime value);

} // namespace corvane
