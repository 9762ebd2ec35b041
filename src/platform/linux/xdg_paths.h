#pragma once
// What the Linux backend's sources share of the XDG Base Directory rules.

#include <filesystem>

namespace corvane::platform {

/// The folder an environment variable names; empty when it is unset, empty or relative (the XDG rules pass over a
/// relative value as if it were not set).
std::filesystem::path AbsoluteVariable(const char *name);

} // namespace corvane::platform
