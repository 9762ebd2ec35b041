/*
 * A RegistryStore over the real registry, where every key is a backslash path below a base key
 * under HKEY_CURRENT_USER. Each operation turns the caller's key into a full path with FullPath,
 * opens or creates it through a Key that closes its handle on leaving scope, and turns the Win32
 * status into a RegistryResult with ResultOf. Writing and deleting open the key without creating
 * it, so a missing key answers NotFound until CreateKey has made it. Only DWORD and string values
 * are read back; other types read as absent.
 */
#include "platform/windows/registry_store_windows.h"

#include "platform/windows/win32_text.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace corvane::platform {

namespace windows {

namespace {

// Every key is opened in the 64-bit view, so a 32-bit build on a 64-bit system reaches the same keys.
constexpr REGSAM kView = KEY_WOW64_64KEY;

// A success gives the default result; both missing-file and missing-path codes count as NotFound,
// and any other code is Failed, with the raw code and the system's text kept.
RegistryResult ResultOf(LONG error)
{
    if (error == ERROR_SUCCESS)
        return {};
    RegistryStatus status = RegistryStatus::Failed;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        status = RegistryStatus::NotFound;
    else if (error == ERROR_ACCESS_DENIED)
        status = RegistryStatus::AccessDenied;
    return {status, static_cast<int>(error), SystemMessage(static_cast<DWORD>(error))};
}

// Used when FullPath refuses a name, so a bad name is reported with the same code and text the
// system gives for one.
RegistryResult InvalidName()
{
    return {RegistryStatus::InvalidName, ERROR_INVALID_NAME, SystemMessage(ERROR_INVALID_NAME)};
}

// Holds one HKEY and closes it when destroyed; copying is deleted so no handle is closed twice.
// Calls write straight into handle.
class Key
{
public:
    Key() = default;
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    ~Key()
    {
        if (handle != nullptr)
            ::RegCloseKey(handle);
    }

    HKEY handle = nullptr;
};

class WindowsRegistryStore final : public RegistryStore
{
public:
    explicit WindowsRegistryStore(std::u16string base) : m_base(std::move(base)) {}

    bool KeyExists(const std::u16string &key) override
    {
        // A name with a control character answers false rather than an error.
        const std::optional<std::wstring> path = FullPath(key);
        if (!path)
            return false;
        // The root always exists, even before the first change creates the base key.
        if (std::all_of(key.begin(), key.end(), [](char16_t unit) { return unit == u'\\'; }))
            return true;
        Key handle;
        return ::RegOpenKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, KEY_QUERY_VALUE | kView, &handle.handle) ==
               ERROR_SUCCESS;
    }

    RegistryResult CreateKey(const std::u16string &key) override
    {
        const std::optional<std::wstring> path = FullPath(key);
        if (!path)
            return InvalidName();
        Key handle;
        // An existing key is opened rather than refused, so creating it twice succeeds.
        return ResultOf(::RegCreateKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          KEY_READ | kView, nullptr, &handle.handle, nullptr));
    }

