// "Closure of a program": met once no running process has an executable name in the action's Programs.

#include "engine/condition_kind.h"

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

class TProgramClosedCondition final : public TConditionKind
{
public:
    std::int32_t Kind() const override { return CondStop; }
    QString Caption() const override { return u"Closure of a program"_s; }
    QString LogName() const override { return u"program"_s; }

    QString LogDetails(const TShutdownAction &action) const override
    {
        QString text;
        if (action.Programs) {
            for (const QString &name : *action.Programs)
                text += name + u"\r\n"_s;
        }
        return text;
    }

    QString SuccessName() const override { return u"CondStop"_s; }

    void Prepare(TShutdownAction &, ConditionProbe &) const override {}

    // Without a program to wait for, the condition would be met at the first tick.
    bool Complete(const TShutdownAction &action) const override
    {
        return action.Programs && !action.Programs->isEmpty();
    }

    std::optional<bool> Test(TShutdownAction &action, ConditionProbe &probe) const override
    {
        const std::optional<bool> running = probe.ProgramRunning(action.Programs ? *action.Programs : QStringList());
        if (!running)
            return std::nullopt;
        return !*running;
    }
};

} // namespace

const TConditionKind &ProgramClosedCondition()
{
    static const TProgramClosedCondition kind;
    return kind;
}

} // namespace corvane
