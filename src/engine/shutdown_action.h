#pragma once

#include "engine/datetime.h"

#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace corvane {

/// What to do to the computer.
enum ActionKindValue : std::int32_t
{
    TurnOff = 0,
    Restart = 1,
    Standby = 2,
    Hibernate = 3,
    LockWork = 4,
    LogOff = 5,
};

/// When to do it.
enum ConditionKindValue : std::int32_t
{
    CondDelay = 0,
    CondExsact = 1,
    CondIdle = 2,
    CondCpu = 3,
    CondStop = 4,
};

/// What a condition kind keeps of a run beyond the action's own fields (the traffic counted over a period): each kind
/// derives its own.
class TConditionRunState
{
public:
    TConditionRunState() = default;
    TConditionRunState(const TConditionRunState &) = delete;
    TConditionRunState &operator=(const TConditionRunState &) = delete;
    virtual ~TConditionRunState() = default;
};

/// One scheduled action: kind, condition with its values, force flag and the scheduler's run state.
/// A new action has every field zero. A value: copying it copies its Programs list.
class TShutdownAction
{
public:
    bool Done = false;
    std::int32_t ActionKind = 0;
    std::int32_t Condition = 0;
    std::int32_t Seconds = 0;
    TDateTime ExactTime = 0;
    TDateTime RunTime = 0;
    std::int32_t CpuLimit = 0;
    TDateTime CpuBelowSince = 0;
    bool Force = false;
    /// Executable names in lower case for CondStop; absent until first filled.
    std::optional<QStringList> Programs;
    /// The scheduler's measure of durations, on the clock since boot: when a Delay or a postponement is due, and
    /// since when the processor usage has been below CpuLimit. Wall-clock changes do not move them.
    std::optional<std::chrono::milliseconds> DueSinceBoot;
    std::optional<std::chrono::milliseconds> CpuBelowSinceBoot;
    /// On the same clock: the moment before which a polled condition cannot be met (an idle time still too short),
    /// so that looking at it sooner is wasted; nothing means it is looked at every tick.
    std::optional<std::chrono::milliseconds> LookAgainSinceBoot;
    /// A kind's limit other than the processor's: the network's traffic in KB/s, the battery's percentage.
    std::int32_t Threshold = 0;
    /// The kind's own run state, when it keeps one; made by its preparation for a run.
    std::shared_ptr<TConditionRunState> RunState;

    bool operator==(const TShutdownAction &) const = default;
};

} // namespace corvane
