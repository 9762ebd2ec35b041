#pragma once

#include "platform/change_notifier.h"

#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace corvane {

/// The sources the condition kinds read from the system beyond what every probe answers (the network's traffic, media
/// playback, the battery), one of each type. A kind asks for its own with Get, naming the routine that
/// opens it on this system; the source is then opened once and kept while the list runs, and Release closes what was
/// opened, so nothing listens while no list needs it. A source given with Provide (a test's, or one shared by the
/// program) is used instead and kept. Used on the event loop's thread.
class TConditionSources
{
public:
    TConditionSources() = default;
    TConditionSources(const TConditionSources &) = delete;
    TConditionSources &operator=(const TConditionSources &) = delete;
    ~TConditionSources() = default;

    /// Uses this source of type T from now on, instead of one opened on demand; null stands for a system without one.
    /// T is named by the caller: the type the kinds ask for, not the type of the source given.
    template <class T> void Provide(std::type_identity_t<std::shared_ptr<T>> source)
    {
        Entry &entry = m_entries[std::type_index(typeid(T))];
        entry.source = std::move(source);
        entry.provided = true;
        Listen<T>(entry);
    }

    /// The source of type T: the provided one, or the one open already, or one opened now with open (which may give
    /// none, when the system has no such thing: it is tried again at the next Get).
    template <class T> T *Get(std::unique_ptr<T> (*open)())
    {
        Entry &entry = m_entries[std::type_index(typeid(T))];
        if (!entry.source && !entry.provided && open) {
            entry.source = std::shared_ptr<T>(open());
            Listen<T>(entry);
        }
        return static_cast<T *>(entry.source.get());
    }

    /// Closes the sources opened on demand; the provided ones stay.
    void Release()
    {
        for (auto &[type, entry] : m_entries) {
            if (entry.provided)
                continue;
            entry.source.reset();
            entry.changing = nullptr;
        }
    }

    /// Who hears of a change of any source (the scheduler, which then looks at its list).
    void WhenChanged(std::function<void()> changed)
    {
        m_changed = std::make_shared<std::function<void()>>(std::move(changed));
        for (auto &[type, entry] : m_entries)
            Listen(entry);
    }

private:
    struct Entry
    {
        std::shared_ptr<void> source;
        /// The part of source that tells of its changes, when it has one.
        platform::ChangeNotifier *changing = nullptr;
        bool provided = false;
    };

    template <class T> static platform::ChangeNotifier *Changing(T *source)
    {
        if constexpr (std::is_base_of_v<platform::ChangeNotifier, T>)
            return source;
        else
            return nullptr;
    }

    template <class T> void Listen(Entry &entry)
    {
        entry.changing = Changing(static_cast<T *>(entry.source.get()));
        Listen(entry);
    }

    void Listen(Entry &entry) const
    {
        if (!entry.changing)
            return;
        entry.changing->WhenChanged([changed = std::weak_ptr(m_changed)] {
            if (const auto call = changed.lock(); call && *call)
                (*call)();
        });
    }

    std::map<std::type_index, Entry> m_entries;
    std::shared_ptr<std::function<void()>> m_changed = std::make_shared<std::function<void()>>();
};

} // namespace corvane
