// The end of the session reaches the event loop: each termination signal, and logind's announcement of a power
// off on the system bus, becomes one request on the thread of the loop.

#include "platform/session_end.h"
#include "support/dbus_mock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

constexpr int WaitMilliseconds = 10000;

struct Received
{
    std::vector<platform::SessionEndRequest> requests;
    bool onLoopThread = true;
};

std::unique_ptr<platform::SessionEndWatch> Watch(Received &received)
{
    return platform::WatchSessionEnd([&received](const platform::SessionEndRequest &request) {
        received.onLoopThread = received.onLoopThread && QThread::currentThread() == qApp->thread();
        received.requests.push_back(request);
    });
}

void ProcessEventsUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(WaitMilliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

TEST(SessionEndTest, EachTerminationSignalBecomesOneRequestOnTheLoopThread)
{
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        Received received;
        const auto watch = Watch(received);
        ASSERT_TRUE(watch->CatchesSignals());
        // Raised on this thread, the handler runs at once; the request must still wait for the loop.
        ASSERT_EQ(::raise(signalNumber), 0);
        EXPECT_TRUE(received.requests.empty());
        ProcessEventsUntil([&] { return !received.requests.empty(); });
        ASSERT_EQ(received.requests.size(), 1u);
        EXPECT_EQ(received.requests.front().cause, platform::SessionEndCause::Signal);
        EXPECT_EQ(received.requests.front().signalNumber, signalNumber);
        EXPECT_TRUE(received.onLoopThread);
    }
}

TEST(SessionEndTest, OnlyOneWatchCatchesTheSignalsAndTheNextOneMayOnceItIsGone)
{
    Received first;
    auto watch = Watch(first);
    Received second;
    EXPECT_FALSE(Watch(second)->CatchesSignals());
    watch.reset();
    const auto again = Watch(second);
    EXPECT_TRUE(again->CatchesSignals());
}

TEST(SessionEndTest, LogindAnnouncingAPowerOffIsARequestAndACalledOffOneIsNot)
{
    // The default system connection stays on the first bus it reaches, so this is the process's only system bus.
    PrivateBus bus(PrivateBus::Role::System);
    ASSERT_TRUE(bus.IsRunning());
    DBusMock *logind = bus.StartTemplate(u"logind"_s);
    ASSERT_NE(logind, nullptr);

    Received received;
    const auto watch = Watch(received);
    const auto announce = [&](bool starting) {
        logind->Call(u"org.freedesktop.DBus.Mock"_s, u"EmitSignal"_s,
                     {u"org.freedesktop.login1.Manager"_s, u"PrepareForShutdown"_s, u"b"_s, QVariantList{starting}});
    };
    announce(false);
    announce(true);
    ProcessEventsUntil([&] { return !received.requests.empty(); });
    ASSERT_EQ(received.requests.size(), 1u);
    EXPECT_EQ(received.requests.front().cause, platform::SessionEndCause::SystemShutdown);
    EXPECT_TRUE(received.onLoopThread);
}

} // namespace
} // namespace corvane::test
