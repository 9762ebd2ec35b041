// The scheduler's tick with a program-closure condition over the real /proc with 100, 1,000 and 3,000 processes on
// the machine, one processor-usage sample, the sampler thread's wake-ups while no list looks at the processor and
// while one does, and how late an action comes after its due moment (a timed condition and a polled one, beside a
// bare precise timer), each beside a baseline measured in the same run.

#include "engine/scheduler.h"
#include "monitors/cpu_usage.h"
#include "platform/clock.h"
#include "platform/cpu_times.h"
#include "platform/processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace corvane {
namespace {

// Answers every power request with a refusal: nothing here may act on the machine.
class RefusingPowerService final : public platform::PowerService
{
public:
    platform::PowerCallResult PowerOff(bool) override { return {}; }
    platform::PowerCallResult Reboot(bool) override { return {}; }
    platform::PowerCallResult Suspend(bool) override { return {}; }
    platform::PowerCallResult Hibernate(bool) override { return {}; }
    platform::PowerCallResult LogOff(bool) override { return {}; }
    platform::PowerCallResult LockSession() override { return {}; }
    bool CanSuspend() override { return false; }
    bool CanHibernate() override { return false; }
};

// One running list with a single program-closure row waiting for this benchmark itself to close, so the
// condition is never met and every tick walks the whole process list (the own process comes late in it).
TShutdownAction WaitForOwnProcess()
{
    TShutdownAction action;
    action.ActionKind = TurnOff;
    action.Condition = CondStop;
    action.Programs = QStringList{QCoreApplication::applicationName()};
    return action;
}

class NoIdle final : public platform::IdleTimeSource
{
public:
    std::optional<std::chrono::milliseconds> SinceLastInput() override { return std::nullopt; }
};

// Processes that do nothing (sleep), so that the machine has at least this many while a benchmark runs; they end
// with it.
class ProcessCrowd
{
public:
    explicit ProcessCrowd(std::size_t total)
    {
        for (std::size_t have = CountProcesses(); have < total; ++have) {
            const pid_t child = ::fork();
            if (child == 0) {
                // Another program, so that the list waiting for this benchmark does not wait for them as well.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::execl("/bin/sleep", "sleep", "86400", static_cast<char *>(nullptr));
                ::_exit(127);
            }
            if (child < 0)
                break;
            m_children.push_back(child);
        }
    }
    ProcessCrowd(const ProcessCrowd &) = delete;
    ProcessCrowd &operator=(const ProcessCrowd &) = delete;
    ~ProcessCrowd()
    {
        for (const pid_t child : m_children)
            ::kill(child, SIGKILL);
        for (const pid_t child : m_children)
            ::waitpid(child, nullptr, 0);
    }

    static std::size_t CountProcesses()
    {
        std::size_t processes = 0;
        DIR *dir = ::opendir("/proc");
        while (const dirent *entry = ::readdir(dir))
            processes += entry->d_name[0] >= '1' && entry->d_name[0] <= '9';
        ::closedir(dir);
        return processes;
    }

private:
    std::vector<pid_t> m_children;
};

void CrowdSizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(100)->Arg(1000)->Arg(3000);
}

// Baseline of the tick: walking /proc's directory without reading any process.
void BM_ProcDirectoryWalk(benchmark::State &state)
{
    const ProcessCrowd crowd(static_cast<std::size_t>(state.range(0)));
    std::size_t processes = 0;
    for (auto _ : state) {
        processes = ProcessCrowd::CountProcesses();
        benchmark::DoNotOptimize(processes);
    }
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_ProcDirectoryWalk)->Apply(CrowdSizes);

// What a listing costs that learns every process anew, as the first one does (and as every tick did before the
// lister kept what it learnt).
void BM_ListProcessesAnew(benchmark::State &state)
{
    const ProcessCrowd crowd(static_cast<std::size_t>(state.range(0)));
    std::size_t processes = 0;
    for (auto _ : state) {
        const auto list = platform::CreateProcessLister()->ListProcesses();
        processes = list ? list->size() : 0;
        benchmark::DoNotOptimize(processes);
    }
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_ListProcessesAnew)->Apply(CrowdSizes);

