// What every backend's clock, processor times, process list, single-instance token and environment do.
#include "platform/clock.h"
#include "platform/cpu_times.h"
#include "platform/environment.h"
#include "platform/processes.h"
#include "platform/single_instance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// Far beyond any identifier a system hands out, and not negative.
constexpr std::int64_t UnusedPid = 0x7FFF'FFF0;

TEST(ClockBehaviour, AgreesWithTheCLibrarysTime)
{
    // time() is an independent reading of the same clock, in whole seconds; it may come from a coarse clock that
    // lags the precise one by a few milliseconds, hence the second of margin on top of the truncation.
    const auto before = std::chrono::system_clock::from_time_t(std::time(nullptr));
    // Read between two time() calls, so Now must fall between them.
    const Clock::TimePoint now = SystemClock().Now();
    const auto after = std::chrono::system_clock::from_time_t(std::time(nullptr)) + 2s;
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(ClockBehaviour, TimeSinceBootIsPositiveAndFollowsTheTimeThatPasses)
{
    // SinceBoot is read twice around a known sleep to check both its sign and its pace.
    const std::chrono::milliseconds first = SystemClock().SinceBoot();
    std::this_thread::sleep_for(120ms);
    const std::chrono::milliseconds second = SystemClock().SinceBoot();
    EXPECT_GT(first.count(), 0);
    // Timer granularity (about 16 ms on Windows) may shorten what one reading sees.
    EXPECT_GE(second - first, 100ms);
    // The upper bound lies far above the 120 ms slept, so only a grossly wrong reading fails it.
    EXPECT_LT(second - first, 60s);
}

TEST(CpuTimesBehaviour, TotalsOnlyGrowAndWorkShowsAsBusyTime)
{
    const auto source = CreateCpuTimesSource();
    const std::optional<SystemTimes> first = source->GetSystemTimes();
    ASSERT_TRUE(first.has_value());
    // The message states the rule checked: on these counters the kernel time holds the idle time
    // within it.
    EXPECT_GE(first->kernel, first->idle) << "kernel time includes the idle time";

    // Keep one processor busy long enough for the coarsest counter (10 ms ticks) to see it.
    const auto until = std::chrono::steady_clock::now() + 150ms;
    // volatile keeps the loop from being optimised away, so the processor really works for the 150
    // ms.
    volatile std::uint64_t spin = 0;
    while (std::chrono::steady_clock::now() < until)
        spin = spin + 1;

    const std::optional<SystemTimes> second = source->GetSystemTimes();
    ASSERT_TRUE(second.has_value());
    EXPECT_GE(second->idle, first->idle);
    EXPECT_GE(second->kernel, first->kernel);
    EXPECT_GE(second->user, first->user);
    // Busy time is kernel minus idle plus user; for example kernel 1000 ms, idle 800 ms and user
    // 300 ms give 500 ms busy. The growth between the two readings must reach 50 ms of the 150 ms
    // spun, leaving room for coarse counters.
    const CpuTime busy = (second->kernel - second->idle + second->user) - (first->kernel - first->idle + first->user);
    EXPECT_GE(busy, 50ms);
}

TEST(ProcessListerBehaviour, ListsThisProgramUnderItsFileName)
{
    const auto lister = CreateProcessLister();
    const std::optional<std::vector<ProcessEntry>> processes = lister->ListProcesses();
    ASSERT_TRUE(processes.has_value());
    const std::int64_t self = SystemEnvironment().CurrentProcessId();
    const auto entry =
        std::find_if(processes->begin(), processes->end(), [&](const ProcessEntry &e) { return e.pid == self; });
    ASSERT_NE(entry, processes->end());
    // The entry's name is compared as a path with the file name of this program's executable.
    EXPECT_EQ(std::filesystem::path(entry->name), SystemEnvironment().ExecutablePath().filename());
    // No listed process has an identifier below 1.
    EXPECT_TRUE(std::none_of(processes->begin(), processes->end(), [](const ProcessEntry &e) { return e.pid < 1; }));
}

TEST(ProcessListerBehaviour, KnowsWhichIdentifiersAreRunning)
{
    const auto lister = CreateProcessLister();
    EXPECT_TRUE(lister->ProcessExists(SystemEnvironment().CurrentProcessId()));
    // 0, -1, an unused large value and 2^40 (beyond 32 bits) must each be reported as not running.
    for (const std::int64_t pid : {std::int64_t{0}, std::int64_t{-1}, UnusedPid, std::int64_t{1} << 40})
        EXPECT_FALSE(lister->ProcessExists(pid)) << pid;
}

TEST(EnvironmentBehaviour, KnowsThisProgramAndItsAccount)
{
    Environment &environment = SystemEnvironment();
    const std::filesystem::path executable = environment.ExecutablePath();
    EXPECT_TRUE(executable.is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(executable));

    const std::u16string user = environment.CurrentUserName();
    ASSERT_FALSE(user.empty());
    // This process's user has an account id; a made-up name and the empty name have none.
    EXPECT_TRUE(environment.AccountId(user).has_value());
    EXPECT_FALSE(environment.AccountId(u"no such account 7f3a").has_value());
    EXPECT_FALSE(environment.AccountId(u"").has_value());

    for (const std::filesystem::path &folder :
         {environment.HomeFolder(), environment.DocumentsFolder(), environment.ApplicationDataFolder()})
        EXPECT_TRUE(folder.is_absolute()) << folder;
}

TEST(EnvironmentBehaviour, ProcessRequestsTellOwnFromUnknown)
{
    Environment &environment = SystemEnvironment();
    // This process opens with Granted access and has not ended.
    EXPECT_EQ(environment.OpenProcess(environment.CurrentProcessId()).access, ProcessAccess::Granted);
    EXPECT_FALSE(environment.ProcessHasEnded(environment.CurrentProcessId()));
    // For 0, a negative and an unused identifier, OpenProcess reports NotFound, ProcessHasEnded
    // answers false rather than true, and TerminateProcess fails.
    for (const std::int64_t pid : {std::int64_t{0}, std::int64_t{-7}, UnusedPid}) {
        EXPECT_EQ(environment.OpenProcess(pid).access, ProcessAccess::NotFound) << pid;
        EXPECT_FALSE(environment.ProcessHasEnded(pid)) << pid;
        EXPECT_FALSE(environment.TerminateProcess(pid, 1).ok) << pid;
    }
}

TEST(EnvironmentBehaviour, TheLanguageFolderLiesBesideTheProgram)
{
    // An empty executable path gives an empty language folder.
    EXPECT_EQ(LanguageFolderFor({}), std::filesystem::path());
    const std::filesystem::path executable = SystemEnvironment().ExecutablePath();
    // ProgramLanguageFolder must be the folder derived from this program's own path.
    EXPECT_EQ(ProgramLanguageFolder(), LanguageFolderFor(executable));
}

class InstanceTokenBehaviour : public ::testing::Test
{
protected:
    // Unique per run, so tests running side by side never share a token.
    const std::u16string m_name = u"CorvaneBehaviourToken" + [] {
        // The digits are ASCII, so copying each char into a char16_t gives the same text.
        const std::string pid = std::to_string(SystemEnvironment().CurrentProcessId());
        return std::u16string(pid.begin(), pid.end());
    }();
};

TEST_F(InstanceTokenBehaviour, OnlyOneHolderAtATimeAndReleasedWithTheObject)
{
    InstanceTokenResult first = AcquireInstanceToken(m_name);
    // ASSERT stops here, so the checks below never run against a failed first request.
    ASSERT_EQ(first.status, InstanceTokenStatus::Acquired);
    ASSERT_NE(first.token, nullptr);

    const InstanceTokenResult second = AcquireInstanceToken(m_name);
    EXPECT_EQ(second.status, InstanceTokenStatus::HeldElsewhere);
    // A request that finds the token held gets no token object.
    EXPECT_EQ(second.token, nullptr);
    // A different name is a different token and is free.
    EXPECT_EQ(AcquireInstanceToken(m_name + u"Other").status, InstanceTokenStatus::Acquired);

    // Resetting the token lets it go; the next request for the same name then succeeds.
    first.token.reset();
    EXPECT_EQ(AcquireInstanceToken(m_name).status, InstanceTokenStatus::Acquired);
}

TEST_F(InstanceTokenBehaviour, AWaitingRequestGetsTheTokenOnceItIsLetGo)
{
    InstanceTokenResult holder = AcquireInstanceToken(m_name);
    ASSERT_EQ(holder.status, InstanceTokenStatus::Acquired);
    // A request waiting 100 ms while the token is held gives up with HeldElsewhere.
    EXPECT_EQ(AcquireInstanceToken(m_name, 100ms).status, InstanceTokenStatus::HeldElsewhere);

    // The thread lets the token go after 200 ms while the main thread waits up to 20 s for it.
    std::thread release([&holder] {
        std::this_thread::sleep_for(200ms);
        holder.token.reset();
    });
    const InstanceTokenResult waiting = AcquireInstanceToken(m_name, 20s);
    // Joined before the check, so the thread has finished with holder before the test goes on.
    release.join();
    EXPECT_EQ(waiting.status, InstanceTokenStatus::Acquired);
}

} // namespace
} // namespace corvane::platform
