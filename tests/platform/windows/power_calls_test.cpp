// The power service asks the system through a seam: these tests see the calls and their flags, never the effect.
#include "platform/windows/power_windows.h"

#include "platform/windows/message_window_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

namespace corvane::platform {
namespace {

// Records every call; answers with the errors the test sets.
class RecordingCalls final : public windows::PowerCalls
{
public:
    // Each field is the answer one group of calls returns. privilege goes to
    // EnableShutdownPrivilege; operation is shared by EndSession, SetSystemPowerState and
    // LockWorkStation; allowed goes to IsPowerStateAllowed; previousState goes to
    // SetExecutionState, where a nonzero value counts as success.
    struct Answers
    {
        std::uint32_t privilege = 0;
        std::uint32_t operation = 0;
        bool allowed = true;
        std::uint32_t previousState = windows::kStateContinuous;
    };

    // The log is held by reference and is written to for as long as the service or any hold keeps
    // this object alive, so each test declares the log before the service.
    RecordingCalls(std::vector<std::string> &log, Answers answers) : m_log(log), m_answers(answers) {}

    std::uint32_t EnableShutdownPrivilege() override
    {
        m_log.push_back("privilege");
        return m_answers.privilege;
    }
    std::uint32_t EndSession(std::uint32_t flags) override
    {
        // Flags are logged in decimal with the standard ExitWindowsEx bits: forced power off is 8
        // | 4, so the expected line reads "ExitWindowsEx 12".
        m_log.push_back("ExitWindowsEx " + std::to_string(flags));
        return m_answers.operation;
    }
    std::uint32_t SetSystemPowerState(bool suspend, bool force) override
    {
        m_log.push_back(std::string("SetSystemPowerState ") + (suspend ? "suspend" : "hibernate") +
                        (force ? " force" : ""));
        return m_answers.operation;
    }
    std::uint32_t LockWorkStation() override
    {
        m_log.push_back("LockWorkStation");
        return m_answers.operation;
    }
    bool IsPowerStateAllowed(bool suspend) override
    {
        m_log.push_back(suspend ? "IsPwrSuspendAllowed" : "IsPwrHibernateAllowed");
        return m_answers.allowed;
    }
    std::uint32_t SetExecutionState(std::uint32_t flags) override
    {
        char text[16];
        // Eight hex digits, so ES_CONTINUOUS | ES_SYSTEM_REQUIRED logs as "80000001"; 16 chars
        // hold those digits and the NUL.
        std::snprintf(text, sizeof(text), "%08x", static_cast<unsigned>(flags));
        m_log.push_back(std::string("SetThreadExecutionState ") + text);
        return m_answers.previousState;
    }

private:
    std::vector<std::string> &m_log;
    Answers m_answers;
};

struct OperationCase
{
    const char *name;
    std::function<PowerCallResult(PowerService &)> run;
    std::vector<std::string> calls;
};

// The table is shared by three tests. calls is the exact log each operation must leave when every
// call succeeds. Lock alone skips the privilege step, and the privilege-failure test relies on
// that to leave it out.
const std::vector<OperationCase> &Operations()
{
    static const std::vector<OperationCase> cases = {
        {"power off", [](PowerService &s) { return s.PowerOff(false); }, {"privilege", "ExitWindowsEx 8"}},
        {"power off forced", [](PowerService &s) { return s.PowerOff(true); }, {"privilege", "ExitWindowsEx 12"}},
        {"reboot", [](PowerService &s) { return s.Reboot(false); }, {"privilege", "ExitWindowsEx 2"}},
        {"reboot forced", [](PowerService &s) { return s.Reboot(true); }, {"privilege", "ExitWindowsEx 6"}},
        {"log off", [](PowerService &s) { return s.LogOff(false); }, {"privilege", "ExitWindowsEx 0"}},
        {"log off forced", [](PowerService &s) { return s.LogOff(true); }, {"privilege", "ExitWindowsEx 4"}},
        {"suspend", [](PowerService &s) { return s.Suspend(false); }, {"privilege", "SetSystemPowerState suspend"}},
        {"suspend forced",
         [](PowerService &s) { return s.Suspend(true); },
         {"privilege", "SetSystemPowerState suspend force"}},
        {"hibernate",
         [](PowerService &s) { return s.Hibernate(false); },
         {"privilege", "SetSystemPowerState hibernate"}},
        {"hibernate forced",
         [](PowerService &s) { return s.Hibernate(true); },
         {"privilege", "SetSystemPowerState hibernate force"}},
        {"lock", [](PowerService &s) { return s.LockSession(); }, {"LockWorkStation"}},
    };
    return cases;
}

// Default Answers make every call succeed, so each operation must report ok, give an empty error
// and leave exactly its expected calls.
TEST(PowerServiceWindows, EachOperationMakesItsCallsWithItsFlags)
{
    for (const OperationCase &c : Operations()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        const auto service =
            windows::CreatePowerService(std::make_unique<RecordingCalls>(log, RecordingCalls::Answers{}));
        const PowerCallResult result = c.run(*service);
        EXPECT_TRUE(result.ok);
        EXPECT_TRUE(result.error.empty());
        EXPECT_EQ(log, c.calls);
    }
}

// The privilege step fails with ERROR_ACCESS_DENIED. A log holding only "privilege" proves the
// operation itself is never called, and the result must still carry an error.
TEST(PowerServiceWindows, WithoutThePrivilegeNothingIsAttempted)
{
    for (const OperationCase &c : Operations()) {
        if (c.calls.front() != "privilege")
            continue;
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        const auto service = windows::CreatePowerService(
            std::make_unique<RecordingCalls>(log, RecordingCalls::Answers{ERROR_ACCESS_DENIED, 0, true}));
        const PowerCallResult result = c.run(*service);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(log, std::vector<std::string>{"privilege"});
    }
}

// The privilege succeeds but the operation returns ERROR_NOT_SUPPORTED: the full call sequence is
// still made, and the failure surfaces as a non-empty error.
TEST(PowerServiceWindows, ARefusedOperationComesBackWithTheSystemsWords)
{
    for (const OperationCase &c : Operations()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        const auto service = windows::CreatePowerService(
            std::make_unique<RecordingCalls>(log, RecordingCalls::Answers{0, ERROR_NOT_SUPPORTED, true}));
        const PowerCallResult result = c.run(*service);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(log, c.calls);
    }
}

// Three questions must leave three log entries in order, so the service keeps no cached answer
// between calls; both true and false answers pass through unchanged.
TEST(PowerServiceWindows, TheQuestionsAskPowrprofAfreshEachTime)
{
    for (const bool allowed : {true, false}) {
        std::vector<std::string> log;
        const auto service =
            windows::CreatePowerService(std::make_unique<RecordingCalls>(log, RecordingCalls::Answers{0, 0, allowed}));
        EXPECT_EQ(service->CanSuspend(), allowed);
        EXPECT_EQ(service->CanHibernate(), allowed);
        EXPECT_EQ(service->CanSuspend(), allowed);
        EXPECT_EQ(log,
                  (std::vector<std::string>{"IsPwrSuspendAllowed", "IsPwrHibernateAllowed", "IsPwrSuspendAllowed"}));
    }
}

// The real seam is called here, but only to enable the privilege. PrivilegeCheck with
// PRIVILEGE_SET_ALL_NECESSARY then confirms the privilege is enabled on the process token.
TEST(PowerServiceWindows, TheRealPrivilegeStepEnablesTheShutdownPrivilegeOnTheToken)
{
    // Only the privilege step reaches the system: no operation is performed.
    ASSERT_EQ(windows::CreateSystemPowerCalls()->EnableShutdownPrivilege(), 0u);

    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    LUID shutdown{};
    ASSERT_TRUE(::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &shutdown));
    PRIVILEGE_SET wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Control = PRIVILEGE_SET_ALL_NECESSARY;
    wanted.Privilege[0].Luid = shutdown;
    BOOL enabled = FALSE;
    ASSERT_TRUE(::PrivilegeCheck(token, &wanted, &enabled));
    ::CloseHandle(token);
    EXPECT_TRUE(enabled);
}

// Holds share one count. Only the first hold sets the state, and only the release of the last hold
// clears it with ES_CONTINUOUS alone (80000000). That release comes after the service is gone, so
// the recorder must outlive the service.
TEST(PowerServiceWindows, TheSystemStaysAwakeWhileAnyHoldLives)
{
    std::vector<std::string> log;
    auto service = windows::CreatePowerService(std::make_unique<RecordingCalls>(log, RecordingCalls::Answers{}));
    auto first = service->KeepAwake(u"Corvane Shutdown", u"A list waits");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"SetThreadExecutionState 80000001"});
    auto second = service->KeepAwake(u"Corvane Shutdown", u"Another list waits");
    ASSERT_NE(second, nullptr);
    first.reset();
    EXPECT_EQ(log.size(), 1u) << "the second hold still keeps the system awake";
    // A hold may outlive its service.
    service.reset();
    second.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"SetThreadExecutionState 80000001", "SetThreadExecutionState 80000000"}));
}

