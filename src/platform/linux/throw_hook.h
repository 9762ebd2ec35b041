#pragma once

#include <typeinfo>

// Between the throw hook and the code that does its work.
namespace corvane::platform::detail {

/// The runtime's own __cxa_throw.
using RealThrow = void (*)(void *, std::type_info *, void (*)(void *));

/// The runtime's __cxa_throw, looked up once; null if the runtime has none.
RealThrow RuntimeThrow();

/// Records the stack and tells the notifiers of one throw; never throws.
void OnThrow(void *object, const std::type_info *type, void *raiseAddress);

} // namespace corvane::platform::detail
