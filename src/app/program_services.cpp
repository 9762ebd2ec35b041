#include "app/program_services.h"

#include "monitors/cpu_usage.h"
#include "platform/clock.h"

namespace corvane {

TProgramServices::TProgramServices()
    : m_powerService(platform::CreatePowerService()),
      m_power(std::make_unique<PowerOperations>(*m_powerService, platform::SystemClock())),
      m_idle(platform::CreateIdleTimeSource()), m_processes(platform::CreateProcessLister()),
      m_engine(std::make_unique<TShutdownEngine>(
          TEngineServices{*m_power, platform::SystemClock(), CurrentCpuUsage, *m_idle, *m_processes}))
{}

TProgramServices::~TProgramServices() = default;

} // namespace corvane
