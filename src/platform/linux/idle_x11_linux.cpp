#include "platform/linux/idle_x11.h"

// Xlib's macros (None, Bool, Status) clash with Qt, so this file stays free of Qt.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace corvane::platform::linux_backend {

struct X11IdleQuery::State
{
    Display *display = nullptr;
    XScreenSaverInfo *info = nullptr;
    // A display that could not be opened, or lacks the extension, is not asked again.
    bool unusable = false;
};

X11IdleQuery::X11IdleQuery() : m_state(std::make_unique<State>()) {}

X11IdleQuery::~X11IdleQuery()
{
    if (m_state->info)
        XFree(m_state->info);
    if (m_state->display)
        XCloseDisplay(m_state->display);
}

std::optional<std::chrono::milliseconds> X11IdleQuery::SinceLastInput()
{
    State &s = *m_state;
    if (s.unusable)
        return std::nullopt;
    if (!s.display) {
        // XOpenDisplay(nullptr) reads $DISPLAY and fails without one.
        s.display = XOpenDisplay(nullptr);
        int eventBase = 0;
        int errorBase = 0;
        if (!s.display || !XScreenSaverQueryExtension(s.display, &eventBase, &errorBase)) {
            s.unusable = true;
            return std::nullopt;
        }
        s.info = XScreenSaverAllocInfo();
        if (!s.info) {
            s.unusable = true;
            return std::nullopt;
        }
    }
    if (!XScreenSaverQueryInfo(s.display, DefaultRootWindow(s.display), s.info))
        return std::nullopt;
    return std::chrono::milliseconds(s.info->idle);
}

} // namespace corvane::platform::linux_backend
