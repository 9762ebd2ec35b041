#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::platform::windows {

/// The version of Windows as the system itself reports it, whatever the program's manifest says.
struct SystemVersion
{
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
};

/// The running system's version; nothing when it cannot be asked.
std::optional<SystemVersion> RunningSystemVersion();

/// Whether this process is a 32-bit program on 64-bit Windows.
bool IsWow64();

/// The security identifier of the account the process runs as, in its text form ("S-1-5-21-..."); empty when
/// the process token cannot be read.
std::u16string CurrentAccountSid();

} // namespace corvane::platform::windows
