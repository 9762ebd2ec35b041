#pragma once

#include "engine/condition_kind.h"
#include "engine/shutdown_action.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

/// What the first command-line argument asks for.
enum class StartSwitch
{
    Normal,  // no argument or any other: the main window shows
    Startup, // "/startup": the session starts the program; only the tray icon shows
    Restart, // "/restart": a normal start that first waits for the ending instance
    Install, // "/install": open the post-install page and exit
    Erase,   // "/erase" or "/eraseintel": remove the autostart entry and the portable folders, and exit
    Help,    // "--help": print the usage and exit
    Version, // "--version": print the version and exit
};

/// The switch the first argument names, compared exactly (letter case matters); other arguments never count.
StartSwitch ParseStartSwitch(const QString &firstArgument);

/// The text "--help" prints.
QString UsageText(const QString &programName);

/// The text "--version" prints.
QString VersionText();

/// Exit codes of the control requests.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitRefused = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitNothingRuns = 3;

/// The limits of a duration given on the command line or over D-Bus: 1 second to 365 days.
inline constexpr std::int64_t MinimumDurationSeconds = MinimumRequestSeconds;
inline constexpr std::int64_t MaximumDurationSeconds = MaximumRequestSeconds;
/// The limits of a processor threshold in percent.
inline constexpr std::int32_t MinimumCpuPercent = 1;
inline constexpr std::int32_t MaximumCpuPercent = 99;

/// A list to run, as a control request carries it: one action kind for every row, the rows' conditions, And/Or
/// and the list's own "Force if hung" and confirmation. No condition means: act now.
struct TListRequest
{
    std::int32_t actionKind = TurnOff;
    /// One action per condition, in the order given; ActionKind and Force are filled in.
    std::vector<TShutdownAction> conditions;
    bool orMode = false;
    bool force = false;
    bool confirm = true;

    bool operator==(const TListRequest &) const = default;
};

/// What a control command line asks of the running instance.
enum class ControlRequest
{
    None,     // not a control command line: the documented start switches decide
    Invalid,  // bad usage; error names the argument
    Schedule, // replace the waiting list
    Status,
    Cancel,
    Show,
};

struct TControlCommand
{
    ControlRequest request = ControlRequest::None;
    TListRequest list;
    bool json = false;
    /// For Invalid: one line naming the offending argument.
    QString error;
};

/// Reads the arguments after the program name. A command line whose first argument does not start with "--" (or is
/// "--help" or "--version") is no control request.
TControlCommand ParseControlCommand(const QStringList &arguments);

/// A duration such as "90s", "30m", "2h", "1h30m"; a bare number means minutes. Nothing when malformed or outside
/// 1 second to 365 days.
std::optional<std::int64_t> ParseDuration(const QString &text);
/// A time of day "HH:MM" as a TDateTime fraction; nothing when malformed.
std::optional<TDateTime> ParseTimeOfDay(const QString &text);
/// A program name as the process list shows it, lower-cased; nothing for an empty name or one with a folder.
std::optional<QString> ParseProgramName(const QString &text);
/// The action kind an action word names ("poweroff", "reboot", "suspend", "hibernate", "lock", "logoff").
std::optional<std::int32_t> ParseActionWord(const QString &word);
/// The action word of a kind; empty for a kind outside 0 to 5.
QString ActionWord(std::int32_t actionKind);

} // namespace corvane
