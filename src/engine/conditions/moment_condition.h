#pragma once

#include "engine/condition_kind.h"
#include "engine/task_status.h"

namespace corvane {

/// A condition that is a moment: met once it has come, and then for good. A moment given as a duration (a delay, a
/// postponement) is measured on the clock since boot; a time of day on the local wall clock, which is watched at
/// each tick because it may be set past the time.
class TMomentCondition : public TConditionKind
{
public:
    std::optional<bool> Test(TShutdownAction &action, ConditionProbe &probe) const override
    {
        return action.DueSinceBoot ? probe.SinceBoot() > *action.DueSinceBoot : probe.Now() > action.RunTime;
    }

    bool Polled(const TShutdownAction &action) const override { return !action.DueSinceBoot; }
    bool Lasting() const override { return true; }

protected:
    /// The due moment and the seconds left until it; the caller adds its own values and phrase.
    static void DescribeMoment(const TShutdownAction &action, StatusProbe &probe, TConditionStatus &status)
    {
        status.dueAt = action.RunTime;
        status.remainingSeconds = action.Done ? 0 : SecondsBetween(probe.Now(), action.RunTime);
        status.state = DurationText(*status.remainingSeconds) + QString::fromUtf16(u" left");
    }
};

} // namespace corvane
