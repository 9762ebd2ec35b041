#include "diagnostics/log_thread.h"

#include "platform/thread_name.h"

#include <algorithm>

namespace corvane {

TLogThread::TLogThread(LogThreadWork &work, LogWriterTiming timing)
    : m_work(work), m_timing(timing), m_thread([this] { Execute(); })
{}

TLogThread::~TLogThread()
{
    if (m_thread.joinable()) {
        RequestStop();
        m_thread.join();
    }
}

void TLogThread::RequestStop()
{
    {
        std::lock_guard lock(m_wakeMutex);
        m_stopRequested = true;
    }
    m_wake.notify_all();
}

void TLogThread::LineQueued()
{
    if (!m_sleeping.load())
        return;
    {
        std::lock_guard lock(m_wakeMutex);
        m_lineQueued = true;
    }
    m_wake.notify_all();
}

bool TLogThread::Join(std::chrono::milliseconds timeout)
{
    if (std::this_thread::get_id() != m_thread.get_id()) {
        std::unique_lock lock(m_wakeMutex);
        if (m_wake.wait_for(lock, timeout, [this] { return m_finished; })) {
            lock.unlock();
            m_thread.join();
            return true;
        }
    }
    m_thread.detach();
    return false;
}

void TLogThread::Execute()
{
    platform::NameCurrentThread("corvane-log");
    using Steady = std::chrono::steady_clock;
    // Steady time: a clock set back (or the end of summer time) must not stall the writes.
    auto nextCollect = Steady::now() + m_timing.collectInterval;
    auto nextSave = Steady::now() + m_timing.saveInterval;
    std::unique_lock lock(m_wakeMutex);
    while (!m_stopRequested) {
        // Marked asleep before looking, so that a line queued after the look finds the mark and wakes it.
        m_sleeping.store(true);
        lock.unlock();
        const LogThreadWork::Backlog backlog = m_work.WaitingLines();
        lock.lock();
        const auto stopOrLine = [this] { return m_stopRequested || m_lineQueued; };
        if (backlog.queued) {
            // Lines to collect: at the next collection, or the save if it comes first.
            m_sleeping.store(false);
            m_wake.wait_until(lock, std::min(nextCollect, nextSave), [this] { return m_stopRequested; });
        } else if (backlog.collected) {
            // Collected lines wait for the save; nothing needs collecting before a line comes.
            m_wake.wait_until(lock, nextSave, stopOrLine);
        } else {
            // Nothing at all: no time-out.
            m_wake.wait(lock, stopOrLine);
        }
        if (m_lineQueued) {
            // The new line is collected one interval from now, as any line is.
            nextCollect = Steady::now() + m_timing.collectInterval;
            m_lineQueued = false;
        }
        m_sleeping.store(false);
        if (m_stopRequested)
            break;
        lock.unlock();
        const auto now = Steady::now();
        if (now >= nextCollect) {
            m_work.CollectQueue();
            nextCollect = now + m_timing.collectInterval;
        }
        if (now >= nextSave) {
            m_work.WriteCollected();
            nextSave = now + m_timing.saveInterval;
        }
        lock.lock();
    }
    lock.unlock();
    m_work.CollectQueue();
    m_work.WriteCollected();
    m_work.FreeQueue();
    lock.lock();
    m_finished = true;
    m_wake.notify_all();
}

} // namespace corvane
