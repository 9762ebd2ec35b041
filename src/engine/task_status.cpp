#include "engine/task_status.h"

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

TConditionStatus ConditionStatus(const TShutdownAction &action, TDateTime now, TShutdownEngine &engine,
                                 const std::optional<std::vector<platform::ProcessEntry>> &processes)
{
    TConditionStatus status;
    status.kind = action.Condition;
    status.met = action.Done;
    status.seconds = action.Seconds;
    switch (action.Condition) {
    case CondDelay:
    case CondExsact:
        status.timeOfDay = action.ExactTime;
        status.dueAt = action.RunTime;
        status.remainingSeconds = action.Done ? 0 : SecondsBetween(now, action.RunTime);
        break;
    case CondIdle:
        if (const auto idle = engine.Services().idle.SinceLastInput(); idle && idle->count() > 0)
            status.idleSeconds = idle->count() / MillisecondsPerSecond;
        break;
    case CondCpu:
        status.percent = action.CpuLimit;
        status.belowForSeconds = action.CpuBelowSince == 0 ? 0 : SecondsBetween(action.CpuBelowSince, now);
        break;
    case CondStop:
        status.names = action.Programs.value_or(QStringList());
        if (processes) {
            for (const platform::ProcessEntry &process : *processes) {
                const QString name = QString::fromStdU16String(process.name).toLower();
                if (status.names.contains(name) && !status.runningNames.contains(name))
                    status.runningNames.append(name);
            }
        }
        break;
    default:
        break;
    }
    return status;
}

QString ConditionText(const TConditionStatus &condition)
{
    switch (condition.kind) {
    case CondDelay:
        if (condition.seconds == 0)
            return u"now"_s;
        return u"in "_s + DurationText(condition.remainingSeconds.value_or(condition.seconds)) +
               (condition.dueAt ? u" (at "_s + ClockText(*condition.dueAt) + u')' : QString());
    case CondExsact:
        return u"at "_s + ClockText(condition.dueAt.value_or(condition.timeOfDay));
    case CondIdle:
        return u"when idle for "_s + DurationText(condition.seconds);
    case CondCpu:
        return u"when the processor stays below "_s + QString::number(condition.percent) + u" % for "_s +
               DurationText(condition.seconds);
    case CondStop: {
        QStringList names = condition.names;
        const QString last = names.isEmpty() ? QString() : names.takeLast();
        const QString listed = names.isEmpty() ? last : names.join(u", "_s) + u" and "_s + last;
        return u"when "_s + listed + (condition.names.size() == 1 ? u" has"_s : u" have"_s) + u" closed"_s;
    }
    default:
        return u"on an invalid condition"_s;
    }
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
    const TDateTime now = Now(engine.Services().clock);
    const bool listsPrograms = std::any_of(actions.cbegin(), actions.cend(),
                                           [](const TShutdownAction *a) { return a->Condition == CondStop; });
    const std::optional<std::vector<platform::ProcessEntry>> processes =
        listsPrograms ? engine.Services().processes.ListProcesses() : std::nullopt;

    bool allTimed = !actions.empty();
    for (const TShutdownAction *action : actions) {
        status.conditions.push_back(ConditionStatus(*action, now, engine, processes));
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
        QString part = ConditionText(condition);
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

QString ConditionSummary(const TShutdownAction &action)
{
    switch (action.Condition) {
    case CondDelay:
    case CondIdle:
        return DurationText(action.Seconds);
    case CondExsact:
        return ClockText(action.ExactTime);
    case CondCpu:
        return u"below "_s + QString::number(action.CpuLimit) + u" % for "_s + DurationText(action.Seconds);
    case CondStop:
        return action.Programs.value_or(QStringList()).join(u", "_s);
    default:
        return {};
    }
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
