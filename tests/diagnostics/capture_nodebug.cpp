/*
 * Keeps a throwing function in its own frame, outside any line table.
 */
#include "capture_nodebug.h"

#include <stdexcept>

namespace corvane::test {

[[gnu::noinline]] void ThrowWithoutDebugInfo()
{
    throw std::invalid_argument("no line table");
}

} // namespace corvane::test
