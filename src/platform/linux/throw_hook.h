#pragma once

#include "platform/throw_hook.h"

#include <typeinfo>

// Between the throw hook and the code that does its work.
namespace corvane::platform::detail {

/// The runtime's own __cxa_throw.
using RealThrow = void (*)(void *, std::type_info *, void (*)(void *));

/// The runtime's __cxa_throw, looked up once; null if the runtime has none.
RealThrow RuntimeThrow();

/// Whether the process's throws reach the hook: the running program carries it and exports it. Calling
/// this also makes the linker take the hook into the program, which it would otherwise skip whenever an
/// earlier library on the link line (a sanitizer's runtime) defines __cxa_throw too.
bool ThrowHookInPlace();

} // namespace corvane::platform::detail
