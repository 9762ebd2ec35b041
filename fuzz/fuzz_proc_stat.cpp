// /proc/stat: any head of the file, at any clock rate, is read as the processor times or refused without fault
// (no count overflows), and times read are never negative, idle time being part of kernel time.
#include "fuzz_support.h"

#include "platform/cpu_times.h"

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {

const Application TargetApplication = Application::Core;

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // Linux's USER_HZ is 100 nearly everywhere; any rate is tried now and then.
    const std::int64_t ticksPerSecond =
        input.ConsumeBool() ? 100
                            : input.ConsumeIntegralInRange<std::int64_t>(std::numeric_limits<std::int64_t>::min(),
                                                                         std::numeric_limits<std::int64_t>::max());
    const std::string text = input.ConsumeRemainingBytesAsString();
    const auto times = platform::ParseProcStat(text, ticksPerSecond);
    if (!times)
        return;
    if (ticksPerSecond <= 0)
        Fail("times read at a clock rate that is not one", QString::number(ticksPerSecond));
    if (times->idle.count() < 0 || times->kernel.count() < 0 || times->user.count() < 0)
        Fail("a negative processor time", QString::fromStdString(text));
    if (times->idle > times->kernel)
        Fail("idle time beyond kernel time, which includes it", QString::fromStdString(text));
}

} // namespace corvane::fuzz
