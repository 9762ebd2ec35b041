/*
 * Tests TCPUUsageThread, its /proc/stat parser and the global CPU watch. A scripted CpuTimesSource
 * feeds lines in /proc/stat form, so Sample can be driven by hand and the published percentage
 * checked against worked sums, rounding, failed reads and thrown errors. Thread tests use short
 * intervals, WaitFor and Readings to check when the sampler reads for ReadAt, ReadNow and
 * RequestStop. The watch test counts this process's threads and log lines, and a last test reads
 * the real /proc/stat while a spinning thread keeps one processor busy.
 */
#include "monitors/cpu_usage.h"

#include "diagnostics/logwriter.h"
#include "platform/textfile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace corvane {
namespace {

// Lines in the form of /proc/stat's aggregate line, counted here in milliseconds to express fractions.
constexpr std::int64_t TicksPerSecond = 1000;

// One call of the sampler's error callback, kept so tests can check the function name, message and
// error code.
struct ErrorLine
{
    QString function;
    QString message;
    std::uint32_t lastError = 0;
};

/// Hands out prepared readings; an empty text stands for a failed read, "throw" for an exception.
/// Once they are used up it holds the caller until released, then throws.
class ScriptedTimes final : public platform::CpuTimesSource
{
public:
    explicit ScriptedTimes(std::vector<std::string> lines) : m_lines(lines.begin(), lines.end()) {}

