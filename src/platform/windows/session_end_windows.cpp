#include "platform/windows/session_end_windows.h"

#include "platform/windows/message_window.h"

#include <atomic>
#include <csignal>

namespace corvane::platform {

namespace windows {

namespace {

// Posted by the console handler to the watch's window: wParam holds the signal number.
constexpr UINT kConsoleSignal = WM_APP + 1;
// How long a close, log-off or shutdown event waits for the program to have heard of it: once the handler
// returns, the system ends the process. The system itself ends it after a few seconds anyway.
constexpr DWORD kCloseWaitMilliseconds = 10'000;
// The exit status of a process ended by a second console event, as the default handler ends it.
constexpr UINT kControlExitStatus = 0xC000013A; // STATUS_CONTROL_C_EXIT

// The console handler runs on a thread of the system's: it only reads these and posts to the window.
std::atomic<HWND> signalWindow{nullptr};
std::atomic<bool> signalSeen{false};
std::atomic<bool> watchExists{false};
// Set once the watch's thread has handed a console event over (or the watch is gone).
HANDLE handedOver = nullptr;

// The C signal that comes nearest to each event; the close, log-off and shutdown events ask the program to end,
// as SIGTERM does.
int SignalOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return SIGBREAK;
    default:
        return SIGTERM;
    }
}

class WindowsSessionEndWatch final : public SessionEndWatch
{
public:
    explicit WindowsSessionEndWatch(std::function<void(const SessionEndRequest &)> handler)
        : m_handler(std::move(handler)),
          m_window([this](UINT message, WPARAM wParam, LPARAM lParam) { return OnMessage(message, wParam, lParam); })
    {
        if (m_window.Handle() == nullptr || watchExists.exchange(true))
            return;
        m_ownsSignals = true;
        if (handedOver == nullptr)
            handedOver = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        else
            ::ResetEvent(handedOver);
        signalSeen = false;
        signalWindow = m_window.Handle();
        m_catching = handedOver != nullptr && ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
        if (!m_catching)
            signalWindow = nullptr;
    }

    ~WindowsSessionEndWatch() override
    {
        if (!m_ownsSignals)
            return;
        if (m_catching)
            ::SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
        signalWindow = nullptr;
        // A handler waiting for the event it posted need not wait for a window that is gone.
        if (handedOver != nullptr)
            ::SetEvent(handedOver);
        signalSeen = false;
        watchExists = false;
    }

    bool CatchesSignals() const override { return m_catching; }

private:
    std::optional<LRESULT> OnMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/)
    {
        switch (message) {
        case WM_QUERYENDSESSION:
            // Never holds the session back; the program is told once per ending session.
            HandOverShutdown();
            return TRUE;
        case WM_ENDSESSION:
            if (wParam != FALSE)
                HandOverShutdown();
            else
                m_shutdownTold = false; // called off: a later end of the session is told again
            return 0;
        case kConsoleSignal:
            m_handler(SessionEndRequest{SessionEndCause::Signal, static_cast<int>(wParam)});
            ::SetEvent(handedOver);
            return 0;
        default:
            return std::nullopt;
        }
    }

    void HandOverShutdown()
    {
        if (m_shutdownTold)
            return;
        m_shutdownTold = true;
        m_handler(SessionEndRequest{SessionEndCause::SystemShutdown, 0});
    }

    std::function<void(const SessionEndRequest &)> m_handler;
    MessageWindow m_window;
    bool m_ownsSignals = false;
    bool m_catching = false;
    bool m_shutdownTold = false;
};

} // namespace

BOOL WINAPI OnConsoleControl(DWORD event)
{
    // Asked before and still running: the process ends at once, as the default handler would end it.
    if (signalSeen.exchange(true))
        ::TerminateProcess(::GetCurrentProcess(), kControlExitStatus);
    const HWND window = signalWindow.load();
    if (window == nullptr || !::PostMessageW(window, kConsoleSignal, static_cast<WPARAM>(SignalOf(event)), 0))
        return FALSE;
    // Ctrl+C and Ctrl+Break leave the process alone once handled. After the others the system ends the process
    // as soon as this returns: it returns once the program has heard of it.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        ::WaitForSingleObject(handedOver, kCloseWaitMilliseconds);
    return TRUE;
}

} // namespace windows

std::unique_ptr<SessionEndWatch> WatchSessionEnd(std::function<void(const SessionEndRequest &)> handler)
{
    return std::make_unique<windows::WindowsSessionEndWatch>(std::move(handler));
}

} // namespace corvane::platform