// A previous state of 0 means the system refused. KeepAwake then returns no hold, and no clearing
// call follows.
TEST(PowerServiceWindows, NoHoldWhenTheSystemRefusesTheState)
{
    std::vector<std::string> log;
    const auto service =
        windows::CreatePowerService(std::make_unique<RecordingCalls>(log, RecordingCalls::Answers{0, 0, true, 0}));
    EXPECT_EQ(service->KeepAwake(u"Corvane Shutdown", u"A list waits"), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"SetThreadExecutionState 80000001"}) << "nothing to give back";
}

// A suspend arms one report and the first resume event after it uses that report. The user-wake
// pair of events is told once, two suspend cycles are told twice, and power events other than
// these are never told.
TEST(PowerServiceWindows, EachWakeUpIsToldOnce)
{
    struct Case
    {
        const char *name;
        std::vector<WPARAM> events;
        int told;
    };
    const Case cases[] = {
        {"woken by the user", {PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND}, 1},
        {"woken by a timer", {PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC}, 1},
        {"only the older event", {PBT_APMSUSPEND, PBT_APMRESUMESUSPEND}, 1},
        {"two wake-ups",
         {PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND, PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC,
          PBT_APMRESUMESUSPEND},
         2},
        {"other power events", {PBT_APMPOWERSTATUSCHANGE, PBT_POWERSETTINGCHANGE}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        const auto service =
            windows::CreatePowerService(std::make_unique<RecordingCalls>(log, RecordingCalls::Answers{}));
        int told = 0;
        service->OnResume([&told] { ++told; });
        const HWND window = test::OnlyMessageWindow();
        ASSERT_NE(window, nullptr);
        for (const WPARAM event : c.events)
            EXPECT_EQ(::SendMessageW(window, WM_POWERBROADCAST, event, 0), TRUE);
        EXPECT_EQ(told, c.told);

        // An empty function stops the reports.
        service->OnResume({});
        ::SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
        EXPECT_EQ(told, c.told);
        // Resume handling goes through the window only, so none of the recorded calls may appear.
        EXPECT_TRUE(log.empty()) << "waiting for a wake-up asks the system nothing";
    }
}

} // namespace
} // namespace corvane::platform
