/*
 * Builds the concrete platform services and hands references to them to the engine. WatchSampling
 * forwards sampling requests to the process-wide CPU watch.
 */
#include "app/program_services.h"

#include "monitors/cpu_usage.h"
#include "platform/clock.h"

namespace corvane {

namespace {

// The process-wide sampler, read only while a running list looks at the processor usage.
class WatchSampling final : public CpuSampling
{
public:
    void ReadNow() override { CPUWatchReadNow(); }
    void ReadAt(std::optional<std::chrono::steady_clock::time_point> moment, std::chrono::milliseconds every) override
    {
        CPUWatchReadAt(moment, every);
    }
};

} // namespace

// Each member is built from those declared before it, so the engine, declared last, is made last
// and destroyed first. Reordering the members would hand the engine references to objects not yet
// built.
TProgramServices::TProgramServices()
    : m_powerService(platform::CreatePowerService()),
      m_power(std::make_unique<PowerOperations>(*m_powerService, platform::SystemClock())),
      m_idle(platform::CreateIdleTimeSource()), m_processes(platform::CreateProcessLister()),
      m_cpuSampling(std::make_unique<WatchSampling>()),
      m_engine(std::make_unique<TShutdownEngine>(TEngineServices{*m_power, platform::SystemClock(), CurrentCpuUsage,
                                                                 *m_idle, *m_processes, m_cpuSampling.get()}))
{}

TProgramServices::~TProgramServices() = default;

} // namespace corvane
