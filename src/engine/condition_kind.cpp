#include "engine/condition_kind.h"

#include "diagnostics/locale_format.h"

#include <QDateTime>

#include <chrono>

namespace corvane {

// Each kind's descriptor, defined in its own file in engine/conditions.
const TConditionKind &DelayCondition();
const TConditionKind &TimeOfDayCondition();
const TConditionKind &IdleCondition();
const TConditionKind &CpuCondition();
const TConditionKind &ProgramClosedCondition();

const std::vector<const TConditionKind *> &ConditionKinds()
{
    // One line a kind, in the order of their numbers.
    static const std::vector<const TConditionKind *> kinds{
        &DelayCondition(), &TimeOfDayCondition(), &IdleCondition(), &CpuCondition(), &ProgramClosedCondition(),
    };
    return kinds;
}

const TConditionKind *FindConditionKind(std::int32_t kind)
{
    for (const TConditionKind *descriptor : ConditionKinds()) {
        if (descriptor->Kind() == kind)
            return descriptor;
    }
    return nullptr;
}

QString DateTimeText(TDateTime value)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(FromDateTime(value).time_since_epoch());
    return ShortDateLongTimeText(QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime));
}

} // namespace corvane
