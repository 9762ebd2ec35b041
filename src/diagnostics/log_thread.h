#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The log writer's background thread: it collects the queued lines about once a second and has them written
// about every 30 seconds. What collecting and writing mean is the writer's business (LogThreadWork).
namespace corvane {

/// How often the background thread collects queued lines and writes them to the main log.
struct LogWriterTiming
{
    std::chrono::milliseconds collectInterval{1000};
    std::chrono::milliseconds saveInterval{30000};
};

/// The work the background thread does for its writer. Every call may come from the thread.
class LogThreadWork
{
public:
    /// What waits: lines queued and not yet collected, lines collected and not yet written.
    struct Backlog
    {
        bool queued = false;
        bool collected = false;
    };

    virtual Backlog WaitingLines() = 0;
    /// Moves the queued lines to those waiting to be written.
    virtual void CollectQueue() = 0;
    /// Writes the collected lines.
    virtual void WriteCollected() = 0;
    /// Drops whatever is still queued and its storage (the thread's last step).
    virtual void FreeQueue() = 0;

protected:
    ~LogThreadWork() = default;
};

/// The background writer. While nothing is queued and nothing collected waits to be written it sleeps without a
/// time-out, and the first line logged wakes it; otherwise it sleeps until the next collection or save. A stop
/// request wakes it at once, and it writes what is left before it ends. Linux's normal scheduler has no level one
/// step below normal, so the thread runs at the normal one.
class TLogThread final
{
public:
    TLogThread(LogThreadWork &work, LogWriterTiming timing);
    TLogThread(const TLogThread &) = delete;
    TLogThread &operator=(const TLogThread &) = delete;
    /// Asks the thread to stop and waits for it.
    ~TLogThread();

    /// Asks the thread to write what is left and end.
    void RequestStop();
    /// A line was queued: wakes the thread if it sleeps for want of work. Cheap while it is awake.
    void LineQueued();
    /// Waits up to timeout for the thread to end; false if it did not (or is the caller) and was let go.
    bool Join(std::chrono::milliseconds timeout);

private:
    void Execute();

    LogThreadWork &m_work;
    const LogWriterTiming m_timing;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
    bool m_finished = false;
    bool m_lineQueued = false;
    std::atomic<bool> m_sleeping{false};
    // Last, so that everything the body uses exists before it starts.
    std::thread m_thread;
};

} // namespace corvane
