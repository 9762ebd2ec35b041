/*
 * Supplies processor times on Windows: CreateCpuTimesSource hands out a WindowsCpuTimes, whose
 * GetSystemTimes reads the system's idle, kernel and user totals and turns each FILETIME into a
 * CpuTime.
 */
#include "platform/cpu_times.h"

#include <windows.h>

namespace corvane::platform {

namespace {

CpuTime FromFileTime(const FILETIME &time)
{
    // The two 32-bit halves join into one 64-bit count of 100 ns units, passed on unchanged.
    return CpuTime(
        static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime));
}

class WindowsCpuTimes final : public CpuTimesSource
{
public:
    std::optional<SystemTimes> GetSystemTimes() override
    {
        FILETIME idle{};
        FILETIME kernel{};
        FILETIME user{};
        if (!::GetSystemTimes(&idle, &kernel, &user))
            return std::nullopt;
        // GetSystemTimes counts the idle time inside the kernel time, as SystemTimes does.
        return SystemTimes{FromFileTime(idle), FromFileTime(kernel), FromFileTime(user)};
    }
};

} // namespace

std::unique_ptr<CpuTimesSource> CreateCpuTimesSource()
{
    return std::make_unique<WindowsCpuTimes>();
}

} // namespace corvane::platform
