#include "platform/idle.h"

#include <windows.h>

namespace corvane::platform {

namespace {

class LastInputIdleTime final : public IdleTimeSource
{
public:
    std::optional<std::chrono::milliseconds> SinceLastInput() override
    {
        LASTINPUTINFO info{};
        info.cbSize = sizeof(info);
        if (!::GetLastInputInfo(&info))
            return std::nullopt;
        // Both counts are the 32-bit tick count, so the difference stays right when it wraps after 49.7 days.
        const DWORD elapsed = ::GetTickCount() - info.dwTime;
        return std::chrono::milliseconds(elapsed);
    }
};

} // namespace

std::unique_ptr<IdleTimeSource> CreateIdleTimeSource()
{
    return std::make_unique<LastInputIdleTime>();
}

} // namespace corvane::platform
