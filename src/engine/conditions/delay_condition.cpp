// "Delay": met once the run has lasted the action's Seconds.

#include "engine/condition_kind.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr std::array<TStoredValue, 1> Stored{{{u"LastDelay", 600}}};

class TDelayCondition final : public TConditionKind
{
public:
    std::int32_t Kind() const override { return CondDelay; }
    QString Caption() const override { return u"Delay"_s; }
    QString LogName() const override { return u"delay"_s; }
    QString LogDetails(const TShutdownAction &action) const override { return QString::number(action.Seconds); }
    QString SuccessName() const override { return u"CondExsact"_s; }

    void Prepare(TShutdownAction &action, ConditionProbe &probe) const override
    {
        // RunTime is the wall-clock moment the log shows; the delay itself is measured on the clock since boot.
        action.RunTime = probe.Now() + action.Seconds * OneSecond;
        action.DueSinceBoot = probe.SinceBoot() + std::chrono::seconds(action.Seconds);
    }

    std::optional<bool> Test(TShutdownAction &action, ConditionProbe &probe) const override
    {
        return action.DueSinceBoot ? probe.SinceBoot() > *action.DueSinceBoot : probe.Now() > action.RunTime;
    }

    bool Polled(const TShutdownAction &action) const override { return !action.DueSinceBoot; }
    bool Lasting() const override { return true; }

    std::span<const TStoredValue> StoredValues() const override { return Stored; }
};

} // namespace

const TConditionKind &DelayCondition()
{
    static const TDelayCondition kind;
    return kind;
}

} // namespace corvane
