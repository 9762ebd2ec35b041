// The end of the session reaches the event loop: each termination signal, and logind's announcement of a power
// off on the system bus, becomes one request on the thread of the loop.

#include "platform/session_end.h"
#include "helpers/dbus_mock.h"
#include "helpers/event_wait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

// Generous: the watch answers at once, but a loaded machine may be slow.
constexpr std::chrono::milliseconds SessionEndWait{10000};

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

// Every watch subscribes on the process's default system connection, which stays on the first bus it reaches:
// one private system bus with logind serves all tests of the suite.
class SessionEndTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_bus = new PrivateBus(PrivateBus::Role::System);
        if (s_bus->IsRunning())
            s_logind = s_bus->StartTemplate(u"logind"_s);
    }
    static void TearDownTestSuite()
    {
        s_logind = nullptr;
        delete s_bus;
        s_bus = nullptr;
    }

    static PrivateBus *s_bus;
    static DBusMock *s_logind;
};

PrivateBus *SessionEndTest::s_bus = nullptr;
DBusMock *SessionEndTest::s_logind = nullptr;

TEST_F(SessionEndTest, EachTerminationSignalBecomesOneRequestOnTheLoopThread)
{
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        Received received;
        const auto watch = Watch(received);
        ASSERT_TRUE(watch->CatchesSignals());
        // Raised on this thread, the handler runs at once; the request must still wait for the loop.
        ASSERT_EQ(::raise(signalNumber), 0);
        EXPECT_TRUE(received.requests.empty());
        ProcessEventsUntil([&] { return !received.requests.empty(); }, SessionEndWait);
        ASSERT_EQ(received.requests.size(), 1u);
        EXPECT_EQ(received.requests.front().cause, platform::SessionEndCause::Signal);
        EXPECT_EQ(received.requests.front().signalNumber, signalNumber);
        EXPECT_TRUE(received.onLoopThread);
    }
}

TEST_F(SessionEndTest, OnlyOneWatchCatchesTheSignalsAndTheNextOneMayOnceItIsGone)
{
    Received first;
    auto watch = Watch(first);
    Received second;
    EXPECT_FALSE(Watch(second)->CatchesSignals());
    watch.reset();
    const auto again = Watch(second);
    EXPECT_TRUE(again->CatchesSignals());
}

TEST_F(SessionEndTest, LogindAnnouncingAPowerOffIsARequestAndACalledOffOneIsNot)
{
    ASSERT_NE(s_logind, nullptr);
    DBusMock *logind = s_logind;

    Received received;
    const auto watch = Watch(received);
    const auto announce = [&](bool starting) {
        logind->Call(u"org.freedesktop.DBus.Mock"_s, u"EmitSignal"_s,
                     {u"org.freedesktop.login1.Manager"_s, u"PrepareForShutdown"_s, u"b"_s, QVariantList{starting}});
    };
    announce(false);
    announce(true);
    ProcessEventsUntil([&] { return !received.requests.empty(); }, SessionEndWait);
    ASSERT_EQ(received.requests.size(), 1u);
    EXPECT_EQ(received.requests.front().cause, platform::SessionEndCause::SystemShutdown);
    EXPECT_TRUE(received.onLoopThread);
}

} // namespace
} // namespace corvane::test
