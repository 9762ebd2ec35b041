#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvane::platform {

/// What an autostart entry runs: a program and its arguments, each passed to it as it is.
struct AutostartCommand
{
    std::filesystem::path program;
    std::vector<std::u16string> arguments;
};

/// The programs the user's session starts at logon, each entry under a name.
class AutostartEntries
{
public:
    AutostartEntries() = default;
    AutostartEntries(const AutostartEntries &) = delete;
    AutostartEntries &operator=(const AutostartEntries &) = delete;
    virtual ~AutostartEntries() = default;

    /// Adds the named entry or replaces it in one step; 0 or the system's error number.
    virtual int Write(const std::u16string &name, const AutostartCommand &command) = 0;
    /// Removes the named entry; 0, ENOENT when there is none, or the system's error number.
    virtual int Remove(const std::u16string &name) = 0;
    /// Where the named entry is kept, for the log.
    virtual std::u16string Location(const std::u16string &name) const = 0;
};

/// The entries kept in the given folder.
std::unique_ptr<AutostartEntries> OpenAutostartEntries(const std::filesystem::path &folder);

/// The folder this user's session starts programs from.
std::filesystem::path DefaultAutostartFolder();

} // namespace corvane::platform
