#pragma once

#include "engine/power_operations.h"
#include "engine/shutdown_engine.h"
#include "platform/idle.h"
#include "platform/power.h"
#include "platform/processes.h"

#include <memory>

namespace corvane {

/// The running program's services and engine: logind's power service with the power operations over it, the
/// session's idle time, the process list, the system clock and the sampler's processor usage, and the task list
/// with its scheduler over them. The one place that knows every concrete platform class; everything else receives
/// what it needs from here.
class TProgramServices final
{
public:
    TProgramServices();
    TProgramServices(const TProgramServices &) = delete;
    TProgramServices &operator=(const TProgramServices &) = delete;
    ~TProgramServices();

    TShutdownEngine &Engine() { return *m_engine; }

private:
    std::unique_ptr<platform::PowerService> m_powerService;
    std::unique_ptr<PowerOperations> m_power;
    std::unique_ptr<platform::IdleTimeSource> m_idle;
    std::unique_ptr<platform::ProcessLister> m_processes;
    std::unique_ptr<CpuSampling> m_cpuSampling;
    std::unique_ptr<TShutdownEngine> m_engine;
};

} // namespace corvane
