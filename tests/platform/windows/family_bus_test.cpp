// The family's monitor behind its published window, and broadcasts between processes.
#include "platform/family_bus.h"

#include "platform/windows/message_window.h"
#include "platform/windows/message_window_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// The named file mapping in whose first four bytes a monitor publishes its window handle.
constexpr wchar_t kMonitorSection[] = L"CorvaneSystemMonitorSRV3";
// Milliseconds, as WaitForMultipleObjects and the probe's Wait take them.
constexpr DWORD kProbeWait = 30'000;

bool MonitorSectionExists()
{
    // The section is opened only to test whether it exists, and is closed again at once.
    const HANDLE section = ::OpenFileMappingW(FILE_MAP_READ, FALSE, kMonitorSection);
    if (section == nullptr)
        return false;
    ::CloseHandle(section);
    return true;
}

std::wstring Unique(const wchar_t *what)
{
    // The process id and the tick count keep names from colliding between runs and between the
    // loop's rounds.
    return std::wstring(what) + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(::GetTickCount64());
}

// A named event the probe sets once its window is published.
class ReadyEvent
{
public:
    // A manual-reset event, unset at first, named so that the probe can open it by name.
    ReadyEvent() : m_name(Unique(L"CorvaneProbeReady")), m_event(::CreateEventW(nullptr, TRUE, FALSE, m_name.c_str()))
    {}
    ~ReadyEvent() { ::CloseHandle(m_event); }
    const std::wstring &Name() const { return m_name; }
    // Ready, or the probe ended first.
    bool Wait(const test::ProbeProcess &probe) const
    {
        const HANDLE handles[] = {m_event, probe.Handle()};
        // True only when the event, handle index 0, is set first; the probe's end or the time-out
        // gives false.
        return ::WaitForMultipleObjects(2, handles, FALSE, kProbeWait) == WAIT_OBJECT_0;
    }

private:
    std::wstring m_name;
    HANDLE m_event;
};

// A registered name maps to one number at or above 0xC000, the same on every call and the same the
// system itself gives.
TEST(FamilyBusWindows, RegisteredNamesGiveOneNumberEverywhere)
{
    const std::uint32_t number = RegisterMessageName(u"WM_MONITOR_COMMAND by Kestrum");
    EXPECT_GE(number, 0xC000u);
    EXPECT_EQ(RegisterMessageName(u"WM_MONITOR_COMMAND by Kestrum"), number);
    EXPECT_NE(RegisterMessageName(u"TaskbarCreated"), number);
    EXPECT_EQ(::RegisterWindowMessageW(L"WM_MONITOR_COMMAND by Kestrum"), number) << "the system's own number";
}

TEST(FamilyBusWindows, NoMonitorRunningLeavesNoSectionBehind)
{
    ASSERT_FALSE(MonitorSectionExists());
    const auto bus = CreateFamilyBus();
    // 0 ms posts and 200 ms sends; neither may create the section while asking for it.
    for (const auto timeout : {0ms, 200ms}) {
        EXPECT_EQ(bus->SendToMonitor(RegisterMessageName(u"CorvaneTestMessage"), 2, 0, timeout),
                  MonitorDelivery::NotRunning);
        EXPECT_FALSE(MonitorSectionExists());
    }
}

TEST(FamilyBusWindows, TheMonitorInAnotherProcessGetsTheMessage)
{
    const std::uint32_t message = RegisterMessageName(u"CorvaneTestMessage");
    // 0 ms posts and 5000 ms sends, and the probe must write the same line for both.
    for (const auto timeout : {0ms, 5000ms}) {
        SCOPED_TRACE(timeout.count());
        wchar_t folder[MAX_PATH] = {};
        ASSERT_GT(::GetTempPathW(MAX_PATH, folder), 0u);
        const std::wstring file = std::wstring(folder) + Unique(L"corvane-monitor") + L".txt";
        const ReadyEvent ready;
        const test::ProbeProcess probe(L"monitor \"" + file + L"\" " + ready.Name());
        ASSERT_TRUE(probe.Started());
        // Sending only after the event is set ensures the probe's window is already published in
        // the section.
        ASSERT_TRUE(ready.Wait(probe));

        const auto bus = CreateFamilyBus();
        EXPECT_EQ(bus->SendToMonitor(message, 2, -7, timeout), MonitorDelivery::Delivered);
        EXPECT_EQ(probe.Wait(kProbeWait), DWORD{0});
        std::wifstream heard{std::filesystem::path(file)};
        std::wstring line;
        std::getline(heard, line);
        EXPECT_EQ(line, std::to_wstring(message) + L" 2 -7");
        heard.close();
        ::DeleteFileW(file.c_str());
    }
    // The probe's handles were the last on the section, so it ends with the probe.
    EXPECT_FALSE(MonitorSectionExists()) << "the section goes with the monitor";
}

