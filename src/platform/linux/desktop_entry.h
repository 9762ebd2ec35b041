#pragma once

#include "platform/autostart.h"

#include <optional>
#include <string>

// The parts of the Desktop Entry format that autostart entries are written in.
namespace corvane::platform::linux_backend {

/// The Exec value that runs the command: each argument quoted where the format requires, "%" doubled, and the
/// whole escaped as a string value. Nothing when the program's path is not UTF-8, which the format cannot hold.
std::optional<std::string> DesktopExecValue(const AutostartCommand &command);

/// A text escaped as a string value of the format (backslash, line break, tab, carriage return).
std::string EscapeDesktopString(const std::string &text);

/// The file name ("corvane-shutdown.desktop") an entry of that name is kept under.
std::string DesktopEntryFileName(const std::u16string &name);

} // namespace corvane::platform::linux_backend
