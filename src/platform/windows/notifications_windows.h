#pragma once

#include "platform/notifications.h"

#include <cstdint>
#include <memory>
#include <string>

#include <windows.h>

#include <shellapi.h>

namespace corvane::platform::windows {

/// The shell call behind the notices, so that tests see what is asked and answer for the shell.
class NotifyIconCalls
{
public:
    NotifyIconCalls() = default;
    NotifyIconCalls(const NotifyIconCalls &) = delete;
    NotifyIconCalls &operator=(const NotifyIconCalls &) = delete;
    virtual ~NotifyIconCalls() = default;

    /// Shell_NotifyIconW(message, data); 0 when the shell took it, else the error number it left.
    virtual std::uint32_t NotifyIcon(DWORD message, const NOTIFYICONDATAW &data) = 0;
};

/// The calls that reach the shell.
std::unique_ptr<NotifyIconCalls> CreateShellNotifyIconCalls();

/// The notices over the given calls, each a balloon of an icon of the program's own.
std::unique_ptr<DesktopNotifications> CreateDesktopNotifications(std::u16string appName,
                                                                 std::unique_ptr<NotifyIconCalls> calls);

} // namespace corvane::platform::windows
