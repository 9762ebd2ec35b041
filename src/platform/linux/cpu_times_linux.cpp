#include "platform/cpu_times.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

constexpr const char *ProcStatPath = "/proc/stat";
// The aggregate line comes first and is far shorter than this, whatever the number of processors.
constexpr std::size_t ProcStatHeadSize = 1024;
constexpr std::int64_t UnitsPerSecond = CpuTime::period::den;

// Column order of the aggregate line (proc(5)); kernels before 2.6.33 stop early.
enum Column : std::size_t
{
    User,
    Nice,
    System,
    Idle,
    IoWait,
    Irq,
    SoftIrq,
    Steal,
    ColumnCount
};
constexpr std::size_t RequiredColumns = Idle + 1;

class ProcStatTimes final : public CpuTimesSource
{
public:
    std::optional<SystemTimes> GetSystemTimes() override
    {
        const int fd = ::open(ProcStatPath, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        std::array<char, ProcStatHeadSize> buffer{};
        const ssize_t length = ::read(fd, buffer.data(), buffer.size());
        const int readError = errno;
        ::close(fd);
        if (length <= 0) {
            errno = length < 0 ? readError : EIO;
            return std::nullopt;
        }
        auto times = ParseProcStat(std::string_view(buffer.data(), static_cast<std::size_t>(length)), m_ticksPerSecond);
        if (!times)
            errno = EINVAL;
        return times;
    }

private:
    const std::int64_t m_ticksPerSecond = ::sysconf(_SC_CLK_TCK);
};

} // namespace

std::optional<SystemTimes> ParseProcStat(std::string_view text, std::int64_t ticksPerSecond)
{
    constexpr std::string_view prefix = "cpu ";
    if (ticksPerSecond <= 0 || !text.starts_with(prefix))
        return std::nullopt;
    const std::string_view line = text.substr(0, text.find('\n'));

    std::array<std::int64_t, ColumnCount> values{};
    std::size_t count = 0;
    const char *pos = line.data() + prefix.size();
    const char *end = line.data() + line.size();
    while (count < ColumnCount) {
        while (pos < end && *pos == ' ')
            ++pos;
        if (pos == end)
            break;
        const auto [next, error] = std::from_chars(pos, end, values[count]);
        if (error != std::errc() || values[count] < 0)
            return std::nullopt;
        pos = next;
        ++count;
    }
    if (count < RequiredColumns)
        return std::nullopt;

    // Counts whose sums or times do not fit are no reading a kernel gives: refused rather than wrapped.
    const auto sum = [](std::initializer_list<std::int64_t> ticks) -> std::optional<std::int64_t> {
        std::int64_t total = 0;
        for (const std::int64_t value : ticks) {
            if (__builtin_add_overflow(total, value, &total))
                return std::nullopt;
        }
        return total;
    };
    const auto toTime = [ticksPerSecond](std::optional<std::int64_t> ticks) -> std::optional<CpuTime> {
        std::int64_t whole = 0;
        std::int64_t part = 0;
        if (!ticks || __builtin_mul_overflow(*ticks / ticksPerSecond, UnitsPerSecond, &whole) ||
            __builtin_mul_overflow(*ticks % ticksPerSecond, UnitsPerSecond, &part) ||
            __builtin_add_overflow(whole, part / ticksPerSecond, &whole))
            return std::nullopt;
        return CpuTime(whole);
    };
    // Guest time is already part of user time, so it is left out. Steal time was not the guest's to be idle
    // in, so it counts as busy, as top shows it.
    const std::optional<std::int64_t> idle = sum({values[Idle], values[IoWait]});
    const std::optional<CpuTime> idleTime = toTime(idle);
    const std::optional<CpuTime> kernelTime =
        toTime(idle ? sum({values[System], values[Irq], values[SoftIrq], values[Steal], *idle}) : std::nullopt);
    const std::optional<CpuTime> userTime = toTime(sum({values[User], values[Nice]}));
    if (!idleTime || !kernelTime || !userTime)
        return std::nullopt;
    SystemTimes times;
    times.idle = *idleTime;
    times.kernel = *kernelTime;
    times.user = *userTime;
    return times;
}

std::unique_ptr<CpuTimesSource> CreateCpuTimesSource()
{
    return std::make_unique<ProcStatTimes>();
}

} // namespace corvane::platform
