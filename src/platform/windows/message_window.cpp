#include "platform/windows/message_window.h"

#include <mutex>

namespace corvane::platform::windows {

namespace {

constexpr wchar_t kClassName[] = L"CorvaneMessageWindow";

// The class is registered once per process; its procedure finds the window's object in GWLP_USERDATA.
ATOM RegisterWindowClass(WNDPROC procedure)
{
    static std::once_flag once;
    static ATOM atom = 0;
    static DWORD error = 0;
    std::call_once(once, [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        atom = ::RegisterClassExW(&windowClass);
        error = atom == 0 ? ::GetLastError() : 0;
    });
    if (atom == 0)
        ::SetLastError(error);
    return atom;
}

} // namespace

MessageWindow::MessageWindow(Handler handler) : m_handler(std::move(handler))
{
    if (RegisterWindowClass(&MessageWindow::Procedure) == 0) {
        m_error = ::GetLastError();
        return;
    }
    // WS_POPUP without WS_VISIBLE: never shown; WS_EX_TOOLWINDOW keeps it off the task bar should anyone show it.
    m_window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 ::GetModuleHandleW(nullptr), this);
    if (m_window == nullptr)
        m_error = ::GetLastError();
}

MessageWindow::~MessageWindow()
{
    if (m_window == nullptr)
        return;
    // Messages still sent while the window goes away find no object any more.
    ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    ::DestroyWindow(m_window);
}

LRESULT CALLBACK MessageWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *self = reinterpret_cast<MessageWindow *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages of the creation itself arrive before CreateWindowExW has returned the handle.
    if (self != nullptr && self->m_window != nullptr && self->m_handler) {
        if (const std::optional<LRESULT> answer = self->m_handler(message, wParam, lParam))
            return *answer;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool PumpMessagesUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
            if (done())
                return true;
        }
        if (done())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return done();
        // Wakes for anything new in the queue, sent messages included.
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

} // namespace corvane::platform::windows
