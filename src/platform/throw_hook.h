#pragma once

#include <typeinfo>

// Between each backend's throw hook and the work it shares (exception_hooks.cpp).
namespace corvane::platform::detail {

/// Whether the process's throws reach the backend's hook and the hook can raise them on; asked at each
/// InstallExceptionHooks.
bool ThrowHookReady();

/// The return addresses of the calling thread's stack, innermost first: at most max, answers how many.
int CaptureStack(void **frames, int max);
/// Does beforehand what the first CaptureStack would do inside a throw (loading the unwinder).
void PrepareStackCapture();

/// Records the stack and tells the notifiers of one throw; never throws.
void OnThrow(void *object, const std::type_info *type, void *raiseAddress);

} // namespace corvane::platform::detail
