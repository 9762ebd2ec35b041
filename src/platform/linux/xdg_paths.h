#pragma once
// What the Linux backend's sources share of the XDG Base Directory rules.

#include <filesystem>
#include <optional>
#include <string_view>

namespace corvane::platform {

/// The folder an environment variable names; empty when it is unset, empty or relative (the XDG rules pass over a
/// relative value as if it were not set).
std::filesystem::path AbsoluteVariable(const char *name);

/// The folder a user-dirs.dirs text names under key, as xdg-user-dirs writes it: KEY="$HOME/sub" or
/// KEY="/absolute", backslash escapes resolved and trailing separators dropped; the last such line counts. Nothing
/// when no line names one, or when it is under a home that is empty.
std::optional<std::filesystem::path> UserDirFromText(std::string_view text, std::string_view key,
                                                     const std::filesystem::path &home);

} // namespace corvane::platform
