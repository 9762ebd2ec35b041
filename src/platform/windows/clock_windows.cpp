#include "platform/clock.h"

#include <windows.h>

#include <cstdint>

namespace corvane::platform {

namespace {

// FILETIME counts 100 ns units from 1601-01-01; the system clock counts from 1970-01-01.
constexpr long long kUnixEpochInFileTime = 116'444'736'000'000'000LL;

class WindowsClock final : public Clock
{
public:
    TimePoint Now() const override
    {
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        const long long ticks =
            static_cast<long long>((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
        const std::chrono::duration<long long, std::ratio<1, 10'000'000>> sinceEpoch(ticks - kUnixEpochInFileTime);
        return TimePoint(std::chrono::duration_cast<TimePoint::duration>(sinceEpoch));
    }

    // GetTickCount64 counts from the start of the system, sleep included, and no clock change moves it.
    std::chrono::milliseconds SinceBoot() const override
    {
        return std::chrono::milliseconds(static_cast<std::int64_t>(::GetTickCount64()));
    }
};

} // namespace

Clock &SystemClock()
{
    static WindowsClock clock;
    return clock;
}

} // namespace corvane::platform
