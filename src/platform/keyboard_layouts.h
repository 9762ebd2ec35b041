#pragma once

#include <cstdint>
#include <vector>

namespace corvane::platform {

/// The primary languages of the session's keyboard layouts, in the layouts' order, numbered as Windows numbers
/// primary languages (7 German, 9 English, 12 French, ...); layouts of no known language are left out. Empty when
/// no source of layouts answers.
std::vector<std::uint16_t> KeyboardLanguages();

} // namespace corvane::platform
