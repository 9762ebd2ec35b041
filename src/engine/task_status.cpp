/*
 * Builds a snapshot of the running shutdown list and turns it into status text. TaskStatus reads
 * the engine's task list and scheduler, then lets each condition's kind descriptor fill one
 * TConditionStatus. It uses a single EngineStatusProbe per call, so every condition sees the same
 * moment and the process list is read at most once. StatusText and StatusLines then render that
 * snapshot with the words in use, held in one process-wide TStatusWords that SetStatusWords
 * replaces as a whole. Each rendered phrase and line passes through BoundedText so it stays within
 * the request limits.
 */
#include "engine/task_status.h"

#include "engine/condition_kind.h"
#include "engine/request_limits.h"
#include "engine/shutdown_engine.h"

#include <QTime>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr std::int64_t SecondsPerMinute = 60;
constexpr std::int64_t MillisecondsPerSecond = 1000;

// The status's view of the machine, asked once a status and only for what a condition needs.
class EngineStatusProbe final : public StatusProbe
{
public:
    // Takes the current moment and the time since boot once, at construction, so every condition
    // described with this probe reads the same values.
    EngineStatusProbe(TShutdownEngine &engine, TDateTime now)
        : m_engine(engine), m_now(now), m_sinceBoot(engine.Services().clock.SinceBoot())
    {}

    TDateTime Now() const override { return m_now; }
    std::chrono::milliseconds SinceBoot() const override { return m_sinceBoot; }

    // Converts the idle source's milliseconds to whole seconds by truncating, so 1500 ms gives 1;
    // no reading, or a zero or negative one, gives 0.
    std::int64_t IdleSeconds() override
    {
        const auto idle = m_engine.Services().idle.SinceLastInput();
        return idle && idle->count() > 0 ? idle->count() / MillisecondsPerSecond : 0;
    }

    TConditionSources &Sources() override { return m_engine.Sources(); }

