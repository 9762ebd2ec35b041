#pragma once

#include <chrono>
#include <memory>
#include <optional>

namespace corvane::platform::linux_backend {

/// Idle time from the X server's screen-saver extension on the display named by $DISPLAY.
class X11IdleQuery
{
public:
    X11IdleQuery();
    X11IdleQuery(const X11IdleQuery &) = delete;
    X11IdleQuery &operator=(const X11IdleQuery &) = delete;
    ~X11IdleQuery();

    /// The server's time since the last input, or nothing without a display or the extension.
    std::optional<std::chrono::milliseconds> SinceLastInput();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace corvane::platform::linux_backend
