#include "platform/clock.h"

namespace corvane::platform {

namespace {

class RealClock final : public Clock
{
public:
    TimePoint Now() const override { return std::chrono::system_clock::now(); }
};

} // namespace

Clock &SystemClock()
{
    static RealClock clock;
    return clock;
}

} // namespace corvane::platform