    const std::optional<QStringList> &RunningNames() override
    {
        // The process list is asked for on first use only and never again for this probe, even
        // when that first request failed; a failure leaves m_names empty, which tells "unknown"
        // apart from "none running".
        if (!m_listed) {
            m_listed = true;
            if (const auto processes = m_engine.Services().processes.ListProcesses()) {
                m_names.emplace();
                // Names are lowercased here, so whatever reads RunningNames gets lowercase names
                // only.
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

TStatusWords &Words()
{
    // One function-local instance, created on first use; StatusWords and SetStatusWords both reach
    // it through here.
    static TStatusWords words;
    return words;
}

// The action itself gives kind and met; the kind descriptor adds word, phrase, state and due
// values through the probe; a kind number with no descriptor gets the word "invalid" and the
// invalid phrase.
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
        status.phrase = StatusWords().invalid;
    }
    // Set after Describe, so a met condition reads the met word whatever state its kind wrote.
    if (status.met)
        status.state = StatusWords().met;
    // A condition's words may carry what a request named (programs): the status stays short whatever came in.
    status.phrase = BoundedText(status.phrase, request_limits::StatusPhraseLength);
    // The state is bounded like the phrase, since a kind's state can also carry names a request
    // supplied.
    status.state = BoundedText(status.state, request_limits::StatusPhraseLength);
    return status;
}

} // namespace

const std::vector<TStatusWordKey> &StatusWordKeys()
{
    // Pairs each key with a pointer to member, so a loader can set a field by its key; every
    // QString member of TStatusWords is listed, while the kindWords map is not.
    static const std::vector<TStatusWordKey> keys{
        {u"nothing", &TStatusWords::nothing},
        {u"now", &TStatusWords::now},
        {u"sentence", &TStatusWords::sentence},
        {u"dueLine", &TStatusWords::dueLine},
        {u"dueShort", &TStatusWords::dueShort},
        {u"when", &TStatusWords::when},
        {u"orJoin", &TStatusWords::orJoin},
        {u"andJoin", &TStatusWords::andJoin},
        {u"orLine", &TStatusWords::orLine},
        {u"andLine", &TStatusWords::andLine},
        {u"met", &TStatusWords::met},
        {u"invalid", &TStatusWords::invalid},
        {u"left", &TStatusWords::left},
        {u"seconds", &TStatusWords::seconds},
        {u"minutes", &TStatusWords::minutes},
        {u"hours", &TStatusWords::hours},
        {u"hoursMinutes", &TStatusWords::hoursMinutes},
        {u"verbTurnOff", &TStatusWords::verbTurnOff},
        {u"verbRestart", &TStatusWords::verbRestart},
        {u"verbStandby", &TStatusWords::verbStandby},
        {u"verbHibernate", &TStatusWords::verbHibernate},
        {u"verbLockWork", &TStatusWords::verbLockWork},
        {u"verbLogOff", &TStatusWords::verbLogOff},
        {u"verbOther", &TStatusWords::verbOther},
        {u"nounTurnOff", &TStatusWords::nounTurnOff},
        {u"nounRestart", &TStatusWords::nounRestart},
        {u"nounStandby", &TStatusWords::nounStandby},
        {u"nounHibernate", &TStatusWords::nounHibernate},
        {u"nounLockWork", &TStatusWords::nounLockWork},
        {u"nounLogOff", &TStatusWords::nounLogOff},
        {u"nounOther", &TStatusWords::nounOther},
        {u"exitQuestion", &TStatusWords::exitQuestion},
        {u"noPeriod", &TStatusWords::noPeriod},
    };
    return keys;
}

const TStatusWords &StatusWords()
{
    return Words();
}

void SetStatusWords(const TStatusWords &words)
{
    // Replaces every word at once, kindWords included; references returned earlier by StatusWords
    // see the new values.
    Words() = words;
}

QString KindWord(const TKindWord &word)
{
    // Looks the kind word up by its key among the translated words and falls back to its English
    // text when the language has none.
    const std::map<QString, QString> &translated = StatusWords().kindWords;
    const auto found = translated.find(QString::fromUtf16(word.key));
    return found != translated.end() ? found->second : QString::fromUtf16(word.english);
}

TTaskStatus TaskStatus(TShutdownEngine &engine)
{
    TTaskStatus status;
    const TTaskListModel &tasks = engine.Tasks();
    const Scheduler &scheduler = engine.ShutdownScheduler();
    // A postponed action runs the timer again; while the user is asked, the timer rests but the list still runs.
    status.running = tasks.Running() || scheduler.TimerActive();
    // A stopped list returns the default snapshot: running false and no conditions.
    if (!status.running)
        return status;
    const std::vector<TShutdownAction *> &actions = scheduler.ActiveActions();
    status.orMode = scheduler.OrMode();
    status.confirm = tasks.AskFirst();
    // The action the list became due with is the one about to happen (with Or, not always the first row's; with a
    // request to act now, the only one).
    if (const std::optional<TDueAction> &due = scheduler.DueAction()) {
        status.actionKind = due->actionKind;
        status.force = due->force;
    } else if (!actions.empty()) {
        status.actionKind = actions.front()->ActionKind;
        status.force = actions.front()->Force;
    }
    // One probe for the whole list, so all conditions share its moment and its process listing.
    EngineStatusProbe probe(engine, Now(engine.Services().clock));
    // Starts false for an empty list, so no due time is claimed, and turns false as soon as one
    // condition has no due moment.
    bool allTimed = !actions.empty();
    for (const TShutdownAction *action : actions) {
        status.conditions.push_back(ConditionStatus(*action, probe));
        allTimed = allTimed && status.conditions.back().dueAt.has_value();
    }
    if (allTimed) {
        // And fires when the last due moment has passed, Or at the first.
        const auto byDue = [](const TConditionStatus &a, const TConditionStatus &b) { return *a.dueAt < *b.dueAt; };
        // Example: conditions due at 22:30 and 22:41 give 22:30 in Or mode and 22:41 in And mode;
        // the seconds left come from that same chosen condition.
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
    const TStatusWords &words = StatusWords();
    if (!status.running)
        return words.nothing;
    QStringList parts;
    bool afterWhen = false;
    for (const TConditionStatus &condition : status.conditions) {
        QString part = condition.phrase;
        // "when idle for 10 min and the processor ...": one "when" serves a run of them.
        const bool isWhen = !words.when.isEmpty() && part.startsWith(words.when);
        if (isWhen && afterWhen)
            part.remove(0, words.when.size());
        // A phrase that does not start with the when-word ends the run, so the next "when" phrase
        // keeps its own word.
        afterWhen = isWhen;
        parts.append(part);
    }
    // An empty condition list reads as the now-word.
    const QString conditions = parts.isEmpty() ? words.now : parts.join(status.orMode ? words.orJoin : words.andJoin);
    // The conditions are cut first so the verb survives, then the whole sentence is cut, since the
    // sentence pattern adds text around them.
    return BoundedText(
        words.sentence.arg(ActionVerb(status.actionKind), BoundedText(conditions, request_limits::StatusLength)),
        request_limits::StatusLength);
}

QStringList StatusLines(const TTaskStatus &status)
{
    if (!status.running)
        return {};
    const TStatusWords &words = StatusWords();
    QStringList lines;
    // The first line gives the time left only when both the seconds and the moment are known;
    // otherwise it is the status sentence.
    if (status.dueInSeconds && status.dueAt)
        lines << words.dueLine.arg(ActionVerb(status.actionKind), DurationText(*status.dueInSeconds),
                                   ClockText(*status.dueAt));
    else
        lines << StatusText(status);
    for (std::size_t i = 0; i < status.conditions.size(); ++i) {
        const TConditionStatus &condition = status.conditions[i];
        // The first condition gets no prefix; each later one gets the or-line or and-line prefix,
        // by the list's mode.
        QString line = i == 0 ? QString() : (status.orMode ? words.orLine : words.andLine);
        line += condition.phrase;
        if (!condition.state.isEmpty())
            line += u" \u2014 "_s + condition.state;
        lines << BoundedText(line, request_limits::StatusLength);
    }
    return lines;
}

QString ConditionSummary(const TShutdownAction &action)
{
    const TConditionKind *kind = FindConditionKind(action.Condition);
    // An unknown kind gives an empty summary.
    return kind ? kind->Summary(action) : QString();
}

QString ActionVerb(std::int32_t actionKind)
{
    const TStatusWords &words = StatusWords();
    switch (actionKind) {
    case TurnOff:
        return words.verbTurnOff;
    case Restart:
        return words.verbRestart;
    case Standby:
        return words.verbStandby;
    case Hibernate:
        return words.verbHibernate;
    case LockWork:
        return words.verbLockWork;
    case LogOff:
        return words.verbLogOff;
    // Any kind number not listed above gets the "other" verb; ActionNoun below does the same with
    // nouns.
    default:
        return words.verbOther;
    }
}

std::int64_t SecondsBetween(TDateTime from, TDateTime to)
{
    // Rounds the difference to whole seconds and clamps a negative one to 0, so a moment already
    // passed gives 0.
    return std::max<std::int64_t>(0, std::llround((to - from) / OneSecond));
}

QString ClockText(TDateTime value)
{
    // Only the fraction of the day counts; the date part is dropped.
    const double fraction = value - std::floor(value);
    // The modulo wraps a fraction that rounds up to a full day back to 00:00.
    const int seconds = static_cast<int>(std::llround(fraction / OneSecond)) % (24 * 3600);
    return QTime(0, 0).addSecs(seconds).toString(u"HH:mm"_s);
}

QString ActionNoun(std::int32_t actionKind)
{
    const TStatusWords &words = StatusWords();
    switch (actionKind) {
    case TurnOff:
        return words.nounTurnOff;
    case Restart:
        return words.nounRestart;
    case Standby:
        return words.nounStandby;
    case Hibernate:
        return words.nounHibernate;
    case LockWork:
        return words.nounLockWork;
    case LogOff:
        return words.nounLogOff;
    default:
        return words.nounOther;
    }
}

QString BoundedText(const QString &text, qsizetype limit)
{
    // A limit below 1 leaves the text unchanged.
    if (text.size() <= limit || limit < 1)
        return text;
    // One place is kept for the ellipsis: with limit 10, a 15-unit text keeps 9 units plus the
    // ellipsis.
    qsizetype kept = limit - 1;
    // When the last kept unit is a high surrogate it is dropped too, so a pair is never split and
    // the result is one unit shorter than the limit.
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + u'\u2026';
}

QString DurationText(std::int64_t seconds)
{
    const TStatusWords &words = StatusWords();
    // Below a minute, negative values included, the seconds are shown as given: 59 gives "59 s".
    if (seconds < SecondsPerMinute)
        return words.seconds.arg(seconds);
    // Whole minutes, rounded to the nearest: a delay just started still reads as what was asked for.
    const std::int64_t minutes = (seconds + SecondsPerMinute / 2) / SecondsPerMinute;
    // Example: 90 s rounds to 2 min; 3599 s rounds to 60 min, which moves on to the hour forms and
    // shows "1 h".
    if (minutes < 60)
        return words.minutes.arg(minutes);
    const std::int64_t hours = minutes / 60;
    const std::int64_t rest = minutes % 60;
    // 5400 s is 90 min and shows "1 h 30 min"; a whole number of hours drops the minutes.
    return rest == 0 ? words.hours.arg(hours) : words.hoursMinutes.arg(QString::number(hours), QString::number(rest));
}

} // namespace corvane
