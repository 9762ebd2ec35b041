#pragma once

#include "platform/registry_store.h"

#include <memory>
#include <string>

namespace corvane::platform::windows {

/// A store on the real registry whose root is the key base below HKEY_CURRENT_USER (the empty path being
/// HKEY_CURRENT_USER itself); every key is opened in the 64-bit view.
std::unique_ptr<RegistryStore> OpenRegistryStoreBelow(const std::u16string &base);

} // namespace corvane::platform::windows
