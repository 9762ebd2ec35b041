// "Idle time": met while no user input has arrived for more than the action's Seconds.

#include "engine/condition_kind.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr std::array<TStoredValue, 1> Stored{{{u"LastIdle", 600}}};

class TIdleCondition final : public TConditionKind
{
public:
    std::int32_t Kind() const override { return CondIdle; }
    QString Caption() const override { return u"Idle time"_s; }
    QString LogName() const override { return u"idle"_s; }
    QString LogDetails(const TShutdownAction &action) const override { return QString::number(action.Seconds); }
    QString SuccessName() const override { return u"CondIdle"_s; }

    void Prepare(TShutdownAction &, ConditionProbe &) const override {}

    std::optional<bool> Test(TShutdownAction &action, ConditionProbe &probe) const override
    {
        // Compared as 64-bit signed numbers, so a negative duration is always exceeded.
        return static_cast<std::int64_t>(probe.IdleSeconds()) > static_cast<std::int64_t>(action.Seconds);
    }

    std::span<const TStoredValue> StoredValues() const override { return Stored; }
};

} // namespace

const TConditionKind &IdleCondition()
{
    static const TIdleCondition kind;
    return kind;
}

} // namespace corvane
