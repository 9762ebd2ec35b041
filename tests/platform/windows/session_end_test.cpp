// The end of the session as a hidden window hears it, and console control events handed over on the watch's
// thread.
#include "platform/windows/session_end_windows.h"

#include "platform/windows/message_window.h"
#include "platform/windows/message_window_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 5s;

struct Heard
{
    std::vector<SessionEndRequest> requests;
    std::vector<DWORD> threads;
};

std::unique_ptr<SessionEndWatch> Watch(Heard &heard)
{
    return WatchSessionEnd([&heard](const SessionEndRequest &request) {
        heard.requests.push_back(request);
        heard.threads.push_back(::GetCurrentThreadId());
    });
}

TEST(SessionEndWindows, TheEndOfTheSessionIsToldOnceAndNeverHeldBack)
{
    Heard heard;
    const auto watch = Watch(heard);
    const HWND window = test::OnlyMessageWindow();
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    ASSERT_EQ(heard.requests.size(), 1u);
    EXPECT_EQ(heard.requests[0].cause, SessionEndCause::SystemShutdown);
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
    ::SendMessageW(window, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(heard.requests.size(), 1u) << "one ending session is told once";

    // Called off: the next ending is told again, and an ending that starts with WM_ENDSESSION as well.
    ::SendMessageW(window, WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(heard.requests.size(), 1u);
    ::SendMessageW(window, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(heard.requests.size(), 2u);
}

TEST(SessionEndWindows, ConsoleEventsArriveAsSignalsOnTheWatchsThread)
{
    struct Case
    {
        DWORD event;
        int signal;
    };
    // Close, log-off and shutdown: the handler returns only once the program has heard of it.
    const Case cases[] = {{CTRL_C_EVENT, SIGINT},
                          {CTRL_BREAK_EVENT, SIGBREAK},
                          {CTRL_CLOSE_EVENT, SIGTERM},
                          {CTRL_LOGOFF_EVENT, SIGTERM},
                          {CTRL_SHUTDOWN_EVENT, SIGTERM}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        Heard heard;
        const auto watch = Watch(heard);
        ASSERT_TRUE(watch->CatchesSignals());
        BOOL handled = FALSE;
        std::thread system([&handled, &c] { handled = windows::OnConsoleControl(c.event); });
        EXPECT_TRUE(windows::PumpMessagesUntil([&heard] { return !heard.requests.empty(); }, kWait));
        system.join();
        EXPECT_TRUE(handled);
        ASSERT_EQ(heard.requests.size(), 1u);
        EXPECT_EQ(heard.requests[0].cause, SessionEndCause::Signal);
        EXPECT_EQ(heard.requests[0].signalNumber, c.signal);
        EXPECT_EQ(heard.threads[0], ::GetCurrentThreadId());
    }
}

TEST(SessionEndWindows, OnlyOneWatchCatchesSignalsAndNoneLeftLetsTheSystemDecide)
{
    Heard first;
    Heard second;
    {
        const auto watch = Watch(first);
        const auto other = Watch(second);
        EXPECT_TRUE(watch->CatchesSignals());
        EXPECT_FALSE(other->CatchesSignals());
    }
    // Without a watch the next handler, in the end the system's own, decides what the event does.
    EXPECT_FALSE(windows::OnConsoleControl(CTRL_C_EVENT));
    const auto again = Watch(first);
    EXPECT_TRUE(again->CatchesSignals()) << "a later watch catches them again";
}

TEST(SessionEndWindows, TheSecondConsoleEventEndsTheProcessAtOnce)
{
    const test::ProbeProcess probe(L"console-twice");
    ASSERT_TRUE(probe.Started());
    EXPECT_EQ(probe.Wait(30'000), DWORD{0xC000013A});
}

} // namespace
} // namespace corvane::platform
