/*
 * Gives the whole program one shared clock: wall time from the system clock, and time since boot
 * from the kernel's boot clock, in milliseconds.
 */
#include "platform/clock.h"

#include <time.h>

namespace corvane::platform {

namespace {

class RealClock final : public Clock
{
public:
    TimePoint Now() const override { return std::chrono::system_clock::now(); }

    std::chrono::milliseconds SinceBoot() const override
    {
        // CLOCK_BOOTTIME goes on while the machine sleeps, unlike CLOCK_MONOTONIC.
        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        // Seconds and nanoseconds are added before truncating, so 5 s and 999,999,999 ns give 5999
        // ms.
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(now.tv_sec) +
                                                                     std::chrono::nanoseconds(now.tv_nsec));
    }
};

} // namespace

Clock &SystemClock()
{
    // A function-local static is built on the first call, thread-safely, and every caller gets the
    // same instance.
    static RealClock clock;
    return clock;
}

} // namespace corvane::platform
