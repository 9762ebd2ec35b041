#include "helpers/event_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace corvane::test {

namespace {

// How long one round of the event loop may wait for an event.
constexpr int EventRoundMilliseconds = 50;

} // namespace

bool ProcessEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, EventRoundMilliseconds);
    return done();
}

} // namespace corvane::test