    void Release()
    {
        {
            // The flag is set under the lock so a reader testing it in its wait predicate cannot
            // miss the change; the notify follows outside the lock.
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_releasedChanged.notify_all();
    }

    // Once the lines run out, a read waits here until Release and then throws, so a thread that
    // reads more than the script holds stalls rather than getting further readings.
    std::optional<platform::SystemTimes> GetSystemTimes() override
    {
        std::unique_lock lock(m_mutex);
        if (m_lines.empty()) {
            m_releasedChanged.wait(lock, [this] { return m_released; });
            throw std::runtime_error("no more readings");
        }
        const std::string line = m_lines.front();
        m_lines.pop_front();
        if (line == "throw")
            throw std::runtime_error("reading failed");
        if (line.empty()) {
            // The failed-read test expects this ENOENT to arrive as the logged error code.
            errno = ENOENT;
            return std::nullopt;
        }
        return platform::ParseProcStat(line, TicksPerSecond);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_releasedChanged;
    bool m_released = false;
    std::deque<std::string> m_lines;
};

struct Sampler
{
    // The thread takes ownership of the scripted source; the callback can run on the sampler's
    // thread, so it appends under the mutex.
    explicit Sampler(std::vector<std::string> lines)
        : thread(std::make_unique<ScriptedTimes>(std::move(lines)), usage, TCPUUsageThread::DefaultSampleInterval,
                 [this](const QString &function, const QString &message, std::uint32_t lastError) {
                     const std::lock_guard lock(mutex);
                     errors.push_back({function, message, lastError});
                 })
    {}

    std::vector<ErrorLine> Errors()
    {
        const std::lock_guard lock(mutex);
        return errors;
    }

    std::atomic<std::int32_t> usage{0};
    std::mutex mutex;
    std::vector<ErrorLine> errors;
    // Declared last, so usage, mutex and errors exist before the thread is built with references
    // to them, and are destroyed only after it.
    TCPUUsageThread thread;
};

// A baseline of all zeros, so the counts of the following line make up the whole interval.
constexpr const char *Zero = "cpu  0 0 0 0 0 0 0 0 0 0";

// The threads of this process.
qsizetype ThreadCount()
{
    return QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

bool WaitFor(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    // Checked once more so that a condition turning true right at the deadline still counts.
    return condition();
}

struct UsageCase
{
    const char *name;
    std::string previous;
    std::string current;
    std::int32_t published;
};

class UsageArithmetic : public testing::TestWithParam<UsageCase>
{};

// Columns: user nice system idle iowait irq softirq steal guest guest_nice.
INSTANTIATE_TEST_SUITE_P(
    Samples, UsageArithmetic,
    testing::Values(
        UsageCase{"IdleEightTenths", Zero, "cpu  100 0 100 800 0 0 0 0 0 0", 20},
        UsageCase{"HalfRoundsDownToEven", Zero, "cpu  125 0 0 875 0 0 0 0 0 0", 12},
        UsageCase{"HalfRoundsUpToEven", Zero, "cpu  375 0 0 625 0 0 0 0 0 0", 38},
        UsageCase{"SecondSampleUsesDelta", "cpu  5000 0 5000 90000 0 0 0 0 0 0", "cpu  5500 0 5000 90500 0 0 0 0 0 0",
                  50},
        UsageCase{"IoWaitCountsAsIdle", Zero, "cpu  200 0 0 500 300 0 0 0 0 0", 20},
        UsageCase{"NiceIrqAndSoftIrqCountAsBusy", Zero, "cpu  0 100 0 600 0 200 100 0 0 0", 40},
        UsageCase{"StealCountsAsBusy", Zero, "cpu  0 0 0 800 0 0 0 200 0 0", 20},
        UsageCase{"GuestIsPartOfUserAlready", Zero, "cpu  200 0 0 800 0 0 0 0 150 50", 20},
        UsageCase{"OldKernelWithFourColumns", Zero, "cpu  300 0 0 700", 30},
        UsageCase{"IdleBeyondTotalGivesZero", "cpu  30 0 0 0 0 0 0 0 0 0", "cpu  0 0 0 1030 0 0 0 0 0 0", 0},
        UsageCase{"IdleGoingBackGivesHundred", "cpu  0 0 0 40 0 0 0 0 0 0", "cpu  0 0 1040 0 0 0 0 0 0 0", 100}),
    [](const testing::TestParamInfo<UsageCase> &info) { return std::string(info.param.name); });

TEST_P(UsageArithmetic, PublishesRoundedAndLimitedPercentage)
{
    const UsageCase &c = GetParam();
    Sampler sampler({c.previous, c.current});
    // Only the value after the second Sample is checked, which covers the change between the two
    // lines. IdleEightTenths: 1000 ticks pass and 800 are idle, so 200 busy gives 20;
    // IoWaitCountsAsIdle adds iowait 300 to idle 500; the last two cases push the share below 0
    // and above 100 and expect 0 and 100.
    sampler.thread.Sample();
    sampler.thread.Sample();
    EXPECT_EQ(sampler.usage.load(), c.published);
    EXPECT_TRUE(sampler.Errors().empty());
}

TEST(CpuUsage, RoundsHalvesToEven)
{
    EXPECT_EQ(RoundUsage(12.5), 12);
    EXPECT_EQ(RoundUsage(37.5), 38);
    EXPECT_EQ(RoundUsage(0.5), 0);
    EXPECT_EQ(RoundUsage(99.5), 100);
    EXPECT_EQ(RoundUsage(20.49), 20);
    EXPECT_EQ(RoundUsage(20.51), 21);
}

TEST(CpuUsage, FailedReadPublishesZeroAndLaterSamplesMeasureFromTheLastGoodReading)
{
    Sampler sampler({Zero, "cpu  100 0 0 900 0 0 0 0 0 0", "", "cpu  700 0 0 1300 0 0 0 0 0 0"});
    sampler.thread.Sample();
    sampler.thread.Sample();
    EXPECT_EQ(sampler.usage.load(), 10);
    sampler.thread.Sample();
    // The empty line stands for a failed read: 0 is published and one error is logged.
    EXPECT_EQ(sampler.usage.load(), 0);
    sampler.thread.Sample();
    EXPECT_EQ(sampler.usage.load(), 60) << "600 busy of 1000 since the last good reading";

    const auto errors = sampler.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].function, u"CPUUsageThread.Execute\\GetCPUUsage7"_s);
    EXPECT_EQ(errors[0].message, u"GetSystemTimes fail"_s);
    EXPECT_EQ(errors[0].lastError, static_cast<std::uint32_t>(ENOENT));
}

TEST(CpuUsage, ErrorWhileReadingIsLoggedAndGivesZero)
{
    Sampler sampler({"cpu  100 0 0 900", "throw"});
    // A first Sample is measured from zero counts: 100 busy of 1000 gives 10.
    sampler.thread.Sample();
    EXPECT_EQ(sampler.usage.load(), 10);
    // The exception does not leave Sample; it is logged as a general error and 0 is published.
    sampler.thread.Sample();
    EXPECT_EQ(sampler.usage.load(), 0);
    const auto errors = sampler.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, u"Common error"_s);
}

TEST(CpuUsage, ProcStatParserRejectsWhatIsNotTheAggregateLine)
{
    // Refused: an empty text, a per-processor line, three columns, a column that is not a number,
    // and zero ticks per second.
    EXPECT_FALSE(platform::ParseProcStat("", 100));
    EXPECT_FALSE(platform::ParseProcStat("cpu0 1 2 3 4", 100));
    EXPECT_FALSE(platform::ParseProcStat("cpu  1 2 3", 100));
    EXPECT_FALSE(platform::ParseProcStat("cpu  1 2 x 4", 100));
    EXPECT_FALSE(platform::ParseProcStat("cpu  1 2 3 4", 0));
    // Counts whose sums or times cannot be held are refused, not wrapped round to other times.
    EXPECT_FALSE(platform::ParseProcStat("cpu  9223372036854775807 1 0 0", 100)) << "user plus nice";
    EXPECT_FALSE(platform::ParseProcStat("cpu  0 0 9223372036854775807 0 0 0 0 1", 100)) << "kernel with steal";
    EXPECT_FALSE(platform::ParseProcStat("cpu  0 0 0 9223372036854775807", 100)) << "idle in 100 ns units";
    EXPECT_FALSE(platform::ParseProcStat("cpu  0 0 0 1000000000000", 9223372036854775807))
        << "a second's part in 100 ns units";
    const auto largest = platform::ParseProcStat("cpu  0 0 0 92233720368", 100);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->idle.count(), 92233720368 * 100'000);

    const auto times = platform::ParseProcStat("cpu  1 2 3 4 5 6 7 8 9 10\ncpu0 1 1 1 1\n", 100);
    ASSERT_TRUE(times);
    // 100 ticks per second: one tick is 10 ms, 100000 units of 100 ns.
    EXPECT_EQ(times->user.count(), 3 * 100'000);
    EXPECT_EQ(times->idle.count(), 9 * 100'000);
    // Kernel adds system 3, irq 6, softirq 7 and steal 8 to the idle 9, while user is user 1 plus
    // nice 2; guest and guest_nice are left out, as in the guest case above.
    EXPECT_EQ(times->kernel.count(), (3 + 6 + 7 + 8 + 9) * 100'000);
}

TEST(CpuUsageThread, ReadsNothingUntilAReadingIsWantedAndEndsWhenAskedWithoutWaitingForIt)
{
    std::atomic<std::int32_t> usage{0};
    auto source = std::make_unique<ScriptedTimes>(std::vector<std::string>{Zero, "cpu  100 0 0 300"});
    ScriptedTimes &readings = *source;
    TCPUUsageThread thread(std::move(source), usage, 10ms);
    thread.Start();
    // With no moment asked for through ReadAt, the thread is expected to stay idle for the whole
    // 50 ms.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(thread.Readings(), 0u) << "no reading while none is wanted";

    // An hour ahead: only the stop request can end the wait in time.
    thread.ReadAt(std::chrono::steady_clock::now() + 1h);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(thread.Readings(), 0u);
    // Only the stop request can end the hour-long wait; WaitFor allows ten seconds for it.
    thread.RequestStop();
    EXPECT_TRUE(WaitFor([&thread] { return thread.Finished(); }));
    readings.Release();
}

TEST(CpuUsageThread, ReadsOneIntervalAheadOfTheWantedMomentSoThatTheReadingThenCoversThatInterval)
{
    std::atomic<std::int32_t> usage{0};
    // The reading ahead is the start of the published one: 200 busy of 1000 between them.
    auto source = std::make_unique<ScriptedTimes>(
        std::vector<std::string>{"cpu  900 0 0 100", "cpu  1100 0 0 900", "cpu  1200 0 0 1000"});
    ScriptedTimes &readings = *source;
    // With a 100 ms interval and a moment 150 ms away, the reading ahead is due about 50 ms after
    // asking.
    TCPUUsageThread thread(std::move(source), usage, 100ms);
    thread.Start();
    const auto asked = std::chrono::steady_clock::now();
    thread.ReadAt(asked + 150ms);
    ASSERT_TRUE(WaitFor([&thread] { return thread.Readings() == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 50ms) << "not before one interval ahead of the moment";
    EXPECT_EQ(usage.load(), 0) << "the reading ahead is not published";
    // ReadNow reads the second line: 200 more busy and 800 more idle than the first, so 20.
    thread.ReadNow();
    EXPECT_EQ(usage.load(), 20);

    // A moment whose interval ahead has passed is read ahead at once; nothing wanted stops the readings.
    thread.ReadAt(std::chrono::steady_clock::now());
    // Three readings: the one ahead, ReadNow's, and this new one taken ahead at once.
    ASSERT_TRUE(WaitFor([&thread] { return thread.Readings() == 3; }));
    thread.ReadAt(std::nullopt);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(thread.Readings(), 3u);
    // Release comes before the stop request, so a read waiting in the exhausted source is woken
    // before the thread is asked to end.
    readings.Release();
    thread.RequestStop();
    EXPECT_TRUE(WaitFor([&thread] { return thread.Finished(); }));
}

TEST(CpuUsageThread, KeepsThePaceOfTheTicksWithoutBeingToldAgain)
{
    std::atomic<std::int32_t> usage{0};
    auto source = std::make_unique<ScriptedTimes>(std::vector<std::string>(5, Zero));
    ScriptedTimes &readings = *source;
    TCPUUsageThread thread(std::move(source), usage, 10ms);
    thread.Start();
    // The first tick is 50 ms away and later ticks come every 60 ms, each read 10 ms ahead.
    const auto first = std::chrono::steady_clock::now() + 50ms;
    thread.ReadAt(first, 60ms);
    ASSERT_TRUE(WaitFor([&thread] { return thread.Readings() == 3; })) << "ahead of the second and third tick too";
    // The third reading is ahead of the third tick, due at first + 120 ms less the 10 ms interval.
    EXPECT_GE(std::chrono::steady_clock::now(), first + 2 * 60ms - 10ms);
    // The ticker saying the moment it keeps pace with anyway changes nothing; nothing wanted ends the pace.
    thread.ReadAt(first + 3 * 60ms, 60ms);
    thread.ReadAt(std::nullopt);
    // 150 ms passes the moment the fourth reading would have been due, first + 170 ms; five lines
    // are scripted, so running out of lines cannot explain the count staying at 3.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(thread.Readings(), 3u);
    readings.Release();
    thread.RequestStop();
    EXPECT_TRUE(WaitFor([&thread] { return thread.Finished(); }));
}

TEST(CpuWatch, RepeatedStartsAndStopsAreEachLoggedButRunOneSamplerThatReadsOnlyWhenAsked)
{
    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    // Points the process-wide log folder at the temporary one; it is reset before the log text is
    // checked.
    SetLogFolder(logDir.path() + u'/');
    constexpr std::int32_t NotSampled = -1;
    CurrentCpuUsage = NotSampled;

    StartCPUWatch();
    const qsizetype running = ThreadCount();
    StartCPUWatch();
    EXPECT_EQ(ThreadCount(), running);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(CurrentCpuUsage.load(), NotSampled) << "nothing is read while no list looks at the processor";
    // Asks for a reading at once, then publishes it; the value must be a percentage.
    CPUWatchReadAt(std::chrono::steady_clock::now(), {});
    CPUWatchReadNow();
    EXPECT_GE(CurrentCpuUsage.load(), 0);
    EXPECT_LE(CurrentCpuUsage.load(), 100);
    CPUWatchReadAt(std::nullopt, {});

    StopCPUWatch();
    StopCPUWatch();
    EXPECT_TRUE(WaitFor([running] { return ThreadCount() == running - 1; })) << "the stop request ends the sampler";
    CurrentCpuUsage = NotSampled;
    CPUWatchReadNow();
    EXPECT_EQ(CurrentCpuUsage.load(), NotSampled) << "no sampler, no reading";

    SaveAllLogs(false);
    const auto text = platform::ReadTextFile(QString(logDir.path() + u"/shutdown.log"_s).toStdString());
    // Reset before the assertions, since a failing ASSERT returns at once and would leave the
    // global folder pointing at a directory about to be deleted.
    SetLogFolder(QString());
    ASSERT_TRUE(text);
    const QString log = QString::fromStdU16String(*text);
    EXPECT_EQ(log.count(u"Start CPU watch"_s), 2) << log.toStdString();
    EXPECT_EQ(log.count(u"Stop CPU watch"_s), 2) << log.toStdString();
}

// The processor time this process used so far, in seconds.
double OwnProcessorSeconds()
{
    rusage use{};
    // RUSAGE_SELF covers every thread of the process, the spinning thread included.
    getrusage(RUSAGE_SELF, &use);
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// The real /proc/stat: usage while this test keeps one processor busy is clearly above usage while it sleeps.
// When other work already fills every processor there is no room to rise; then the busy reading must at
// least cover what this process itself used.
TEST(CpuUsageSystem, ReadsHigherUsageWhileAProcessorIsBusy)
{
    // hardware_concurrency may return 0 when it cannot tell; at least 1 keeps the divisions below
    // from dividing by zero.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    // One busy processor adds 100 / processors percent; demand half of that, since other work runs too.
    const int expectedRise = static_cast<int>(50 / processors);
    constexpr int Attempts = 5;
    constexpr auto Window = 1s;

    std::atomic<std::int32_t> usage{0};
    TCPUUsageThread sampler(platform::CreateCpuTimesSource(), usage);
    bool shown = false;
    std::string readings;
    for (int attempt = 0; attempt < Attempts && !shown; ++attempt) {
        sampler.Sample();
        std::this_thread::sleep_for(Window);
        // Two Samples a second apart: the first sets the baseline, and the second publishes
        // resting usage over that second.
        sampler.Sample();
        const int resting = usage.load();

        std::atomic<bool> spin{true};
        std::thread busy([&spin] {
            // volatile keeps the loop from being optimised away; a relaxed load is enough, since
            // only the eventual false matters.
            volatile std::uint64_t n = 0;
            while (spin.load(std::memory_order_relaxed))
                n = n + 1;
        });
        std::this_thread::sleep_for(100ms);
        const double ownBefore = OwnProcessorSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        sampler.Sample();
        std::this_thread::sleep_for(Window);
        sampler.Sample();
        const int loaded = usage.load();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
        // This process's share of all processors, in percent: 1.0 processor second over 1.0 s on 4
        // processors gives 25.
        const double ownShare = 100 * (OwnProcessorSeconds() - ownBefore) / (wall.count() * processors);
        spin = false;
        busy.join();

        const bool noRoom = resting > 100 - expectedRise;
        // Either usage rose by the demand, or resting usage left no room (above 88 with 4
        // processors) and the busy reading still covers at least 80 percent of this process's own
        // share.
        shown = loaded - resting >= expectedRise || (noRoom && loaded >= ownShare * 0.8);
        readings += "resting " + std::to_string(resting) + ", busy " + std::to_string(loaded) + ", own share " +
                    std::to_string(ownShare) + "; ";
    }
    EXPECT_TRUE(shown) << readings;
}

} // namespace
} // namespace corvane
