#pragma once

#include "engine/datetime.h"
#include "engine/shutdown_action.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

class TShutdownEngine;

/// Where one condition of the running list stands.
struct TConditionStatus
{
    /// The condition kind (TShutdownAction::Condition).
    std::int32_t kind = CondDelay;
    /// Met during this run.
    bool met = false;
    /// Delay, idle time or duration of low usage, in seconds.
    std::int64_t seconds = 0;
    /// Delay and time of day: the due moment and the seconds left until it.
    std::optional<TDateTime> dueAt;
    std::optional<std::int64_t> remainingSeconds;
    /// Time of day: the time asked for (a TDateTime fraction).
    TDateTime timeOfDay = 0;
    /// Idle time: seconds since the last user input.
    std::int64_t idleSeconds = 0;
    /// Processor usage: the threshold and how long usage has stayed below it.
    std::int32_t percent = 0;
    std::int64_t belowForSeconds = 0;
    /// Closed programs: the names waited for and those of them still running.
    QStringList names;
    QStringList runningNames;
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

/// What an action's condition asks for, without its run state: "30 min", "23:00", "10 min", "below 10 % for
/// 5 min", "rsync, ffmpeg".
QString ConditionSummary(const TShutdownAction &action);

/// The verb of an action kind as the status line starts ("Power off").
QString ActionVerb(std::int32_t actionKind);

/// A number of seconds as the status line shows it: "45 s", "30 min", "1 h 30 min".
QString DurationText(std::int64_t seconds);

} // namespace corvane
