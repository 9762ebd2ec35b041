/*
 * Places the Linux scratch store in a folder made by mkdtemp under the system temp folder, with
 * the store file at config/registry.reg inside it. Each Open makes a new store object on that same
 * file, and the destructor deletes the whole folder.
 */
#include "platform/behaviour/scratch_store.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace corvane::platform::testing {

struct ScratchStore::Place
{
    std::filesystem::path folder;
};

ScratchStore::ScratchStore() : m_place(std::make_unique<Place>())
{
    std::string folder = (std::filesystem::temp_directory_path() / "corvane-store-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, hence the writable std::string; on failure
    // the folder stays empty and the destructor removes nothing.
    if (::mkdtemp(folder.data()) != nullptr)
        m_place->folder = folder;
}

ScratchStore::~ScratchStore()
{
    std::error_code ignored;
    if (!m_place->folder.empty())
        std::filesystem::remove_all(m_place->folder, ignored);
}

std::unique_ptr<RegistryStore> ScratchStore::Open() const
{
    return OpenRegistryStore(m_place->folder / "config" / "registry.reg");
}

} // namespace corvane::platform::testing
