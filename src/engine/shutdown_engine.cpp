#include "engine/shutdown_engine.h"

#include <utility>

namespace corvane {

TShutdownEngine::TShutdownEngine(const TEngineServices &services, SchedulerLog log)
    : m_services(services), m_scheduler(m_tasks, services.power, services.clock, services.cpuUsage, services.idle,
                                        services.processes, std::move(log))
{}

TShutdownEngine::~TShutdownEngine() = default;

void TShutdownEngine::Start()
{
    m_tasks.SetRunning(true);
    m_scheduler.StartShutdown();
}

void TShutdownEngine::Stop()
{
    m_tasks.SetRunning(false);
    m_scheduler.StopShutdown();
}

} // namespace corvane
