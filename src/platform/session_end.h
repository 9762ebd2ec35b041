#pragma once

#include <functional>
#include <memory>

namespace corvane::platform {

/// Why the program is asked to end.
enum class SessionEndCause
{
    Signal,         // the session, the service manager or the user sent a termination signal
    SystemShutdown, // the system is about to power off or restart
};

/// One request to end, with the signal's number when a signal brought it.
struct SessionEndRequest
{
    SessionEndCause cause = SessionEndCause::Signal;
    int signalNumber = 0;
};

/// Listens for the end of the session or of the system while it exists. Requests are handed over on the thread
/// whose event loop created the watch, never inside a signal handler. Only one watch may exist at a time.
class SessionEndWatch
{
public:
    SessionEndWatch() = default;
    SessionEndWatch(const SessionEndWatch &) = delete;
    SessionEndWatch &operator=(const SessionEndWatch &) = delete;
    virtual ~SessionEndWatch() = default;

    /// Whether the termination signals are caught (false when another watch exists or the system refused).
    virtual bool CatchesSignals() const = 0;
};

/// Starts listening: the termination signals (SIGTERM, SIGHUP, SIGINT) and the system's announcement of a power
/// off or restart. Once a signal has been handed over, the next one of any of them ends the process at once, so a
/// program that is slow to end never holds the session back.
std::unique_ptr<SessionEndWatch> WatchSessionEnd(std::function<void(const SessionEndRequest &)> handler);

} // namespace corvane::platform
