#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::platform {

/// What asking the system for a process by its identifier found.
enum class ProcessAccess
{
    /// The process exists and this program may end it.
    Granted,
    /// The process exists but this program may not end it.
    Denied,
    /// No process has this identifier (identifiers outside the valid range included).
    NotFound,
    /// The system refused for another reason; see the error code.
    Failed,
};

/// The answer to a process request, with the system's error code when it was not granted.
struct ProcessAccessResult
{
    ProcessAccess access = ProcessAccess::Failed;
    std::uint32_t error = 0;
};

/// The outcome of a system call that either works or reports an error code.
struct SystemCallResult
{
    bool ok = false;
    std::uint32_t error = 0;
};

/// The user's folders, accounts, this program's own file and its dealings with other processes.
class Environment
{
public:
    Environment() = default;
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;
    virtual ~Environment() = default;

    /// The home folder of the account the program runs as; empty when none is known.
    virtual std::filesystem::path HomeFolder() const = 0;
    /// The user's documents folder as the desktop names it, else the usual one under the home folder.
    virtual std::filesystem::path DocumentsFolder() const = 0;
    /// The folder where the user's application settings are kept.
    virtual std::filesystem::path ApplicationDataFolder() const = 0;
    /// The folder programs are installed under.
    virtual std::filesystem::path ProgramsFolder() const = 0;
    /// The folder where installed programs keep what they share.
    virtual std::filesystem::path CommonProgramsFolder() const = 0;
    /// The full path of this program's executable file; empty when it cannot be found.
    virtual std::filesystem::path ExecutablePath() const = 0;
    /// The login name of the account the program runs as; empty when it has none.
    virtual std::u16string CurrentUserName() const = 0;
    /// The numeric identifier of the local account with exactly this name, if there is one.
    virtual std::optional<std::uint32_t> AccountId(const std::u16string &name) const = 0;
    /// Hands an address to the desktop's handler for it, without any shell; false when refused.
    virtual bool OpenAddress(const std::u16string &address) = 0;
    /// Whether the process exists and may be ended; nothing is sent to it.
    virtual ProcessAccessResult OpenProcess(std::int64_t pid) = 0;
    /// Whether the process has ended while its exit status still waits to be collected.
    virtual bool ProcessHasEnded(std::int64_t pid) = 0;
    /// Ends the process at once; for this program's own process it does not return and exits with exitCode.
    virtual SystemCallResult TerminateProcess(std::int64_t pid, int exitCode) = 0;
    /// The identifier of this program's own process.
    virtual std::int64_t CurrentProcessId() const = 0;
};

/// The environment of the system the program runs on, alive for the whole process.
Environment &SystemEnvironment();

/// The language folder of the program at executable: "Language" beside it if present, else the installed one.
std::filesystem::path LanguageFolderFor(const std::filesystem::path &executable);

/// The language folder of the running program; empty when its executable cannot be found.
std::filesystem::path ProgramLanguageFolder();

} // namespace corvane::platform
