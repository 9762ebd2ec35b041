#pragma once

#include "platform/registry_store.h"

#include <memory>

namespace corvane::platform::testing {

/// A registry store of the backend under test that no other test sees, removed again when the object goes:
/// a file in a fresh folder on Linux, a fresh key below HKEY_CURRENT_USER on Windows.
class ScratchStore
{
public:
    ScratchStore();
    ScratchStore(const ScratchStore &) = delete;
    ScratchStore &operator=(const ScratchStore &) = delete;
    ~ScratchStore();

    /// A new store object on the same place, as a second opening of the store (or another process) would see it.
    std::unique_ptr<RegistryStore> Open() const;

private:
    struct Place;
    std::unique_ptr<Place> m_place;
};

} // namespace corvane::platform::testing
