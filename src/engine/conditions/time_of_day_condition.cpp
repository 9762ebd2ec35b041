// The time-of-day condition: met once the next occurrence of the action's time of day has passed.

#include "engine/conditions/moment_condition.h"

#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The index of the preset delay last chosen for the editor, not a time.
constexpr std::array<TStoredValue, 1> Stored{{{u"LastExsact", 0}}};

constexpr TKindWord Phrase{u"timeOfDay", u"at %1"};
constexpr std::array<TKindWord, 1> AllWords{{Phrase}};

constexpr std::array<TCommandOption, 1> Options{{{u"--at", u"HH:MM", u"at", TOptionValue::Text}}};

class TTimeOfDayCondition final : public TMomentCondition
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
        // Compared with the local wall clock: after a daylight-saving gap the first moment after it has passed a
        // time inside the gap, and a repeated hour passes the time at its first occurrence.
        action.DueSinceBoot.reset();
        action.LookAgainSinceBoot = probe.SinceBoot() + WallClockLook;
    }

    std::span<const TStoredValue> StoredValues() const override { return Stored; }

    QString ControlWord() const override { return u"time"_s; }

    QVariantMap RequestValues(const TShutdownAction &action) const override
    {
        return {{u"at"_s, ClockText(action.ExactTime)}};
    }

    std::optional<TRequestError> ReadRequest(const QVariantMap &values, TShutdownAction &action) const override
    {
        return ReadRequestTimeOfDay(values, u"at"_s, action.ExactTime);
    }

    void Describe(const TShutdownAction &action, StatusProbe &probe, TConditionStatus &status) const override
    {
        DescribeMoment(action, probe, status);
        status.values = {{u"at"_s, ClockText(*status.dueAt)},
                         {u"remaining_seconds"_s, static_cast<qint64>(*status.remainingSeconds)}};
        status.phrase = KindWord(Phrase).arg(ClockText(*status.dueAt));
    }

    QString Summary(const TShutdownAction &action) const override { return ClockText(action.ExactTime); }

    std::span<const TKindWord> Words() const override { return AllWords; }
    std::span<const TCommandOption> CommandOptions() const override { return Options; }
    QString CommandHelp() const override { return u"at a time of day (already passed today: tomorrow)"_s; }
};

} // namespace

const TConditionKind &TimeOfDayCondition()
{
    static const TTimeOfDayCondition kind;
    return kind;
}

} // namespace corvane
