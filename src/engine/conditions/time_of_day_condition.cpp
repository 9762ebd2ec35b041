// The time-of-day condition: met once the next occurrence of the action's time of day has passed.

#include "engine/condition_kind.h"

#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The index of the preset delay last chosen for the editor, not a time.
constexpr std::array<TStoredValue, 1> Stored{{{u"LastExsact", 0}}};

class TTimeOfDayCondition final : public TConditionKind
{
public:
    std::int32_t Kind() const override { return CondExsact; }
    QString Caption() const override { return u"Specific time"_s; }
    QString LogName() const override { return u"exact"_s; }
    QString LogDetails(const TShutdownAction &action) const override { return DateTimeText(action.RunTime); }
    QString SuccessName() const override { return u"CondExsact"_s; }

    void Prepare(TShutdownAction &action, ConditionProbe &probe) const override
    {
        const TDateTime now = probe.Now();
        const double today = std::floor(now);
        const double timeOfDay = now - today;
        // Only the time of day of ExactTime counts.
        const double exact = action.ExactTime - std::floor(action.ExactTime);
        // A time that passed before the program was set up means tomorrow; one that passed while it was already
        // running is due now.
        if (timeOfDay > exact && probe.StartTimeOfDay() >= exact)
            action.RunTime = today + 1 + exact;
        else
            action.RunTime = today + exact;
        action.DueSinceBoot.reset();
    }

    std::optional<bool> Test(TShutdownAction &action, ConditionProbe &probe) const override
    {
        // A time of day is a moment of the local wall clock: after a daylight-saving gap the first moment after it
        // has passed the time, and a repeated hour passes it at its first occurrence. A postponement, which says
        // "so many seconds from now", is measured on the clock since boot.
        return action.DueSinceBoot ? probe.SinceBoot() > *action.DueSinceBoot : probe.Now() > action.RunTime;
    }

    // A postponement only waits; a time of day is watched, since the wall clock may be set past it.
    bool Polled(const TShutdownAction &action) const override { return !action.DueSinceBoot; }
    bool Lasting() const override { return true; }

    std::span<const TStoredValue> StoredValues() const override { return Stored; }
};

} // namespace

const TConditionKind &TimeOfDayCondition()
{
    static const TTimeOfDayCondition kind;
    return kind;
}

} // namespace corvane
