#pragma once

#include <QString>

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

} // namespace corvane
