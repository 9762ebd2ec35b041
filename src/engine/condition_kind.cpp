#include "engine/condition_kind.h"

#include "diagnostics/locale_format.h"
#include "engine/condition_sources.h"

#include <QDateTime>

#include <chrono>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

// Each kind's descriptor, defined in its own file in engine/conditions.
const TConditionKind &DelayCondition();
const TConditionKind &TimeOfDayCondition();
const TConditionKind &IdleCondition();
const TConditionKind &CpuCondition();
const TConditionKind &ProgramClosedCondition();
const TConditionKind &NetworkCondition();
const TConditionKind &PlaybackCondition();
const TConditionKind &BatteryCondition();

const std::vector<const TConditionKind *> &ConditionKinds()
{
    // One line a kind, in the order of their numbers.
    static const std::vector<const TConditionKind *> kinds{
        &DelayCondition(),         &TimeOfDayCondition(), &IdleCondition(),     &CpuCondition(),
        &ProgramClosedCondition(), &NetworkCondition(),   &PlaybackCondition(), &BatteryCondition(),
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

TConditionSources &UnsharedConditionSources()
{
    static TConditionSources sources;
    return sources;
}

std::optional<TRequestError> TConditionKind::ReadRequest(const QVariantMap &values, TShutdownAction &action) const
{
    static_cast<void>(values);
    static_cast<void>(action);
    return TRequestError{u"kind"_s, u"is not read this way"_s};
}

std::optional<qint64> RequestInteger(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return static_cast<qint64>(number);
    }
    default:
        return std::nullopt;
    }
}

std::optional<TRequestError> ReadRequestInteger(const QVariantMap &values, const QString &key, qint64 minimum,
                                                qint64 maximum, std::int32_t &target)
{
    const std::optional<qint64> number = RequestInteger(values.value(key));
    if (!number || *number < minimum || *number > maximum)
        return TRequestError{key, u"must be an integer from "_s + QString::number(minimum) + u" to "_s +
                                      QString::number(maximum)};
    target = static_cast<std::int32_t>(*number);
    return std::nullopt;
}

QString DateTimeText(TDateTime value)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(FromDateTime(value).time_since_epoch());
    return ShortDateLongTimeText(QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime));
}

} // namespace corvane
