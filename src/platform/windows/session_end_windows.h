#pragma once

#include "platform/session_end.h"

#include <windows.h>

namespace corvane::platform::windows {

/// The console control handler the watch that catches signals installs with SetConsoleCtrlHandler. The system
/// calls it on a thread of its own; so may a test.
BOOL WINAPI OnConsoleControl(DWORD event);

} // namespace corvane::platform::windows
