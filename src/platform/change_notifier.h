#pragma once

#include <functional>
#include <utility>

namespace corvane::platform {

/// A reading of the system that tells when it changes, so that whoever waits on it looks at once instead of asking
/// again and again. Used on the event loop's thread; the change is told there.
class ChangeNotifier
{
public:
    ChangeNotifier() = default;
    ChangeNotifier(const ChangeNotifier &) = delete;
    ChangeNotifier &operator=(const ChangeNotifier &) = delete;
    virtual ~ChangeNotifier() = default;

    /// Who hears of each change; empty for nobody.
    void WhenChanged(std::function<void()> changed) { m_changed = std::move(changed); }

protected:
    /// Tells of a change.
    void Changed() const
    {
        if (m_changed)
            m_changed();
    }

private:
    std::function<void()> m_changed;
};

} // namespace corvane::platform
