#pragma once

#include "platform/autostart.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The parts of the Desktop Entry format that autostart entries are written in and installed programs' entries are
// read from.
namespace corvane::platform::linux_backend {

/// The Exec value that runs the command: each argument quoted where the format requires, "%" doubled, and the
/// whole escaped as a string value. Nothing when the program's path is not UTF-8, which the format cannot hold.
std::optional<std::string> DesktopExecValue(const AutostartCommand &command);

/// A text escaped as a string value of the format (backslash, line break, tab, carriage return).
std::string EscapeDesktopString(const std::string &text);

/// The file name ("corvane-shutdown.desktop") an entry of that name is kept under.
std::string DesktopEntryFileName(const std::u16string &name);

/// The keys of an entry's "Desktop Entry" group that tell which program it starts and how it is shown, string
/// values unescaped.
struct DesktopEntry
{
    std::string type;
    std::string name;
    /// Name[locale] values by their locale ("de", "pt_BR", "sr@latin").
    std::map<std::string, std::string, std::less<>> localisedNames;
    std::string exec;
    std::string tryExec;
    std::string icon;
    bool noDisplay = false;
    bool hidden = false;
};

/// The "Desktop Entry" group of a file's text; nothing when the text does not start with that group (comments and
/// blank lines aside), as a broken file does. Other groups, malformed lines and repeated keys (after the first) are
/// passed over.
std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text);

/// A string value with its escapes (backslash, line break, tab, carriage return, space) resolved.
std::string UnescapeDesktopString(std::string_view value);

/// The file name, without its folder, of the program an (unescaped) Exec value runs: its first argument, quotes
/// resolved, or the first argument after the variable assignments of a leading "env". Empty when there is none.
std::string DesktopExecProgram(std::string_view exec);

/// The entry's name in a locale (lang_COUNTRY.ENCODING@MODIFIER, any part but lang optional), by the format's
/// order of fallbacks; the plain Name when no localised one fits.
std::string LocalisedDesktopName(const DesktopEntry &entry, std::string_view locale);

} // namespace corvane::platform::linux_backend
