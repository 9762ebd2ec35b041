#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace corvane::platform {

/// Processor time in units of 100 ns, summed over all processors since the system started.
using CpuTime = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

/// The system's processor times. Kernel time includes the idle time.
struct SystemTimes
{
    CpuTime idle{};
    CpuTime kernel{};
    CpuTime user{};
};

/// Reads the system's processor times.
class CpuTimesSource
{
public:
    CpuTimesSource() = default;
    CpuTimesSource(const CpuTimesSource &) = delete;
    CpuTimesSource &operator=(const CpuTimesSource &) = delete;
    virtual ~CpuTimesSource() = default;

    /// The current totals, or nothing when they cannot be read (errno tells why).
    virtual std::optional<SystemTimes> GetSystemTimes() = 0;
};

/// The times of the aggregate "cpu" line of a /proc/stat text, counted in ticksPerSecond units.
std::optional<SystemTimes> ParseProcStat(std::string_view text, std::int64_t ticksPerSecond);

/// The processor times of this platform.
std::unique_ptr<CpuTimesSource> CreateCpuTimesSource();

} // namespace corvane::platform