    std::optional<RegistryValue> ReadValue(const std::u16string &key, const std::u16string &name) override
    {
        Key handle;
        if (!Open(key, KEY_QUERY_VALUE, handle).ok())
            return std::nullopt;
        const std::wstring valueName = Wide(name);
        // The value may grow between asking for its size and reading it; ask again then.
        for (;;) {
            DWORD type = 0;
            DWORD size = 0;
            if (::RegQueryValueExW(handle.handle, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
                return std::nullopt;
            // The byte count is rounded up to whole characters and one spare unit added: 7 bytes
            // give 4 + 1 = 5 units, 10 bytes. The second call is still given the first size, so a
            // value grown in between answers ERROR_MORE_DATA.
            std::wstring data((size + 1) / sizeof(wchar_t) + 1, L'\0');
            const LONG error = ::RegQueryValueExW(handle.handle, valueName.c_str(), nullptr, &type,
                                                  reinterpret_cast<BYTE *>(data.data()), &size);
            if (error == ERROR_MORE_DATA)
                continue;
            if (error != ERROR_SUCCESS)
                return std::nullopt;
            // Only a four-byte REG_DWORD is a number; one of any other size falls through and is
            // refused by the string type check.
            if (type == REG_DWORD && size == sizeof(DWORD)) {
                DWORD number = 0;
                std::memcpy(&number, data.data(), sizeof(number));
                return RegistryValue{RegistryValueType::DWord, {}, number};
            }
            if (type != REG_SZ && type != REG_EXPAND_SZ)
                return std::nullopt;
            // A trailing odd byte is dropped: 7 bytes become 3 characters.
            data.resize(size / sizeof(wchar_t));
            // Strings are stored with their terminator; a string written without one is taken as it is.
            if (!data.empty() && data.back() == L'\0')
                data.pop_back();
            const auto kind = type == REG_SZ ? RegistryValueType::String : RegistryValueType::ExpandString;
            return RegistryValue{kind, Utf16(data), 0};
        }
    }

    RegistryResult WriteValue(const std::u16string &key, const std::u16string &name,
                              const RegistryValue &value) override
    {
        Key handle;
        if (RegistryResult opened = Open(key, KEY_SET_VALUE, handle); !opened.ok())
            return opened;
        const std::wstring valueName = Wide(name);
        // A DWord value is written from number alone; its text is ignored, and every other type is
        // written as a string.
        if (value.type == RegistryValueType::DWord) {
            const DWORD number = value.number;
            return ResultOf(::RegSetValueExW(handle.handle, valueName.c_str(), 0, REG_DWORD,
                                             reinterpret_cast<const BYTE *>(&number), sizeof(number)));
        }
        const std::wstring text = Wide(value.text);
        const DWORD type = value.type == RegistryValueType::ExpandString ? REG_EXPAND_SZ : REG_SZ;
        // The size counts the terminator, as the registry expects of strings.
        const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        return ResultOf(::RegSetValueExW(handle.handle, valueName.c_str(), 0, type,
                                         reinterpret_cast<const BYTE *>(text.c_str()), size));
    }

    RegistryResult DeleteValue(const std::u16string &key, const std::u16string &name) override
    {
        Key handle;
        if (RegistryResult opened = Open(key, KEY_SET_VALUE, handle); !opened.ok())
            return opened;
        // A value that is not there answers NotFound through ResultOf.
        return ResultOf(::RegDeleteValueW(handle.handle, Wide(name).c_str()));
    }

    std::vector<std::u16string> ValueNames(const std::u16string &key) override
    {
        std::vector<std::u16string> names;
        Key handle;
        if (!Open(key, KEY_QUERY_VALUE, handle).ok())
            return names;
        // Value names are at most 16383 characters long.
        std::wstring name(16384, L'\0');
        // The first failure ends the listing, whether it is the end of the values or an error
        // partway, so a partial list may come back. length is reset each round because the call
        // overwrites it.
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            if (::RegEnumValueW(handle.handle, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            names.push_back(Utf16(std::wstring_view(name.data(), length)));
        }
        return names;
    }

    std::vector<std::u16string> SubKeyNames(const std::u16string &key) override
    {
        std::vector<std::u16string> names;
        Key handle;
        if (!Open(key, KEY_ENUMERATE_SUB_KEYS, handle).ok())
            return names;
        // Key names are at most 255 characters long.
        std::wstring name(256, L'\0');
        // Ends at the first failure as ValueNames does, with the buffer length restored before
        // each call.
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            if (::RegEnumKeyExW(handle.handle, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            names.push_back(Utf16(std::wstring_view(name.data(), length)));
        }
        return names;
    }

    bool IsWritable() override
    {
        Key handle;
        // The check creates the base key with write rights, so asking whether the store is
        // writable also creates the base key when it is missing.
        const std::wstring base = *FullPath({});
        return ::RegCreateKeyExW(HKEY_CURRENT_USER, base.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_SET_VALUE | KEY_CREATE_SUB_KEY | kView, nullptr, &handle.handle,
                                 nullptr) == ERROR_SUCCESS;
    }

    // The registry keeps its own files: there is nothing of ours to find damaged.
    std::vector<std::u16string> TakeProblems() override { return {}; }

private:
    // The key's path below HKEY_CURRENT_USER with empty components dropped; nothing when a name holds a control
    // character.
    std::optional<std::wstring> FullPath(const std::u16string &key) const
    {
        std::wstring path;
        for (const std::u16string *part : {&m_base, &key}) {
            std::size_t start = 0;
            // Running to start == size visits the part after the last backslash and the empty
            // string too; start = end + 1 then passes size and ends the loop.
            while (start <= part->size()) {
                const std::size_t end = std::min(part->find(u'\\', start), part->size());
                const std::u16string_view component = std::u16string_view(*part).substr(start, end - start);
                // Every component of the base and of the key is checked, so one bad name anywhere
                // rejects the whole path.
                for (const char16_t unit : component)
                    if (unit < 0x20 || unit == 0x7F)
                        return std::nullopt;
                // Empty components from leading, doubled or trailing backslashes are skipped: base
                // "Software\X" with key "\A\\B" gives "Software\X\A\B".
                if (!component.empty()) {
                    if (!path.empty())
                        path += L'\\';
                    path += Wide(component);
                }
                start = end + 1;
            }
        }
        return path;
    }

    RegistryResult Open(const std::u16string &key, REGSAM access, Key &handle) const
    {
        const std::optional<std::wstring> path = FullPath(key);
        if (!path)
            return InvalidName();
        return ResultOf(::RegOpenKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, access | kView, &handle.handle));
    }

    std::u16string m_base;
};

} // namespace

// The base is kept as given and checked only when a path is built.
std::unique_ptr<RegistryStore> OpenRegistryStoreBelow(const std::u16string &base)
{
    return std::make_unique<WindowsRegistryStore>(base);
}

} // namespace windows

// On Windows the store is the user's registry itself: there is no file, and the one given names nothing.
std::unique_ptr<RegistryStore> OpenRegistryStore(const std::filesystem::path &)
{
    // An empty base roots the store at HKEY_CURRENT_USER itself.
    return windows::OpenRegistryStoreBelow({});
}

std::filesystem::path DefaultRegistryStoreFile()
{
    return {};
}

} // namespace corvane::platform
