#pragma once

#include "engine/request_values.h"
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
/// "--help" or "--version") is no control request. Every condition is read by its kind (TConditionKind's options
/// and ReadRequest), within the limits of request_limits.h, which are looked at first.
TControlCommand ParseControlCommand(const QStringList &arguments);

/// The arguments after the program name as text. An argument that is no UTF-8 keeps each byte that is not as the
/// lone surrogate U+DC80 to U+DCFF, so that no reader takes it for a name and a message shows the byte ("\xFF").
QStringList CommandLineArguments(int argc, const char *const *argv);

} // namespace corvane
