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
#include <optional>
#include <thread>

namespace corvane {

/// The system's processor usage in whole percent (0..100) from the last sample; 0 before the first.
/// Written by the sampler thread, read by the scheduler without a lock.
extern std::atomic<std::int32_t> CurrentCpuUsage;

/// Reads the system's processor usage when it is wanted and publishes it to its target. Nothing is read while no
/// reading is wanted: the thread then waits without a time-out. A reader that will look at the usage at a known
/// moment says so with ReadAt; the thread takes a first reading one interval before that moment, and ReadNow at the
/// moment publishes the usage over that last interval.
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

    /// The sampling loop, on the calling thread: takes the reading before each wanted moment until a stop is
    /// requested or an error ends it for good.
    void Execute();

    /// The next moment at which the usage will be read (with ReadNow), and every `every` after it when that is not
    /// zero: the thread takes a reading one interval before each, at once when that is past. Nothing: no reading is
    /// wanted, and the thread sleeps. A moment the thread already keeps pace with changes nothing.
    void ReadAt(std::optional<std::chrono::steady_clock::time_point> moment,
                std::chrono::milliseconds every = std::chrono::milliseconds(0));
    /// Publishes the usage since the previous reading, on the calling thread.
    void ReadNow() { Sample(); }
    /// How many readings were taken so far (the published ones and those taken ahead of them).
    std::uint64_t Readings() const { return m_readings.load(); }

    /// Usage in percent since the previous reading, limited to 0..100; 0 when the times cannot be read.
    double GetCPUUsage7();

    /// Takes one reading and publishes the usage since the previous one, rounded to a whole percent (halves to even).
    void Sample();

private:
    const std::unique_ptr<platform::CpuTimesSource> m_source;
    std::atomic<std::int32_t> &m_target;
    const std::chrono::milliseconds m_sampleInterval;
    const ErrorLog m_errorLog;

    void LogError(const QString &function, const QString &message) const;

    /// Takes a reading that is kept as the start of the next one and not published.
    void ReadAhead();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
    // A steady clock, so a change of the wall clock neither stalls nor hurries the readings.
    std::optional<std::chrono::steady_clock::time_point> NextSampleTime;
    std::chrono::milliseconds m_every{0};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;

    // Readings come from the sampler's thread and from ReadNow's caller.
    std::mutex m_readMutex;
    platform::SystemTimes m_previous;
    std::atomic<std::uint64_t> m_readings{0};
};

/// A whole number from a usage, rounding halves to the even neighbour (12.5 gives 12, 37.5 gives 38).
std::int32_t RoundUsage(double usage);

/// Starts the process-wide sampler publishing to CurrentCpuUsage, unless one is running. It reads nothing until a
/// reading is wanted (CPUWatchReadAt).
void StartCPUWatch();

/// ReadAt and ReadNow of the process-wide sampler; nothing when none runs.
void CPUWatchReadAt(std::optional<std::chrono::steady_clock::time_point> moment, std::chrono::milliseconds every);
void CPUWatchReadNow();

/// Asks the process-wide sampler to end without waiting for it; it frees itself when it ends.
void StopCPUWatch();

} // namespace corvane
