#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::platform {

/// Starts program with arguments as a process of its own that outlives this one, without any shell; false when it
/// could not be started.
bool StartDetachedProgram(const std::filesystem::path &program, const std::vector<std::u16string> &arguments);

} // namespace corvane::platform
