#pragma once

#include <chrono>
#include <memory>
#include <optional>

namespace corvane::platform {

/// Time since the user last pressed a key or moved the pointer in this session.
class IdleTimeSource
{
public:
    IdleTimeSource() = default;
    IdleTimeSource(const IdleTimeSource &) = delete;
    IdleTimeSource &operator=(const IdleTimeSource &) = delete;
    virtual ~IdleTimeSource() = default;

    /// The time since the last input, or nothing when no service of the session answers.
    virtual std::optional<std::chrono::milliseconds> SinceLastInput() = 0;
};

/// The idle-time source of this platform and session.
std::unique_ptr<IdleTimeSource> CreateIdleTimeSource();

} // namespace corvane::platform