TEST(FamilyBusWindows, AMonitorThatDoesNotAnswerTimesOut)
{
    const ReadyEvent ready;
    const test::ProbeProcess probe(L"silent " + ready.Name());
    ASSERT_TRUE(probe.Started());
    ASSERT_TRUE(ready.Wait(probe));
    const auto bus = CreateFamilyBus();
    EXPECT_EQ(bus->SendToMonitor(RegisterMessageName(u"CorvaneTestMessage"), 2, 0, 200ms), MonitorDelivery::TimedOut);
    // A timed-out send leaves words in LastError, and the next delivered post empties it again.
    EXPECT_NE(bus->LastError(), u"");
    // A post does not wait for the answer.
    EXPECT_EQ(bus->SendToMonitor(RegisterMessageName(u"CorvaneTestMessage"), 2, 0, 0ms), MonitorDelivery::Delivered);
    EXPECT_EQ(bus->LastError(), u"");
}

TEST(FamilyBusWindows, AStaleWindowInTheSectionFailsWithTheSystemsWords)
{
    // A monitor that ended without taking its section along: the handle names no window any more.
    HWND gone = nullptr;
    {
        // The window is destroyed at the end of the scope, leaving a handle that names no window.
        const windows::MessageWindow window([](UINT, WPARAM, LPARAM) { return std::nullopt; });
        gone = window.Handle();
    }
    ASSERT_FALSE(::IsWindow(gone));
    const HANDLE section = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, kMonitorSection);
    ASSERT_NE(section, nullptr);
    void *view = ::MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 4);
    ASSERT_NE(view, nullptr);
    // Written in 32 bits, just as the probe publishes its window.
    const auto published = static_cast<std::int32_t>(reinterpret_cast<LONG_PTR>(gone));
    std::memcpy(view, &published, sizeof(published));
    ::UnmapViewOfFile(view);

    const auto bus = CreateFamilyBus();
    const std::uint32_t message = RegisterMessageName(u"CorvaneTestMessage");
    // A post reports its failure under the PostMessage prefix and a send under SendMessageTimeout,
    // each followed by the system's text.
    EXPECT_EQ(bus->SendToMonitor(message, 2, 0, 0ms), MonitorDelivery::Failed);
    EXPECT_EQ(bus->LastError().rfind(u"PostMessage: ", 0), 0u);
    EXPECT_EQ(bus->SendToMonitor(message, 2, 0, 200ms), MonitorDelivery::Failed);
    EXPECT_EQ(bus->LastError().rfind(u"SendMessageTimeout: ", 0), 0u);
    ::CloseHandle(section);
}

TEST(FamilyBusWindows, ABroadcastOfAnotherProcessReachesTheSubscriberButNotItsOwn)
{
    const auto bus = CreateFamilyBus();
    std::vector<FamilyNotification> heard;
    ASSERT_TRUE(bus->Subscribe([&heard](const FamilyNotification &notification) { heard.push_back(notification); }));

    // Its own goes out first and would arrive first.
    ASSERT_TRUE(bus->Broadcast({u"WM_MONITOR_COMMAND by Kestrum", 2, 0}));
    const test::ProbeProcess probe(L"broadcast \"WM_MONITOR_COMMAND by Kestrum\" 2 -3");
    ASSERT_TRUE(probe.Started());
    EXPECT_EQ(probe.Wait(kProbeWait), DWORD{0});
    // Dispatches this thread's messages until the notification arrives or five seconds pass.
    EXPECT_TRUE(windows::PumpMessagesUntil([&heard] { return !heard.empty(); }, 5s));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].message, u"WM_MONITOR_COMMAND by Kestrum");
    EXPECT_EQ(heard[0].param1, 2);
    EXPECT_EQ(heard[0].param2, -3);

    // The same notification from this process again: passed over, and the window's queue is left empty.
    ASSERT_TRUE(bus->Broadcast({u"WM_MONITOR_COMMAND by Kestrum", 2, -3}));
    // Pumping must run the full 300 ms with nothing more heard.
    EXPECT_FALSE(windows::PumpMessagesUntil([&heard] { return heard.size() > 1; }, 300ms));
}

} // namespace
} // namespace corvane::platform
