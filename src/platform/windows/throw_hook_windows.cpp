// Every `throw` compiled by g++ ends in __cxa_throw, here too. The program is linked with --wrap=__cxa_throw (see
// backend.cmake), so each reference to it, in the program's own objects and in the static libstdc++'s (its
// std::out_of_range from vector::at), reaches __wrap___cxa_throw, which hears of the exception where it is raised
// and forwards to the runtime's one (__real___cxa_throw). Wrapping the call sees the thrown object and its
// type_info exactly as the Linux hook does. A vectored exception handler would see the SEH exception that the
// unwinder raises a few calls later, holding only the unwinder's header: the object and its type would have to be
// dug out of libstdc++'s private exception layout, and the throwing code found again on the stack.
// The wrap needs the C++ runtime linked statically, as this build does (-static): a libstdc++ DLL would throw
// from inside itself without passing through the wrap.
#include <cxxabi.h>

#include "platform/throw_hook.h"

#include <windows.h>

extern "C" {
[[noreturn]] void __real___cxa_throw(void *object, std::type_info *type, void (*destructor)(void *));

[[noreturn]] void __wrap___cxa_throw(void *object, std::type_info *type, void (*destructor)(void *))
{
    corvane::platform::detail::OnThrow(object, type, __builtin_return_address(0));
    __real___cxa_throw(object, type, destructor);
}
}

namespace corvane::platform::detail {

bool ThrowHookReady()
{
    // The link fails without the wrap, since __real___cxa_throw exists only through it.
    return true;
}

int CaptureStack(void **frames, int max)
{
    // Skips this function's own frame, which the hook's callers never want.
    return ::RtlCaptureStackBackTrace(1, static_cast<DWORD>(max), frames, nullptr);
}

void PrepareStackCapture()
{
    // The unwinder is part of the system from the start: nothing to load.
}

} // namespace corvane::platform::detail
