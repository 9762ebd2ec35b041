// The scheduler's tick with a program-closure condition over the real /proc, one processor-usage sample,
// the sampler thread's wake-ups while it waits, and how late an action comes after its due moment (a timed
// condition and a polled one, beside a bare precise timer), each beside a baseline measured in the same run.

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
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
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

// Baseline of the tick: walking /proc's directory without reading any process.
void BM_ProcDirectoryWalk(benchmark::State &state)
{
    std::size_t processes = 0;
    for (auto _ : state) {
        processes = 0;
        DIR *dir = ::opendir("/proc");
        while (const dirent *entry = ::readdir(dir))
            processes += entry->d_name[0] >= '1' && entry->d_name[0] <= '9';
        ::closedir(dir);
        benchmark::DoNotOptimize(processes);
    }
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_ProcDirectoryWalk);

void BM_ListProcesses(benchmark::State &state)
{
    auto lister = platform::CreateProcessLister();
    std::size_t processes = 0;
    for (auto _ : state) {
        const auto list = lister->ListProcesses();
        processes = list ? list->size() : 0;
        benchmark::DoNotOptimize(processes);
    }
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_ListProcesses);

void BM_ShutdownTimerTickProgramClosure(benchmark::State &state)
{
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
    scheduler.StartShutdown();
    for (auto _ : state) {
        scheduler.ShutdownTimer();
        if (tasks.Action(0).Done)
            state.SkipWithError("the program-closure condition was met");
    }
    scheduler.StopShutdown();
}
BENCHMARK(BM_ShutdownTimerTickProgramClosure);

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

void BM_SamplerThreadWakeups(benchmark::State &state)
{
    for (auto _ : state) {
        const auto before = ContextSwitches();
        std::atomic<std::int32_t> usage{0};
        TCPUUsageThread sampler(platform::CreateCpuTimesSource(), usage);
        sampler.Start();
        std::this_thread::sleep_for(100ms);
        state.counters["wakeups_per_s"] = WakeupsPerSecond(before, WakeupWindow);
        sampler.RequestStop();
        sampler.Wait();
    }
}
BENCHMARK(BM_SamplerThreadWakeups)->Iterations(1)->Unit(benchmark::kSecond);

// Baseline of the wake-ups: a thread that looks every 50 ms whether a sample is due.
void BM_PollingThreadWakeups(benchmark::State &state)
{
    for (auto _ : state) {
        const auto before = ContextSwitches();
        std::atomic<bool> stop{false};
        std::thread poller([&stop] {
            while (!stop)
                std::this_thread::sleep_for(50ms);
        });
        std::this_thread::sleep_for(100ms);
        state.counters["wakeups_per_s"] = WakeupsPerSecond(before, WakeupWindow);
        stop = true;
        poller.join();
    }
}
BENCHMARK(BM_PollingThreadWakeups)->Iterations(1)->Unit(benchmark::kSecond);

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
