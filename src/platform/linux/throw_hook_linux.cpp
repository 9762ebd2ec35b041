// Every `throw` compiled by g++ ends in __cxa_throw. The program defines that function itself, so it hears of
// each exception where it is raised, then forwards to the runtime's own one (found with dlsym(RTLD_NEXT)).
// The executable exports the definition, so throws inside shared libraries (the standard library's own
// std::out_of_range, Qt) come here too. This file holds nothing else: the compiler declares __cxa_throw
// implicitly at the first throw expression, so <cxxabi.h> must come before any code that throws.
#include <cxxabi.h>

#include "platform/linux/throw_hook.h"

#include <dlfcn.h>

#include <cstdlib>

extern "C" void __cxa_throw(void *object, std::type_info *type, void (*destructor)(void *))
{
    corvane::platform::detail::OnThrow(object, type, __builtin_return_address(0));
    const corvane::platform::detail::RealThrow real = corvane::platform::detail::RuntimeThrow();
    if (real == nullptr)
        std::abort();
    real(object, type, destructor);
    __builtin_unreachable();
}

bool corvane::platform::detail::ThrowHookInPlace()
{
    return dlsym(RTLD_DEFAULT, "__cxa_throw") == reinterpret_cast<void *>(&__cxa_throw);
}
