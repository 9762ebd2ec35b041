#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

/// One running program as a process list shows it.
struct ProcessEntry
{
    std::int64_t pid = 0;
    /// The executable's file name without its folder.
    std::u16string name;
};

/// The running processes of the system. Kernel threads are not listed.
class ProcessLister
{
public:
    ProcessLister() = default;
    ProcessLister(const ProcessLister &) = delete;
    ProcessLister &operator=(const ProcessLister &) = delete;
    virtual ~ProcessLister() = default;

    /// A snapshot of the running processes, or nothing when none can be taken.
    virtual std::optional<std::vector<ProcessEntry>> ListProcesses() = 0;
    /// Whether a process with this identifier exists; never true for identifiers below 1.
    virtual bool ProcessExists(std::int64_t pid) = 0;

    /// Whether a process runs whose executable name `wanted` accepts; nothing when the processes cannot be listed.
    /// A lister that can, watches every process found this way until it ends or StopWatching, and tells its end
    /// through the call given to WhenWatchedEnds, so that a waiting list need not look again to learn it.
    virtual std::optional<bool> AnyRunning(const std::function<bool(std::u16string_view name)> &wanted);
    /// Whether the end of every process the last AnyRunning found will be told through WhenWatchedEnds.
    virtual bool FoundAreWatched() const { return false; }
    /// What is called, from the event loop, when a watched process ends; an empty one calls nothing.
    virtual void WhenWatchedEnds(std::function<void()> ended) { static_cast<void>(ended); }
    /// Ends the watching of every process AnyRunning found.
    virtual void StopWatching() {}
};

/// Asks a process to end as the end of the session would (SIGTERM on Linux; on Windows its windows are told to
/// close), so that it saves what it holds and leaves; false when the request could not be sent. Never sent to
/// identifiers below 1, which would address groups of processes.
bool AskProcessToEnd(std::int64_t pid);

/// The process lister of this platform.
std::unique_ptr<ProcessLister> CreateProcessLister();

/// A lister that reads its process tree from procRoot instead of the system's (for tests).
std::unique_ptr<ProcessLister> CreateProcessLister(const std::filesystem::path &procRoot);

} // namespace corvane::platform
