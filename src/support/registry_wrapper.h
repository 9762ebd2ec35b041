#pragma once

#include "platform/registry_store.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

namespace corvane {

/// A registry write that still failed after its retry; the one error that crosses routine boundaries.
class ERegistryException final : public std::runtime_error
{
public:
    explicit ERegistryException(const QString &message);

    /// The text of the error, e.g. "Failed to set data for 'Language' Permission denied".
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

/// The registry's root keys, numbered by the codes the family's tools exchange for them.
enum class RegistryRootKey
{
    ClassesRoot = 1,
    CurrentUser = 2,
    LocalMachine = 3,
    Users = 4,
};

/// An open key: the key's path below the root, as the store names it.
struct TRegKeyHandle
{
    QString path;
};

/// Registry access in the manner of the platform's registry class: open one key, read or write its values, close it.
/// Only HKEY_CURRENT_USER is kept here, in the per-user store; the other roots hold no keys. There is no 64-bit view
/// (the program never runs under WOW64), so the view flags are accepted and have no effect.
class TBrixRegistry final
{
public:
    static constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
    static constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
    static constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
    static constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
    static constexpr std::uint32_t KEY_NOTIFY = 0x0010;
    static constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100;
    static constexpr std::uint32_t READ_CONTROL = 0x20000;
    static constexpr std::uint32_t KEY_READ = 0x20019;
    /// KEY_READ with KEY_SET_VALUE and KEY_CREATE_SUB_KEY: what OpenKey asks for and later operations keep.
    static constexpr std::uint32_t KEY_FULL = 0x2001F;
    /// READ_CONTROL, KEY_ENUMERATE_SUB_KEYS and KEY_QUERY_VALUE: the second try of OpenKeyReadOnly and KeyExists.
    static constexpr std::uint32_t KEY_READ_NO_NOTIFY = 0x20009;

    static constexpr std::uint32_t REG_SZ = 1;
    static constexpr std::uint32_t REG_EXPAND_SZ = 2;

    /// Works on the given store, which must outlive the object; userName is kept (callers pass the empty text).
    explicit TBrixRegistry(platform::RegistryStore &store, const QString &userName = QString());
    /// Works on a store of its own, read from the given file.
    explicit TBrixRegistry(const std::filesystem::path &storeFile, const QString &userName = QString());
    TBrixRegistry(const TBrixRegistry &) = delete;
    TBrixRegistry &operator=(const TBrixRegistry &) = delete;
    ~TBrixRegistry();

    /// The root that keys are opened under; HKEY_CURRENT_USER at first.
    RegistryRootKey RootKey() const { return m_rootKey; }
    /// Changes the root and forgets the current key.
    void SetRootKey(RegistryRootKey rootKey);
    /// The access mask that keys are opened with.
    std::uint32_t Access() const { return m_access; }
    void SetAccess(std::uint32_t access) { m_access = access; }
    /// The path of the current key as it was passed to ChangeKey; empty when no key is current.
    const QString &CurrentPath() const { return m_currentPath; }
    /// The current key; nothing when none is open.
    const std::optional<TRegKeyHandle> &CurrentKey() const { return m_currentKey; }
    /// Whether the last OpenKey or OpenKeyReadOnly succeeded and CloseKey has not been called since.
    bool Opened() const { return m_opened; }
    /// The system's error number of the last failed operation, for the log; 0 after a success.
    std::uint32_t LastError() const { return m_lastError; }

    /// Opens (with canCreate, creates) the key for reading and writing and makes it current.
    bool OpenKey(const QString &key, bool canCreate, bool view64 = false);
    /// Opens the key with the widest read rights it grants and makes it current.
    bool OpenKeyReadOnly(const QString &key, bool view64 = false);
    /// Whether the key exists; the current key and the access mask stay as they were.
    bool KeyExists(const QString &key, bool view64 = false);
    /// Closes the current key if an open made it current.
    void CloseKey();
    /// Makes handle the current key and remembers path as its name.
    void ChangeKey(const TRegKeyHandle &handle, const QString &path);
    /// Opens the key with the current access mask without making it current; nothing when it cannot be opened.
    std::optional<TRegKeyHandle> GetKey(const QString &key);

    /// Writes a plain string value (REG_SZ); raises ERegistryException when the write and its retry fail.
    void WriteString(const QString &name, const QString &value);
    /// Writes a string value of type REG_SZ or REG_EXPAND_SZ; raises ERegistryException as WriteString.
    void PutString(std::uint32_t type, const QString &name, const QString &value);
    /// Writes a REG_DWORD value; raises ERegistryException as WriteString.
    void WriteInteger(const QString &name, std::int32_t value);
    /// Writes a REG_DWORD value of 0 or 1; raises ERegistryException as WriteString.
    void WriteBool(const QString &name, bool value);

    /// Whether the current key holds the value.
    bool ValueExists(const QString &name);
    /// The text of a string value; empty when it is missing or not a string.
    QString ReadString(const QString &name);
    /// A REG_DWORD value; nothing when it is missing or of another type.
    std::optional<std::int32_t> ReadInteger(const QString &name);
    /// A REG_DWORD value as a Boolean (anything but 0 is true); nothing when it is missing or of another type.
    std::optional<bool> ReadBool(const QString &name);
    /// The names of the current key's values.
    QStringList GetValueNames();
    /// Removes a value of the current key; false when it is missing or cannot be removed.
    bool DeleteValue(const QString &name);

private:
    std::optional<QString> ResolveKey(const QString &key) const;
    bool Granted(std::uint32_t access);
    std::optional<TRegKeyHandle> Open(const QString &key, std::uint32_t access, bool create);
    void OpenedAs(const TRegKeyHandle &handle, const QString &key);
    platform::RegistryResult WriteValue(const QString &name, const platform::RegistryValue &value);
    /// Writes the value; a failure other than access denied is retried once after deleting the value (with pauses
    /// before and after the deletion), and a retry that fails too raises ERegistryException with the first failure.
    void WriteWithRetry(const QString &name, const platform::RegistryValue &value, std::chrono::milliseconds pause);
    void Remember(const platform::RegistryResult &result);
    void ReportStoreProblems();

    std::unique_ptr<platform::RegistryStore> m_ownStore;
    platform::RegistryStore &m_store;
    QString m_userName;
    RegistryRootKey m_rootKey = RegistryRootKey::CurrentUser;
    std::uint32_t m_access = KEY_FULL;
    std::optional<TRegKeyHandle> m_currentKey;
    QString m_currentPath;
    bool m_opened = false;
    bool m_view64 = false;
    std::uint32_t m_lastError = 0;
};

} // namespace corvane
