// "Network quiet": met once the traffic over every interface but loopback, received and sent, has averaged less than
// the action's Threshold in KB/s over the last Seconds. The counters are read at the looks the period needs, at
// most one every 5 seconds and at least one a minute; nothing else runs for them.

#include "engine/condition_kind.h"
#include "engine/condition_sources.h"
#include "engine/task_status.h"
#include "platform/condition_readings.h"

#include <algorithm>
#include <array>
#include <deque>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr std::int32_t CondNetwork = 5;
constexpr std::int32_t MinimumKilobytes = 1;
constexpr std::int32_t MaximumKilobytes = 99999;
constexpr double BytesPerKilobyte = 1024;
// The looks come a tenth of the period apart, within these bounds, so the period's start is known that closely.
constexpr std::chrono::milliseconds ShortestStep{5000};
constexpr std::chrono::milliseconds LongestStep{60000};
constexpr int StepsPerPeriod = 10;

// The duration first, then the threshold in KB/s, as the processor's.
constexpr std::array<TStoredValue, 2> Stored{{{u"LastNetTime", 300, true}, {u"LastNet", 20, true}}};

constexpr TKindWord Phrase{u"network", u"when network traffic stays below %1 for %2"};
constexpr TKindWord SummaryWord{u"networkSummary", u"below %1 for %2"};
constexpr TKindWord Rate{u"networkRate", u"%1 over the last %2"};
constexpr TKindWord Measuring{u"networkMeasuring", u"measuring"};
constexpr TKindWord Unknown{u"networkUnknown", u"no traffic information"};
constexpr TKindWord Unit{u"networkUnit", u"%1 KB/s"};
constexpr std::array<TKindWord, 6> AllWords{{Phrase, SummaryWord, Rate, Measuring, Unknown, Unit}};

constexpr std::array<TCommandOption, 2> Options{{
    {u"--net-below", u"KBPS", u"kbps", TOptionValue::Number},
    {u"--for", u"DURATION", u"seconds", TOptionValue::Duration},
}};

// The counters as read at each look, on the clock since boot; the oldest kept is the newest one at least a period old.
class TTrafficSamples final : public TConditionRunState
{
public:
    struct Sample
    {
        std::chrono::milliseconds at;
        std::uint64_t bytes;
    };
    std::deque<Sample> samples;
};

platform::NetworkTraffic *Traffic(TConditionSources &sources)
{
    return sources.Get<platform::NetworkTraffic>(&platform::OpenNetworkTraffic);
}

std::chrono::milliseconds Step(const TShutdownAction &action)
{
    const std::chrono::milliseconds period = std::chrono::seconds(action.Seconds);
    return std::clamp(period / StepsPerPeriod, ShortestStep, LongestStep);
}

// The average in bytes a second from the oldest sample to the newest, and the seconds between them.
std::optional<std::pair<double, std::int64_t>> Average(const TTrafficSamples &traffic)
{
    if (traffic.samples.size() < 2)
        return std::nullopt;
    const TTrafficSamples::Sample &first = traffic.samples.front();
    const TTrafficSamples::Sample &last = traffic.samples.back();
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(last.at - first.at);
    if (span.count() <= 0)
        return std::nullopt;
    const double rate = static_cast<double>(last.bytes - first.bytes) * 1000.0 / static_cast<double>(span.count());
    return std::pair(rate, std::chrono::duration_cast<std::chrono::seconds>(span).count());
}

QString RateText(double bytesPerSecond)
{
    const double kilobytes = bytesPerSecond / BytesPerKilobyte;
    return KindWord(Unit).arg(QString::number(kilobytes, 'f', kilobytes < 10 ? 1 : 0));
}

class TNetworkCondition final : public TConditionKind
{
public:
    std::int32_t Kind() const override { return CondNetwork; }
    QString Caption() const override { return u"Network traffic"_s; }
    QString LogName() const override { return u"network"_s; }
    QString LogDetails(const TShutdownAction &action) const override
    {
        return u"KB/s="_s + QString::number(action.Threshold) + u", time="_s + QString::number(action.Seconds);
    }
    QString SuccessName() const override { return u"CondNetwork"_s; }

    void Prepare(TShutdownAction &action, ConditionProbe &probe) const override
    {
        action.RunState = std::make_shared<TTrafficSamples>();
        action.LookAgainSinceBoot.reset();
        Look(action, probe);
    }

