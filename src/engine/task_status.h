#pragma once

#include "engine/datetime.h"
#include "engine/shutdown_action.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace corvane {

class TShutdownEngine;
struct TKindWord;

/// The words the status is made of, in the language of the windows; English until the user interface sets others.
/// "%1", "%2" and "%3" stand for what each text names.
struct TStatusWords
{
    QString nothing = QStringLiteral("Nothing is scheduled.");
    /// A list without conditions, or a delay of nothing.
    QString now = QStringLiteral("now");
    /// The action and its conditions: "Power off in 30 min (at 22:41)."
    QString sentence = QStringLiteral("%1 %2.");
    /// The action, the time left and the due moment: "Power off in 24 min (at 22:41)".
    QString dueLine = QStringLiteral("%1 in %2 (at %3)");
    /// The action and the time left: "Power off in 20 s".
    QString dueShort = QStringLiteral("%1 in %2");
    /// What the conditions that wait for a state begin with, said once for a run of them.
    QString when = QStringLiteral("when ");
    QString orJoin = QStringLiteral(" or ");
    QString andJoin = QStringLiteral(" and ");
    /// Before each further condition's line of the tool tip.
    QString orLine = QStringLiteral("or: ");
    QString andLine = QStringLiteral("and: ");
    QString met = QStringLiteral("met");
    QString invalid = QStringLiteral("on an invalid condition");
    QString left = QStringLiteral("%1 left");
    QString seconds = QStringLiteral("%1 s");
    QString minutes = QStringLiteral("%1 min");
    QString hours = QStringLiteral("%1 h");
    QString hoursMinutes = QStringLiteral("%1 h %2 min");
    QString verbTurnOff = QStringLiteral("Power off");
    QString verbRestart = QStringLiteral("Restart");
    QString verbStandby = QStringLiteral("Suspend");
    QString verbHibernate = QStringLiteral("Hibernate");
    QString verbLockWork = QStringLiteral("Lock the session");
    QString verbLogOff = QStringLiteral("Log off");
    QString verbOther = QStringLiteral("Do nothing");
    QString nounTurnOff = QStringLiteral("power off");
    QString nounRestart = QStringLiteral("restart");
    QString nounStandby = QStringLiteral("suspend");
    QString nounHibernate = QStringLiteral("hibernation");
    QString nounLockWork = QStringLiteral("session lock");
    QString nounLogOff = QStringLiteral("log off");
    QString nounOther = QStringLiteral("action");
    /// Asked before Exit ends a waiting list: "A scheduled power off is waiting. Exit and cancel it?"
    QString exitQuestion = QStringLiteral("A scheduled %1 is waiting. Exit and cancel it?");
    /// Why a task that waits for a period of nothing is not started.
    QString noPeriod = QStringLiteral("Give the period at least one second, then press Start.");
    /// The condition kinds' own words (TConditionKind::Words: the phrase of each kind and where it stands) that a
    /// language translates, by key.
    std::map<QString, QString> kindWords;
};

/// A word of TStatusWords by the key a language file gives it under.
struct TStatusWordKey
{
    const char16_t *key;
    QString TStatusWords::*member;
};

/// Every word with its key, in the order a language file lists them.
const std::vector<TStatusWordKey> &StatusWordKeys();
/// The words in use.
const TStatusWords &StatusWords();
/// Sets the words in use (the user interface, when the language changes); used on the user-interface thread.
void SetStatusWords(const TStatusWords &words);

/// Where one condition of the running list stands. Its kind's descriptor fills it in.
struct TConditionStatus
{
    /// The condition kind (TShutdownAction::Condition).
    std::int32_t kind = CondDelay;
    /// The kind's name for scripts and the control interface ("delay"); "invalid" for a number no kind has.
    QString word;
    /// Met during this run.
    bool met = false;
    /// A moment known in advance: the due moment and the seconds left until it.
    std::optional<TDateTime> dueAt;
    std::optional<std::int64_t> remainingSeconds;
    /// What the condition asks for and where it stands, by the names scripts read ("seconds", "idle_seconds",
    /// "running" ...).
    QVariantMap values;
    /// The status line's words for it: "in 30 min (at 22:41)", "when idle for 10 min".
    QString phrase;
    /// Where it stands now, in words: "24 min left", "idle for 3 min", "still running: firefox".
    QString state;
};

/// A condition kind's own word in the language in use: its translation, or its English text.
QString KindWord(const TKindWord &word);

/// A snapshot of the task list's run, for the status line, the tray and the control interface.
struct TTaskStatus
{
    bool running = false;
    std::int32_t actionKind = TurnOff;
    bool orMode = false;
    bool force = false;
    bool confirm = true;
    /// The seconds until the list fires and that moment, when known in advance (every condition a delay or a time).
    std::optional<std::int64_t> dueInSeconds;
    std::optional<TDateTime> dueAt;
    std::vector<TConditionStatus> conditions;
};

/// Where the engine's list stands now: the scheduler's active actions while it runs (a postponed action too).
/// Asks the idle source and the process list for the conditions that depend on them.
TTaskStatus TaskStatus(TShutdownEngine &engine);

/// The status line: "Power off in 30 min (at 22:41).", "Power off when idle for 10 min or at 23:00.", or
/// "Nothing is scheduled." when no list runs. Each condition's words are cut at request_limits::StatusPhraseLength
/// characters and the line at request_limits::StatusLength, with an ellipsis, before anybody measures or draws it.
QString StatusText(const TTaskStatus &status);

/// The status in lines, for the tray icon's tool tip: the action and the time left when known ("Power off in 24 min
/// (at 22:41)"), then one line per condition with where it stands ("or: when idle for 10 min — idle for 3 min").
/// Nothing when no list runs. Each line is as bounded as the status line.
QStringList StatusLines(const TTaskStatus &status);

/// What an action's condition asks for, without its run state: "30 min", "23:00", "10 min", "below 10 % for
/// 5 min", "rsync, ffmpeg".
QString ConditionSummary(const TShutdownAction &action);

/// The verb of an action kind as the status line starts ("Power off").
QString ActionVerb(std::int32_t actionKind);

/// An action kind as a noun ("power off", "restart", "hibernation").
QString ActionNoun(std::int32_t actionKind);

/// The text cut to at most limit characters, the last of them an ellipsis, where it is longer (never inside a
/// surrogate pair).
QString BoundedText(const QString &text, qsizetype limit);

/// A number of seconds as the status line shows it: "45 s", "30 min", "1 h 30 min".
QString DurationText(std::int64_t seconds);

/// A time of day (the fraction of a TDateTime) as "HH:MM".
QString ClockText(TDateTime value);

/// Whole seconds from one moment to a later one; 0 when it is not later.
std::int64_t SecondsBetween(TDateTime from, TDateTime to);

} // namespace corvane
