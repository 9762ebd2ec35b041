#pragma once

// Code built without debug information (see CMakeLists.txt), so no line table covers it.
namespace corvane::test {

/// Throws std::invalid_argument("no line table").
[[noreturn]] void ThrowWithoutDebugInfo();

} // namespace corvane::test
