#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace corvane::platform {

/// A named token of which at most one exists per user session; held until the object is destroyed, and never
/// longer than the process that holds it, however that process ends.
class InstanceToken
{
public:
    InstanceToken() = default;
    InstanceToken(const InstanceToken &) = delete;
    InstanceToken &operator=(const InstanceToken &) = delete;
    virtual ~InstanceToken() = default;
};

/// How asking for the token ended.
enum class InstanceTokenStatus
{
    Acquired,
    HeldElsewhere, // another process holds it
    Failed,        // the system refused; see the error number
};

/// The token when it was acquired, otherwise why not.
struct InstanceTokenResult
{
    InstanceTokenStatus status = InstanceTokenStatus::Failed;
    int systemError = 0;
    std::unique_ptr<InstanceToken> token;
};

/// Takes the named token of this user's session; while another process holds it, waits up to wait for it to be let go.
InstanceTokenResult AcquireInstanceToken(const std::u16string &name, std::chrono::milliseconds wait = {});

/// The private per-user folder the tokens live in; empty when none can be made safe.
std::filesystem::path InstanceTokenFolder();

} // namespace corvane::platform
