#pragma once

#include "platform/autostart.h"

#include <memory>
#include <string>

namespace corvane::platform::windows {

/// The key below HKEY_CURRENT_USER whose values the session runs at logon.
inline constexpr char16_t kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

/// Entries kept as string values of the given key below HKEY_CURRENT_USER, each a quoted command line.
std::unique_ptr<AutostartEntries> OpenAutostartEntriesInKey(const std::u16string &key);

/// The command line that gives the program these arguments, quoted as CommandLineToArgvW splits it.
std::u16string CommandLine(const AutostartCommand &command);

} // namespace corvane::platform::windows