// The tick of a waiting list, after its first: the lister knows the processes and names only a few of them again.
void BM_ShutdownTimerTickProgramClosure(benchmark::State &state)
{
    const ProcessCrowd crowd(static_cast<std::size_t>(state.range(0)));
    TTaskListModel tasks;
    tasks.SetOrMode(true);
    tasks.Add(WaitForOwnProcess());
    RefusingPowerService service;
    PowerOperations power(service, platform::SystemClock());
    std::atomic<std::int32_t> usage{0};
    NoIdle idle;
    auto lister = platform::CreateProcessLister();
    const auto quiet = [](const QString &, const QString &) {};
    Scheduler scheduler(tasks, power, platform::SystemClock(), usage, idle, *lister,
                        SchedulerLog{quiet, [](const QString &, const QString &, const QString &) {}});
    scheduler.SetKeepAwake(false);
    scheduler.StartShutdown();
    scheduler.ShutdownTimer();
    for (auto _ : state) {
        scheduler.ShutdownTimer();
        if (tasks.Action(0).Done)
            state.SkipWithError("the program-closure condition was met");
    }
    scheduler.StopShutdown();
    state.counters["processes"] = static_cast<double>(ProcessCrowd::CountProcesses());
}
BENCHMARK(BM_ShutdownTimerTickProgramClosure)->Apply(CrowdSizes);

// Baseline of the sample: opening and reading /proc/stat and nothing else.
void BM_ReadProcStat(benchmark::State &state)
{
    std::array<char, 1024> buffer{};
    for (auto _ : state) {
        const int fd = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
    }
}
BENCHMARK(BM_ReadProcStat);

void BM_SamplerStep(benchmark::State &state)
{
    std::atomic<std::int32_t> usage{0};
    TCPUUsageThread sampler(platform::CreateCpuTimesSource(), usage);
    for (auto _ : state) {
        sampler.Sample();
        benchmark::DoNotOptimize(usage.load());
    }
}
BENCHMARK(BM_SamplerStep);

// Context switches (voluntary + involuntary) of each thread of this process, by thread id.
std::map<QString, long long> ContextSwitches()
{
    std::map<QString, long long> result;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(tid + u"/status"_s));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        long long switches = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        result[tid] = switches;
    }
    return result;
}

// Wake-ups per second of the threads that started after `before`, measured over the window.
double WakeupsPerSecond(const std::map<QString, long long> &before, std::chrono::seconds window)
{
    const auto start = ContextSwitches();
    std::this_thread::sleep_for(window);
    const auto end = ContextSwitches();
    long long wakeups = 0;
    for (const auto &[tid, switches] : end) {
        if (!before.contains(tid) && start.contains(tid))
            wakeups += switches - start.at(tid);
    }
    return static_cast<double>(wakeups) / static_cast<double>(window.count());
}

constexpr auto WakeupWindow = 10s;

// The sampler's own thread over the window: Arg 0 with no list looking at the processor, Arg 1 while one does and
// ticks every five seconds (a reading ahead of each tick on the sampler's thread, the one at the tick on the
// ticking thread). The ticking thread is started before the window and so not counted, as the scheduler's.
void BM_SamplerThreadWakeups(benchmark::State &state)
{
    const bool listLooks = state.range(0) != 0;
    for (auto _ : state) {
        std::atomic<std::int32_t> usage{0};
        TCPUUsageThread sampler(platform::CreateCpuTimesSource(), usage);
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        std::thread ticks([&] {
            std::unique_lock lock(mutex);
            while (listLooks && !stop) {
                const auto tick = std::chrono::steady_clock::now() + Scheduler::ShutdownTimerInterval;
                sampler.ReadAt(tick, Scheduler::ShutdownTimerInterval);
                if (wake.wait_until(lock, tick, [&stop] { return stop; }))
                    break;
                sampler.ReadNow();
            }
        });
        const auto before = ContextSwitches();
        sampler.Start();
        std::this_thread::sleep_for(100ms);
        state.counters["wakeups_per_s"] = WakeupsPerSecond(before, WakeupWindow);
        state.counters["readings"] = static_cast<double>(sampler.Readings());
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        ticks.join();
        sampler.RequestStop();
        sampler.Wait();
    }
}
BENCHMARK(BM_SamplerThreadWakeups)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// ---- lateness: from the due moment to the power call ----

