#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <windows.h>

namespace corvane::platform::windows {

/// A hidden top-level window of the thread that creates it, which hands its messages to one handler. Top-level,
/// not message-only: only top-level windows hear broadcasts, the end of the session and power events. Its messages
/// arrive through that thread's message loop; it is destroyed on the same thread.
class MessageWindow
{
public:
    /// Answers one message; nothing leaves it to the default procedure.
    using Handler = std::function<std::optional<LRESULT>(UINT message, WPARAM wParam, LPARAM lParam)>;

    explicit MessageWindow(Handler handler);
    MessageWindow(const MessageWindow &) = delete;
    MessageWindow &operator=(const MessageWindow &) = delete;
    ~MessageWindow();

    /// The window; null when the system refused to create it (see CreationError).
    HWND Handle() const { return m_window; }
    /// The system's error number when the window could not be created, else 0.
    DWORD CreationError() const { return m_error; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Handler m_handler;
    HWND m_window = nullptr;
    DWORD m_error = 0;
};

/// Dispatches the calling thread's messages until done answers true or the time-out passes; what done answers last.
bool PumpMessagesUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout);

} // namespace corvane::platform::windows
