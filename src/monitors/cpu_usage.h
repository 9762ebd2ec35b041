#pragma once

#include "platform/cpu_times.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace corvane {

/// The system's processor usage in whole percent (0..100) from the last sample; 0 before the first.
/// Written by the sampler thread, read by the scheduler without a lock.
extern std::atomic<std::int32_t> CurrentCpuUsage;

/// Samples the system's processor usage once per interval and publishes it to its target.
// A standard thread rather than QThread: its start, stop and end are then visible to ThreadSanitizer.
class TCPUUsageThread final
{
public:
    static constexpr std::chrono::milliseconds DefaultSampleInterval{1000};

    /// Receives the error lines (function, message, last error code); the program's log when empty.
    using ErrorLog = std::function<void(const QString &function, const QString &message, std::uint32_t lastError)>;

    TCPUUsageThread(std::unique_ptr<platform::CpuTimesSource> source, std::atomic<std::int32_t> &target,
                    std::chrono::milliseconds sampleInterval = DefaultSampleInterval, ErrorLog errorLog = {});
    TCPUUsageThread(const TCPUUsageThread &) = delete;
    TCPUUsageThread &operator=(const TCPUUsageThread &) = delete;
    /// Asks a thread started with Start to end and waits for it.
    ~TCPUUsageThread();

    /// Runs Execute on a thread of its own.
    void Start();
    /// Waits for the thread started with Start to end.
    void Wait();
    /// Asks the sampling loop to end and wakes it; it does not wait.
    void RequestStop();
    /// Whether the sampling loop has ended.
    bool Finished() const { return m_finished.load(); }

    /// The sampling loop, on the calling thread: one sample per interval until a stop is requested or an
    /// error ends it for good.
    void Execute();

    /// Usage in percent since the previous reading, limited to 0..100; 0 when the times cannot be read.
    double GetCPUUsage7();

    /// Takes one sample and publishes it rounded to a whole percent (halves to even).
    void Sample();

private:
    const std::unique_ptr<platform::CpuTimesSource> m_source;
    std::atomic<std::int32_t> &m_target;
    const std::chrono::milliseconds m_sampleInterval;
    const ErrorLog m_errorLog;

    void LogError(const QString &function, const QString &message) const;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;

    // A steady clock, so a change of the wall clock neither stalls nor hurries the samples.
    std::chrono::steady_clock::time_point NextSampleTime;
    platform::SystemTimes m_previous;
};

/// A whole number from a usage, rounding halves to the even neighbour (12.5 gives 12, 37.5 gives 38).
std::int32_t RoundUsage(double usage);

/// Starts the process-wide sampler publishing to CurrentCpuUsage, unless one is running.
void StartCPUWatch();

/// Asks the process-wide sampler to end without waiting for it; it frees itself when it ends.
void StopCPUWatch();

} // namespace corvane
