/*
 * Gives each ScratchStore its own registry key below HKEY_CURRENT_USER\Software\Corvane Tests. The
 * key is removed before first use and again when the store dies, so every test starts empty and
 * leaves nothing behind. Open roots a registry store at that key.
 */
#include "platform/behaviour/scratch_store.h"

#include "platform/windows/registry_store_windows.h"

#include <string>

#include <windows.h>

namespace corvane::platform::testing {

namespace {

constexpr wchar_t kScratchParent[] = L"Software\\Corvane Tests";

} // namespace

struct ScratchStore::Place
{
    std::wstring key;
};

ScratchStore::ScratchStore() : m_place(std::make_unique<Place>())
{
    // One key per store, so stores of tests running side by side never meet.
    static int counter = 0;
    // Process id plus a per-process count: the second store of process 4120 gets "...\4120-2".
    m_place->key = std::wstring(kScratchParent) + L"\\" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                   std::to_wstring(++counter);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, m_place->key.c_str());
}

ScratchStore::~ScratchStore()
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, m_place->key.c_str());
}

std::unique_ptr<RegistryStore> ScratchStore::Open() const
{
    return windows::OpenRegistryStoreBelow(std::u16string(m_place->key.begin(), m_place->key.end()));
}

} // namespace corvane::platform::testing
