#pragma once

#include "platform/cpu_times.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace corvane {

/// The system's processor usage in whole percent (0..100) from the last sample; 0 before the first.
/// Written by the sampler thread, read by the scheduler without a lock.
extern std::atomic<std::int32_t> CurrentCpuUsage;

/// Samples the system's processor usage once per interval and publishes it to its target.
class TCPUUsageThread final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCPUUsageThread)

public:
    static constexpr std::chrono::milliseconds DefaultSampleInterval{1000};

    /// Receives the error lines (function, message, last error code); the program's log when empty.
    using ErrorLog = std::function<void(const QString &function, const QString &message, std::uint32_t lastError)>;

    TCPUUsageThread(std::unique_ptr<platform::CpuTimesSource> source, std::atomic<std::int32_t> &target,
                    std::chrono::milliseconds sampleInterval = DefaultSampleInterval, ErrorLog errorLog = {},
                    QObject *parent = nullptr);
    ~TCPUUsageThread() override;

    /// Asks the thread to end and wakes it; it does not wait.
    void RequestStop();

    /// Usage in percent since the previous reading, limited to 0..100; 0 when the times cannot be read.
    double GetCPUUsage7();

    /// Takes one sample and publishes it rounded to a whole percent (halves to even).
    void Sample();

protected:
    void run() override;

private:
    const std::unique_ptr<platform::CpuTimesSource> m_source;
    std::atomic<std::int32_t> &m_target;
    const std::chrono::milliseconds m_sampleInterval;
    const ErrorLog m_errorLog;

    void LogError(const QString &function, const QString &message) const;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopRequested = false;

    // A steady clock, so a change of the wall clock neither stalls nor hurries the samples.
    std::chrono::steady_clock::time_point NextSampleTime;
    platform::SystemTimes m_previous;
};

/// A whole number from a usage, rounding halves to the even neighbour (12.5 gives 12, 37.5 gives 38).
std::int32_t RoundUsage(double usage);

/// Starts the process-wide sampler publishing to CurrentCpuUsage, unless one is running.
void StartCPUWatch();

/// Asks the process-wide sampler to end without waiting for it; it frees itself.
void StopCPUWatch();

} // namespace corvane
