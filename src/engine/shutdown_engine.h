#pragma once

#include "engine/condition_sources.h"
#include "engine/power_operations.h"
#include "engine/scheduler.h"
#include "engine/task_list_model.h"

#include <atomic>
#include <cstdint>

namespace corvane {

namespace platform {
class Clock;
class IdleTimeSource;
class ProcessLister;
} // namespace platform

/// The services the engine works with. Built by the program's start-up (or a test) and outliving the engine.
struct TEngineServices
{
    PowerOperations &power;
    const platform::Clock &clock;
    /// The sampler's processor usage in percent (CurrentCpuUsage).
    const std::atomic<std::int32_t> &cpuUsage;
    platform::IdleTimeSource &idle;
    platform::ProcessLister &processes;
    /// Reads the processor usage for the ticks that look at it; none leaves cpuUsage as it is published.
    CpuSampling *cpuSampling = nullptr;
};

/// The shutdown engine: the task list and the scheduler that runs it, over the services it was given. Every
/// reader of the list (the windows, the tray, later the command line) works through this object.
class TShutdownEngine final
{
public:
    explicit TShutdownEngine(const TEngineServices &services, SchedulerLog log = {});
    TShutdownEngine(const TShutdownEngine &) = delete;
    TShutdownEngine &operator=(const TShutdownEngine &) = delete;
    ~TShutdownEngine();

    TTaskListModel &Tasks() { return m_tasks; }
    const TTaskListModel &Tasks() const { return m_tasks; }
    Scheduler &ShutdownScheduler() { return m_scheduler; }
    const Scheduler &ShutdownScheduler() const { return m_scheduler; }
    const TEngineServices &Services() const { return m_services; }
    /// What the kinds that read more of the system read it from; a test provides its own there.
    TConditionSources &Sources() { return m_sources; }

    /// The first row whose task misses what its condition needs (a "Closure of a program" with no program), or -1.
    int IncompleteRow() const;
    /// Marks the list as running and starts the scheduler on it; false, and nothing started, when a row is
    /// incomplete.
    bool Start();
    /// Marks the list as running and makes its action due at once, without a condition: asked about as the list
    /// says (SetAskFirst), then performed. The list's rows play no part.
    void StartNow(std::int32_t actionKind, bool force);
    /// Marks the list as stopped and stops the scheduler. A question open about the list's action is answered
    /// "Cancel", as it is whenever the list is marked stopped.
    void Stop();

private:
    TEngineServices m_services;
    TConditionSources m_sources;
    TTaskListModel m_tasks;
    Scheduler m_scheduler;
};

} // namespace corvane