    std::optional<bool> Test(TShutdownAction &action, ConditionProbe &probe) const override
    {
        TTrafficSamples *traffic = Look(action, probe);
        if (!traffic || traffic->samples.size() < 2)
            return false;
        // Not yet looked at for a whole period.
        if (traffic->samples.back().at - traffic->samples.front().at < std::chrono::seconds(action.Seconds))
            return false;
        const std::optional<std::pair<double, std::int64_t>> average = Average(*traffic);
        return average && average->first < action.Threshold * BytesPerKilobyte;
    }

    std::span<const TStoredValue> StoredValues() const override { return Stored; }
    QString ControlWord() const override { return u"network"_s; }

    QVariantMap RequestValues(const TShutdownAction &action) const override
    {
        return {{u"kbps"_s, action.Threshold}, {u"seconds"_s, static_cast<qint64>(action.Seconds)}};
    }

    std::optional<TRequestError> ReadRequest(const QVariantMap &values, TShutdownAction &action) const override
    {
        if (std::optional<TRequestError> error =
                ReadRequestInteger(values, u"kbps"_s, MinimumKilobytes, MaximumKilobytes, action.Threshold))
            return error;
        return ReadRequestSeconds(values, u"seconds"_s, action.Seconds);
    }

    void Describe(const TShutdownAction &action, StatusProbe &probe, TConditionStatus &status) const override
    {
        status.values = RequestValues(action);
        status.phrase = KindWord(Phrase).arg(KindWord(Unit).arg(action.Threshold), DurationText(action.Seconds));
        const auto *traffic = dynamic_cast<const TTrafficSamples *>(action.RunState.get());
        if (!Traffic(probe.Sources()) || !traffic || traffic->samples.empty()) {
            status.state = KindWord(Unknown);
            return;
        }
        const std::optional<std::pair<double, std::int64_t>> average = Average(*traffic);
        if (!average) {
            status.state = KindWord(Measuring);
            return;
        }
        status.values.insert(u"average_kbps"_s, average->first / BytesPerKilobyte);
        status.values.insert(u"measured_seconds"_s, static_cast<qint64>(average->second));
        status.state = KindWord(Rate).arg(RateText(average->first), DurationText(average->second));
    }

    QString Summary(const TShutdownAction &action) const override
    {
        return KindWord(SummaryWord).arg(KindWord(Unit).arg(action.Threshold), DurationText(action.Seconds));
    }

    std::span<const TKindWord> Words() const override { return AllWords; }
    // A period of nothing would be met at the first look.
    bool Complete(const TShutdownAction &action) const override { return action.Seconds >= MinimumRequestSeconds; }
    QString IncompleteText() const override { return StatusWords().noPeriod; }
    std::span<const TCommandOption> CommandOptions() const override { return Options; }
    QString CommandHelp() const override { return u"when the traffic averaged below KBPS KB/s (1 to 99999)"_s; }

    QString Unavailable(TConditionSources &sources) const override
    {
        platform::NetworkTraffic *traffic = Traffic(sources);
        return traffic && traffic->TotalBytes() ? QString() : KindWord(Unknown);
    }

private:
    // Reads the counters and keeps what the period needs; null when they cannot be read (what was kept goes: the
    // period starts again once they can).
    static TTrafficSamples *Look(TShutdownAction &action, ConditionProbe &probe)
    {
        TTrafficSamples *traffic = &RunStateOf<TTrafficSamples>(action);
        const std::chrono::milliseconds now = probe.SinceBoot();
        action.LookAgainSinceBoot = now + Step(action);
        platform::NetworkTraffic *source = Traffic(probe.Sources());
        const std::optional<std::uint64_t> total = source ? source->TotalBytes() : std::nullopt;
        // Counters that went back (an interface went away, a counter wrapped) start the period again.
        if (!total || (!traffic->samples.empty() && *total < traffic->samples.back().bytes))
            traffic->samples.clear();
        if (!total)
            return nullptr;
        traffic->samples.push_back({now, *total});
        const std::chrono::milliseconds start = now - std::chrono::seconds(action.Seconds);
        while (traffic->samples.size() > 2 && traffic->samples[1].at <= start)
            traffic->samples.pop_front();
        return traffic;
    }
};

} // namespace

const TConditionKind &NetworkCondition()
{
    static const TNetworkCondition kind;
    return kind;
}

} // namespace corvane
