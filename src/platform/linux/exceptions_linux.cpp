// What the throw hook needs from Linux: the runtime's own __cxa_throw behind the hook (throw_hook_linux.cpp), and
// the stack from glibc's backtrace(). The rest of the hook's work is shared (exception_hooks.cpp).

#include "platform/linux/throw_hook.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <array>

namespace corvane::platform::detail {

RealThrow RuntimeThrow()
{
    static const RealThrow real = reinterpret_cast<RealThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    return real;
}

bool ThrowHookReady()
{
    return ThrowHookInPlace() && RuntimeThrow() != nullptr;
}

int CaptureStack(void **frames, int max)
{
    return backtrace(frames, max);
}

void PrepareStackCapture()
{
    // The first backtrace loads the unwinder; do that here rather than inside a throw.
    std::array<void *, 1> warmUp;
    backtrace(warmUp.data(), static_cast<int>(warmUp.size()));
}

} // namespace corvane::platform::detail
