#pragma once

#include <string_view>

namespace corvane::platform {

/// Characters that this system forbids in file names (besides NUL): a path holding one names no file.
std::u16string_view ForbiddenPathCharacters();

/// Whether the path names a share on another machine, which is never looked up (the network could keep the caller
/// waiting).
bool IsNetworkPath(std::u16string_view path);

} // namespace corvane::platform
