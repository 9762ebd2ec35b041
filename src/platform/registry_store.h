#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

/// The value types the store keeps, numbered as the Windows registry numbers them.
enum class RegistryValueType : std::uint32_t
{
    String = 1,       // REG_SZ
    ExpandString = 2, // REG_EXPAND_SZ: a string that may name environment variables
    DWord = 4,        // REG_DWORD
};

/// One typed value: text for the two string types, number for DWord.
struct RegistryValue
{
    RegistryValueType type = RegistryValueType::String;
    std::u16string text;
    std::uint32_t number = 0;

    bool operator==(const RegistryValue &) const = default;
};

/// How an operation on the store ended.
enum class RegistryStatus
{
    Ok,
    NotFound,     // the key (or, for deletions, the value) does not exist
    AccessDenied, // the store's file or folder refuses the change
    InvalidName,  // a key name holds a control character or the path names no key
    Failed,       // reading or writing the file failed
};

/// The outcome of one operation; on failure it carries the system's own error number and words for the log.
struct RegistryResult
{
    RegistryStatus status = RegistryStatus::Ok;
    int systemError = 0;
    std::u16string message;

    bool ok() const { return status == RegistryStatus::Ok; }
};

/// The per-user registry (HKEY_CURRENT_USER) of this program.
/// Keys are "\"-separated paths below the root, the empty path being the root itself; empty path components are
/// ignored. Key and value names compare without regard to case and keep the case they were created with.
/// Every change is made under an exclusive lock against other processes and replaces the store's file atomically.
class RegistryStore
{
public:
    RegistryStore() = default;
    RegistryStore(const RegistryStore &) = delete;
    RegistryStore &operator=(const RegistryStore &) = delete;
    virtual ~RegistryStore() = default;

    /// Whether the key exists (the root always does).
    virtual bool KeyExists(const std::u16string &key) = 0;
    /// Creates the key and its missing parents; an existing key is success.
    virtual RegistryResult CreateKey(const std::u16string &key) = 0;
    /// The value, or nothing when the key or the value does not exist.
    virtual std::optional<RegistryValue> ReadValue(const std::u16string &key, const std::u16string &name) = 0;
    /// Writes a value (the empty name is the key's default value) into an existing key.
    virtual RegistryResult WriteValue(const std::u16string &key, const std::u16string &name,
                                      const RegistryValue &value) = 0;
    /// Removes a value from a key.
    virtual RegistryResult DeleteValue(const std::u16string &key, const std::u16string &name) = 0;
    /// The names of the key's values in the order they were first written; empty for a missing key.
    virtual std::vector<std::u16string> ValueNames(const std::u16string &key) = 0;
    /// The names of the key's direct subkeys in the order they were created; empty for a missing key.
    virtual std::vector<std::u16string> SubKeyNames(const std::u16string &key) = 0;
    /// Whether changes can be written (the file and its folder accept them).
    virtual bool IsWritable() = 0;
    /// What was wrong with the stored file since the last call (damaged lines skipped, unreadable file); for the log.
    virtual std::vector<std::u16string> TakeProblems() = 0;
};

/// Opens the store kept in the given file; the file and its folder are created by the first change.
std::unique_ptr<RegistryStore> OpenRegistryStore(const std::filesystem::path &file);

/// The file this user's store lives in: "registry.reg" in the program's folder of $XDG_CONFIG_HOME.
std::filesystem::path DefaultRegistryStoreFile();

} // namespace corvane::platform