// Records when the power call comes and answers it with success; it performs nothing.
class RecordingPowerService final : public platform::PowerService
{
public:
    platform::PowerCallResult PowerOff(bool) override
    {
        calledAt = std::chrono::steady_clock::now();
        return {true};
    }
    platform::PowerCallResult Reboot(bool) override { return {}; }
    platform::PowerCallResult Suspend(bool) override { return {}; }
    platform::PowerCallResult Hibernate(bool) override { return {}; }
    platform::PowerCallResult LogOff(bool) override { return {}; }
    platform::PowerCallResult LockSession() override { return {}; }
    bool CanSuspend() override { return false; }
    bool CanHibernate() override { return false; }

    std::optional<std::chrono::steady_clock::time_point> calledAt;
};

// Idle since the moment the benchmark set.
class IdleSince final : public platform::IdleTimeSource
{
public:
    std::optional<std::chrono::milliseconds> SinceLastInput() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    }
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
};

constexpr auto LatenessWait = 1s;

void ReportLateness(benchmark::State &state, const std::vector<double> &latenessMs)
{
    double sum = 0, worst = 0;
    for (const double ms : latenessMs) {
        sum += ms;
        worst = std::max(worst, ms);
    }
    state.counters["lateness_ms"] = latenessMs.empty() ? 0 : sum / static_cast<double>(latenessMs.size());
    state.counters["worst_ms"] = worst;
}

double MillisecondsBetween(std::chrono::steady_clock::time_point due, std::chrono::steady_clock::time_point at)
{
    return std::chrono::duration<double, std::milli>(at - due).count();
}

// Baseline: a bare precise single-shot timer of the same wait, in the same event loop.
void BM_LatenessBarePreciseTimer(benchmark::State &state)
{
    std::vector<double> lateness;
    for (auto _ : state) {
        std::optional<std::chrono::steady_clock::time_point> firedAt;
        const auto due = std::chrono::steady_clock::now() + LatenessWait;
        QTimer::singleShot(LatenessWait, Qt::PreciseTimer, [&firedAt] { firedAt = std::chrono::steady_clock::now(); });
        while (!firedAt)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        lateness.push_back(MillisecondsBetween(due, *firedAt));
    }
    ReportLateness(state, lateness);
}
BENCHMARK(BM_LatenessBarePreciseTimer)->Iterations(5)->Unit(benchmark::kMillisecond);

// A list that fires at its condition's moment, without asking: from the due moment to the power call.
void MeasureLateness(benchmark::State &state, std::int32_t condition)
{
    std::vector<double> lateness;
    for (auto _ : state) {
        TTaskListModel tasks;
        TShutdownAction action;
        action.ActionKind = TurnOff;
        action.Condition = condition;
        action.Seconds = static_cast<std::int32_t>(LatenessWait.count());
        tasks.Add(action);
        tasks.SetAskFirst(false);
        RecordingPowerService service;
        PowerOperations power(service, platform::SystemClock(), [](const QString &, const QString &) {});
        std::atomic<std::int32_t> usage{0};
        IdleSince idle;
        auto lister = platform::CreateProcessLister();
        const auto quiet = [](const QString &, const QString &) {};
        Scheduler scheduler(tasks, power, platform::SystemClock(), usage, idle, *lister,
                            SchedulerLog{quiet, [](const QString &, const QString &, const QString &) {}});
        scheduler.SetKeepAwake(false);
        idle.since = std::chrono::steady_clock::now();
        const auto due = idle.since + LatenessWait;
        scheduler.StartShutdown();
        while (!service.calledAt)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        lateness.push_back(MillisecondsBetween(due, *service.calledAt));
    }
    ReportLateness(state, lateness);
}

void BM_LatenessDelay(benchmark::State &state)
{
    MeasureLateness(state, CondDelay);
}
BENCHMARK(BM_LatenessDelay)->Iterations(5)->Unit(benchmark::kMillisecond);

// Idle time is polled at the regular tick: up to one interval late by design.
void BM_LatenessIdlePolled(benchmark::State &state)
{
    MeasureLateness(state, CondIdle);
}
BENCHMARK(BM_LatenessIdlePolled)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvane

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
