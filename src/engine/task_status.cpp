#include "engine/task_status.h"

#include "engine/condition_kind.h"
#include "engine/shutdown_engine.h"

#include <QTime>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr std::int64_t SecondsPerMinute = 60;
constexpr std::int64_t SecondsPerHour = 3600;
constexpr std::int64_t MillisecondsPerSecond = 1000;

// The status's view of the machine, asked once a status and only for what a condition needs.
class EngineStatusProbe final : public StatusProbe
{
public:
    EngineStatusProbe(TShutdownEngine &engine, TDateTime now)
        : m_engine(engine), m_now(now), m_sinceBoot(engine.Services().clock.SinceBoot())
    {}

    TDateTime Now() const override { return m_now; }
    std::chrono::milliseconds SinceBoot() const override { return m_sinceBoot; }

    std::int64_t IdleSeconds() override
    {
        const auto idle = m_engine.Services().idle.SinceLastInput();
        return idle && idle->count() > 0 ? idle->count() / MillisecondsPerSecond : 0;
    }

    const std::optional<QStringList> &RunningNames() override
    {
        if (!m_listed) {
            m_listed = true;
            if (const auto processes = m_engine.Services().processes.ListProcesses()) {
                m_names.emplace();
                for (const platform::ProcessEntry &process : *processes)
                    m_names->append(QString::fromStdU16String(process.name).toLower());
            }
        }
        return m_names;
    }

private:
    TShutdownEngine &m_engine;
    const TDateTime m_now;
    const std::chrono::milliseconds m_sinceBoot;
    bool m_listed = false;
    std::optional<QStringList> m_names;
};

TConditionStatus ConditionStatus(const TShutdownAction &action, StatusProbe &probe)
{
    TConditionStatus status;
    status.kind = action.Condition;
    status.met = action.Done;
    if (const TConditionKind *kind = FindConditionKind(action.Condition)) {
        status.word = kind->ControlWord();
        kind->Describe(action, probe, status);
    } else {
        status.word = u"invalid"_s;
        status.phrase = u"on an invalid condition"_s;
    }
    if (status.met)
        status.state = u"met"_s;
    return status;
}

} // namespace

TTaskStatus TaskStatus(TShutdownEngine &engine)
{
    TTaskStatus status;
    const TTaskListModel &tasks = engine.Tasks();
    const Scheduler &scheduler = engine.ShutdownScheduler();
    // A postponed action runs the timer again; while the user is asked, the timer rests but the list still runs.
    status.running = tasks.Running() || scheduler.TimerActive();
    if (!status.running)
        return status;
    const std::vector<TShutdownAction *> &actions = scheduler.ActiveActions();
    status.orMode = scheduler.OrMode();
    status.confirm = tasks.AskFirst();
    if (!actions.empty()) {
        status.actionKind = actions.front()->ActionKind;
        status.force = actions.front()->Force;
    }
    EngineStatusProbe probe(engine, Now(engine.Services().clock));
    bool allTimed = !actions.empty();
    for (const TShutdownAction *action : actions) {
        status.conditions.push_back(ConditionStatus(*action, probe));
        allTimed = allTimed && status.conditions.back().dueAt.has_value();
    }
    if (allTimed) {
        // And fires when the last due moment has passed, Or at the first.
        const auto byDue = [](const TConditionStatus &a, const TConditionStatus &b) { return *a.dueAt < *b.dueAt; };
        const auto chosen = status.orMode
                                ? std::min_element(status.conditions.cbegin(), status.conditions.cend(), byDue)
                                : std::max_element(status.conditions.cbegin(), status.conditions.cend(), byDue);
        status.dueAt = chosen->dueAt;
        status.dueInSeconds = chosen->remainingSeconds;
    }
    return status;
}

QString StatusText(const TTaskStatus &status)
{
    if (!status.running)
        return u"Nothing is scheduled."_s;
    const QString when = u"when "_s;
    QStringList parts;
    bool afterWhen = false;
    for (const TConditionStatus &condition : status.conditions) {
        QString part = condition.phrase;
        // "when idle for 10 min and the processor ...": one "when" serves a run of them.
        const bool isWhen = part.startsWith(when);
        if (isWhen && afterWhen)
            part.remove(0, when.size());
        afterWhen = isWhen;
        parts.append(part);
    }
    const QString conditions = parts.isEmpty() ? u"now"_s : parts.join(status.orMode ? u" or "_s : u" and "_s);
    return ActionVerb(status.actionKind) + u' ' + conditions + u'.';
}

QStringList StatusLines(const TTaskStatus &status)
{
    if (!status.running)
        return {};
    QStringList lines;
    if (status.dueInSeconds && status.dueAt)
        lines << ActionVerb(status.actionKind) + u" in "_s + DurationText(*status.dueInSeconds) + u" (at "_s +
                     ClockText(*status.dueAt) + u')';
    else
        lines << StatusText(status);
    for (std::size_t i = 0; i < status.conditions.size(); ++i) {
        const TConditionStatus &condition = status.conditions[i];
        QString line = i == 0 ? QString() : (status.orMode ? u"or: "_s : u"and: "_s);
        line += condition.phrase;
        if (!condition.state.isEmpty())
            line += u" \u2014 "_s + condition.state;
        lines << line;
    }
    return lines;
}

QString ConditionSummary(const TShutdownAction &action)
{
    const TConditionKind *kind = FindConditionKind(action.Condition);
    return kind ? kind->Summary(action) : QString();
}

QString ActionVerb(std::int32_t actionKind)
{
    switch (actionKind) {
    case TurnOff:
        return u"Power off"_s;
    case Restart:
        return u"Restart"_s;
    case Standby:
        return u"Suspend"_s;
    case Hibernate:
        return u"Hibernate"_s;
    case LockWork:
        return u"Lock the session"_s;
    case LogOff:
        return u"Log off"_s;
    default:
        return u"Do nothing"_s;
    }
}

std::int64_t SecondsBetween(TDateTime from, TDateTime to)
{
    return std::max<std::int64_t>(0, std::llround((to - from) / OneSecond));
}

QString ClockText(TDateTime value)
{
    const double fraction = value - std::floor(value);
    const int seconds = static_cast<int>(std::llround(fraction / OneSecond)) % (24 * 3600);
    return QTime(0, 0).addSecs(seconds).toString(u"HH:mm"_s);
}

QString ActionNoun(std::int32_t actionKind)
{
    switch (actionKind) {
    case TurnOff:
        return u"power off"_s;
    case Restart:
        return u"restart"_s;
    case Standby:
        return u"suspend"_s;
    case Hibernate:
        return u"hibernation"_s;
    case LockWork:
        return u"session lock"_s;
    case LogOff:
        return u"log off"_s;
    default:
        return u"action"_s;
    }
}

QString DurationText(std::int64_t seconds)
{
    if (seconds < SecondsPerMinute)
        return QString::number(seconds) + u" s"_s;
    // Whole minutes, rounded to the nearest: a delay just started still reads as what was asked for.
    const std::int64_t minutes = (seconds + SecondsPerMinute / 2) / SecondsPerMinute;
    if (minutes < 60)
        return QString::number(minutes) + u" min"_s;
    const std::int64_t hours = minutes / 60;
    const std::int64_t rest = minutes % 60;
    QString text = QString::number(hours) + u" h"_s;
    if (rest != 0)
        text += u' ' + QString::number(rest) + u" min"_s;
    return text;
}

} // namespace corvane
