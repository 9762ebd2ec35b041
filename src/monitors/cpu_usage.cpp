#include "monitors/cpu_usage.h"

#include "diagnostics/logwriter.h"
#include "platform/thread_name.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

std::atomic<std::int32_t> CurrentCpuUsage{0};

namespace {

constexpr double MaxUsage = 100.0;

// The sampler started by StartCPUWatch. Its own thread holds the only owning reference, so it is freed
// when it ends, and this one expires with it.
std::weak_ptr<TCPUUsageThread> &WatchThread()
{
    static std::weak_ptr<TCPUUsageThread> thread;
    return thread;
}

std::uint32_t LastErrorCode()
{
    return static_cast<std::uint32_t>(errno);
}

} // namespace

TCPUUsageThread::TCPUUsageThread(std::unique_ptr<platform::CpuTimesSource> source, std::atomic<std::int32_t> &target,
                                 std::chrono::milliseconds sampleInterval, ErrorLog errorLog)
    : m_source(std::move(source)), m_target(target), m_sampleInterval(sampleInterval), m_errorLog(std::move(errorLog))
{}

void TCPUUsageThread::LogError(const QString &function, const QString &message) const
{
    const std::uint32_t lastError = LastErrorCode();
    if (m_errorLog)
        m_errorLog(function, message, lastError);
    else
        CommonLogErrorEvent(function, message, QString(), true, lastError);
}

TCPUUsageThread::~TCPUUsageThread()
{
    RequestStop();
    Wait();
}

void TCPUUsageThread::Start()
{
    m_thread = std::thread([this] { Execute(); });
}

void TCPUUsageThread::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void TCPUUsageThread::RequestStop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    m_wake.notify_all();
}

double TCPUUsageThread::GetCPUUsage7()
{
    try {
        const auto times = m_source->GetSystemTimes();
        m_readings.fetch_add(1);
        if (!times) {
            LogError(u"CPUUsageThread.Execute\\GetCPUUsage7"_s, u"GetSystemTimes fail"_s);
            return 0;
        }
        const std::int64_t idle = (times->idle - m_previous.idle).count();
        const std::int64_t kernel = (times->kernel - m_previous.kernel).count();
        const std::int64_t user = (times->user - m_previous.user).count();
        m_previous = *times;

        // Kernel time includes idle time, so kernel + user is all the time that passed on all processors.
        const std::int64_t total = kernel + user;
        const double ratio =
            total != 0 ? static_cast<double>(idle) / static_cast<double>(total) : static_cast<double>(idle);
        const double usage = MaxUsage - ratio * MaxUsage;
        if (usage < 0)
            return 0;
        if (usage > MaxUsage)
            return MaxUsage;
        return usage;
    } catch (...) {
        LogError(u"CPUUsageThread.Execute\\GetCPUUsage7"_s, u"Common error"_s);
        return 0;
    }
}

void TCPUUsageThread::Sample()
{
    const std::lock_guard lock(m_readMutex);
    m_target.store(RoundUsage(GetCPUUsage7()));
}

void TCPUUsageThread::ReadAhead()
{
    const std::lock_guard lock(m_readMutex);
    static_cast<void>(GetCPUUsage7());
}

void TCPUUsageThread::ReadAt(std::optional<std::chrono::steady_clock::time_point> moment,
                             std::chrono::milliseconds every)
{
    // Timers of the same pace differ by a few milliseconds; within this the thread keeps its own.
    constexpr std::chrono::milliseconds SamePace{100};
    {
        const std::lock_guard lock(m_mutex);
        const auto next = moment ? std::optional(*moment - m_sampleInterval) : std::nullopt;
        // The thread is woken only for a change: a wake-up costs more than the comparison.
        const bool kept =
            next && NextSampleTime && every == m_every && std::chrono::abs(*next - *NextSampleTime) <= SamePace;
        if (kept || (!next && !NextSampleTime))
            return;
        NextSampleTime = next;
        m_every = every;
    }
    m_wake.notify_all();
}

void TCPUUsageThread::Execute()
{
    platform::NameCurrentThread("corvane-cpu");
    try {
        std::unique_lock lock(m_mutex);
        while (!m_stopRequested) {
            const auto now = std::chrono::steady_clock::now();
            if (NextSampleTime && now >= *NextSampleTime) {
                // The next reading of a steady pace is known without being told.
                if (m_every > std::chrono::milliseconds(0)) {
                    while (*NextSampleTime <= now)
                        *NextSampleTime += m_every;
                } else {
                    NextSampleTime.reset();
                }
                lock.unlock();
                ReadAhead();
                lock.lock();
                continue;
            }
            // Sleeps until the next reading is due, or without a time-out while none is wanted; a new moment and a
            // stop request wake it at once.
            const auto wanted = NextSampleTime;
            const auto changed = [this, wanted] { return m_stopRequested || NextSampleTime != wanted; };
            if (wanted)
                m_wake.wait_until(lock, *wanted, changed);
            else
                m_wake.wait(lock, changed);
        }
    } catch (...) {
        // The sampler ends for good; CurrentCpuUsage keeps its last value.
        LogError(u"CPUUsageThread.Execute"_s, u"Common error"_s);
    }
    m_finished = true;
}

std::int32_t RoundUsage(double usage)
{
    if (!std::isfinite(usage))
        throw std::domain_error("processor usage is not a number");
    const double below = std::floor(usage);
    const double fraction = usage - below;
    double rounded = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0))
        rounded = below + 1;
    return static_cast<std::int32_t>(std::clamp(rounded, 0.0, MaxUsage));
}

void StartCPUWatch()
{
    CommonLogRunEvent(u"Start CPU watch"_s);
    std::weak_ptr<TCPUUsageThread> &watch = WatchThread();
    if (!watch.expired())
        return;
    auto thread = std::make_shared<TCPUUsageThread>(platform::CreateCpuTimesSource(), CurrentCpuUsage);
    watch = thread;
    std::thread([thread = std::move(thread)] { thread->Execute(); }).detach();
}

void CPUWatchReadAt(std::optional<std::chrono::steady_clock::time_point> moment, std::chrono::milliseconds every)
{
    if (const auto thread = WatchThread().lock())
        thread->ReadAt(moment, every);
}

void CPUWatchReadNow()
{
    if (const auto thread = WatchThread().lock())
        thread->ReadNow();
}

void StopCPUWatch()
{
    CommonLogRunEvent(u"Stop CPU watch"_s);
    std::weak_ptr<TCPUUsageThread> &watch = WatchThread();
    if (const auto thread = watch.lock())
        thread->RequestStop();
    watch.reset();
}

} // namespace corvane
