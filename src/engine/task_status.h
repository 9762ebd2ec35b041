#pragma once

#include "engine/datetime.h"
#include "engine/shutdown_action.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

class TShutdownEngine;

/// Where one condition of the running list stands. Its kind's descriptor fills it in.
struct TConditionStatus
{
    /// The condition kind (TShutdownAction::Condition).
    std::int32_t kind = CondDelay;
    /// The kind's name for scripts and the control interface ("delay"); "invalid" for a number no kind has.
    QString word;
    /// Met during this run.
    bool met = false;
    /// A moment known in advance: the due moment and the seconds left until it.
    std::optional<TDateTime> dueAt;
    std::optional<std::int64_t> remainingSeconds;
    /// What the condition asks for and where it stands, by the names scripts read ("seconds", "idle_seconds",
    /// "running" ...).
    QVariantMap values;
    /// The status line's words for it: "in 30 min (at 22:41)", "when idle for 10 min".
    QString phrase;
    /// Where it stands now, in words: "24 min left", "idle for 3 min", "still running: firefox".
    QString state;
};

/// A snapshot of the task list's run, for the status line, the tray and the control interface.
struct TTaskStatus
{
    bool running = false;
    std::int32_t actionKind = TurnOff;
    bool orMode = false;
    bool force = false;
    bool confirm = true;
    /// The seconds until the list fires and that moment, when known in advance (every condition a delay or a time).
    std::optional<std::int64_t> dueInSeconds;
    std::optional<TDateTime> dueAt;
    std::vector<TConditionStatus> conditions;
};

/// Where the engine's list stands now: the scheduler's active actions while it runs (a postponed action too).
/// Asks the idle source and the process list for the conditions that depend on them.
TTaskStatus TaskStatus(TShutdownEngine &engine);

/// The status line: "Power off in 30 min (at 22:41).", "Power off when idle for 10 min or at 23:00.", or
/// "Nothing is scheduled." when no list runs.
QString StatusText(const TTaskStatus &status);

/// The status in lines, for the tray icon's tool tip: the action and the time left when known ("Power off in 24 min
/// (at 22:41)"), then one line per condition with where it stands ("or: when idle for 10 min — idle for 3 min").
/// Nothing when no list runs.
QStringList StatusLines(const TTaskStatus &status);

/// What an action's condition asks for, without its run state: "30 min", "23:00", "10 min", "below 10 % for
/// 5 min", "rsync, ffmpeg".
QString ConditionSummary(const TShutdownAction &action);

/// The verb of an action kind as the status line starts ("Power off").
QString ActionVerb(std::int32_t actionKind);

/// An action kind as a noun ("power off", "restart", "hibernation").
QString ActionNoun(std::int32_t actionKind);

/// A number of seconds as the status line shows it: "45 s", "30 min", "1 h 30 min".
QString DurationText(std::int64_t seconds);

/// A time of day (the fraction of a TDateTime) as "HH:MM".
QString ClockText(TDateTime value);

/// Whole seconds from one moment to a later one; 0 when it is not later.
std::int64_t SecondsBetween(TDateTime from, TDateTime to);

} // namespace corvane
