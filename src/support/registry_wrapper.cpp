/*
 * Offers registry-style keys and values on top of a platform::RegistryStore, which is either
 * borrowed or opened and owned. A key name is resolved to a store path under the CurrentUser root
 * or under the current key, and OpenKey or OpenKeyReadOnly makes that key current. Value reads,
 * writes and deletes then act on the current key: without one, reads give nothing and writes fail
 * with EBADF. Store results pass through Remember, which keeps the last system error, and problems
 * the store collects are logged and shown to the user. A failed value write is retried once and
 * then thrown as ERegistryException.
 */
#include "support/registry_wrapper.h"

#include "diagnostics/logwriter.h"
#include "diagnostics/user_notice.h"
#include "support/brix_utils.h"

#include <cerrno>
#include <chrono>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

using platform::RegistryResult;
using platform::RegistryStatus;
using platform::RegistryValue;
using platform::RegistryValueType;

constexpr char16_t KeySeparator = u'\\';
// Pauses of the string write's retry, which give whatever held the value time to let go of it.
constexpr std::chrono::milliseconds RetryPause{50};
// The access masks OpenKeyReadOnly tries in turn, from the widest read rights down to value queries alone.
constexpr std::uint32_t ReadOnlyMasks[] = {TBrixRegistry::KEY_READ, TBrixRegistry::KEY_READ_NO_NOTIFY,
                                           TBrixRegistry::KEY_QUERY_VALUE};
constexpr std::uint32_t WriteRights = TBrixRegistry::KEY_SET_VALUE | TBrixRegistry::KEY_CREATE_SUB_KEY;

QString FailMessage(const QString &name, const RegistryResult &firstFailure)
{
    return u"Failed to set data for '"_s + name + u"' "_s + QString::fromStdU16String(firstFailure.message);
}

RegistryResult NoCurrentKey()
{
    // EBADF marks a value operation made while no key is current.
    return {RegistryStatus::Failed, EBADF, u"No key is open"};
}

// Waits for the retry; integer writes retry without waiting.
void Pause(std::chrono::milliseconds pause)
{
    // A zero pause skips the sleep entirely.
    if (pause > std::chrono::milliseconds::zero())
        std::this_thread::sleep_for(pause);
}

} // namespace

ERegistryException::ERegistryException(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{}

TBrixRegistry::TBrixRegistry(platform::RegistryStore &store, const QString &userName)
    : m_store(store), m_userName(userName)
{}

TBrixRegistry::TBrixRegistry(const std::filesystem::path &storeFile, const QString &userName)
    : m_ownStore(platform::OpenRegistryStore(storeFile)), m_store(*m_ownStore), m_userName(userName)
{}

// Closing only forgets the current key; no store call is made.
TBrixRegistry::~TBrixRegistry()
{
    CloseKey();
}

void TBrixRegistry::SetRootKey(RegistryRootKey rootKey)
{
    // Changing the root drops the current key without calling CloseKey.
    m_currentKey.reset();
    m_currentPath.clear();
    m_opened = false;
    m_rootKey = rootKey;
}

// The key's path in the store: an absolute key below the root, a relative one below the current key if one is open.
std::optional<QString> TBrixRegistry::ResolveKey(const QString &key) const
{
    // Only the CurrentUser root maps to the store; under any other root every key resolves to
    // nothing and is reported as not found.
    if (m_rootKey != RegistryRootKey::CurrentUser)
        return std::nullopt;
    // An absolute key loses its first character, so "\Software\X" becomes "Software\X".
    if (!IsRelative(key))
        return key.mid(1);
    if (m_currentKey)
        return m_currentKey->path + KeySeparator + key;
    // A relative key with no current key is taken below the root.
    return key;
}

// The store has no rights per key: reading is always allowed, changing only where the store accepts changes.
bool TBrixRegistry::Granted(std::uint32_t access)
{
    return (access & WriteRights) == 0 || m_store.IsWritable();
}

std::optional<TRegKeyHandle> TBrixRegistry::Open(const QString &key, std::uint32_t access, bool create)
{
    const std::optional<QString> path = ResolveKey(key);
    std::optional<TRegKeyHandle> handle;
    if (!path) {
        // Every branch records its result, so m_lastError reflects this attempt whether or not it
        // succeeded.
        Remember({RegistryStatus::NotFound, ENOENT, {}});
    } else if (!Granted(access)) {
        Remember({RegistryStatus::AccessDenied, EACCES, {}});
    } else if (create) {
        const RegistryResult result = m_store.CreateKey(path->toStdU16String());
        Remember(result);
        if (result.ok())
            handle = TRegKeyHandle{*path};
    } else if (m_store.KeyExists(path->toStdU16String())) {
        Remember({});
        handle = TRegKeyHandle{*path};
    } else {
        Remember({RegistryStatus::NotFound, ENOENT, {}});
    }
    // Problems are reported after each attempt, whether it succeeded or failed.
    ReportStoreProblems();
    return handle;
}

void TBrixRegistry::OpenedAs(const TRegKeyHandle &handle, const QString &key)
{
    // Builds the same path ResolveKey produced, from m_currentPath; this holds because ChangeKey
    // always sets m_currentPath and m_currentKey together.
    QString path = IsRelative(key) ? key : key.mid(1);
    if (m_currentKey && IsRelative(key))
        path = m_currentPath + KeySeparator + key;
    ChangeKey(handle, path);
}

bool TBrixRegistry::OpenKey(const QString &key, bool canCreate, bool view64)
{
    // Each open resets the rights to KEY_FULL, replacing whatever the previous open used.
    m_access = KEY_FULL;
    m_view64 = view64 && IsWow64();
    if (m_view64)
        m_access |= KEY_WOW64_64KEY;
    // Creating "nothing" opens the current (or root) key itself.
    const bool create = canCreate && !(IsRelative(key) ? key : key.mid(1)).isEmpty();
    const std::optional<TRegKeyHandle> handle = Open(key, m_access, create);
    if (handle)
        OpenedAs(*handle, key);
    // A failed open leaves the previous current key in place, but with m_opened false.
    m_opened = handle.has_value();
    return m_opened;
}

bool TBrixRegistry::OpenKeyReadOnly(const QString &key, bool view64)
{
    m_view64 = view64 && IsWow64();
    std::optional<TRegKeyHandle> handle;
    // The masks are tried in order, and the first one that opens the key becomes m_access.
    for (const std::uint32_t mask : ReadOnlyMasks) {
        const std::uint32_t access = m_view64 ? mask | KEY_WOW64_64KEY : mask;
        handle = Open(key, access, false);
        if (handle) {
            m_access = access;
            OpenedAs(*handle, key);
            break;
        }
    }
    // m_access gains the KEY_FULL bits whether or not the open succeeded, so later GetKey calls
    // ask with those rights.
    m_access |= KEY_FULL;
    m_opened = handle.has_value();
    return m_opened;
}

bool TBrixRegistry::KeyExists(const QString &key, bool view64)
{
    const std::uint32_t savedAccess = m_access;
    // The narrowed rights are used only for this check and then restored; the current key does not
    // change.
    m_access = KEY_READ_NO_NOTIFY;
    if (view64 && IsWow64())
        m_access |= KEY_WOW64_64KEY;
    const bool exists = GetKey(key).has_value();
    m_access = savedAccess;
    return exists;
}

void TBrixRegistry::CloseKey()
{
    if (!m_opened)
        return;
    m_currentKey.reset();
    m_currentPath.clear();
    m_opened = false;
}

void TBrixRegistry::ChangeKey(const TRegKeyHandle &handle, const QString &path)
{
    m_currentKey = handle;
    m_currentPath = path;
}

std::optional<TRegKeyHandle> TBrixRegistry::GetKey(const QString &key)
{
    return Open(key, m_access, false);
}

void TBrixRegistry::WriteString(const QString &name, const QString &value)
{
    PutString(REG_SZ, name, value);
}

void TBrixRegistry::PutString(std::uint32_t type, const QString &name, const QString &value)
{
    // Strings carry 0 in the number field.
    RegistryValue stored{RegistryValueType::String, value.toStdU16String(), 0};
    if (type == REG_EXPAND_SZ) {
        stored.type = RegistryValueType::ExpandString;
    } else if (type != REG_SZ) {
        const RegistryResult invalid{RegistryStatus::Failed, EINVAL, u"Invalid argument"};
        Remember(invalid);
        throw ERegistryException(FailMessage(name, invalid));
    }
    // The files of the program-files folders would be handed to the 64-bit companion here, but only a 32-bit
    // program under WOW64 has one.
    WriteWithRetry(name, stored, RetryPause);
}

void TBrixRegistry::WriteInteger(const QString &name, std::int32_t value)
{
    // Integer writes retry at once, without pausing.
    WriteWithRetry(name, RegistryValue{RegistryValueType::DWord, {}, static_cast<std::uint32_t>(value)},
                   std::chrono::milliseconds::zero());
}

void TBrixRegistry::WriteWithRetry(const QString &name, const RegistryValue &value, std::chrono::milliseconds pause)
{
    // Access denied is thrown without a retry. Any other failure waits twice the pause (100 ms for
    // strings), deletes the old value, waits once more (50 ms), and writes again; if that also
    // fails, the old value is restored before the throw.
    const RegistryResult first = WriteValue(name, value);
    if (first.ok())
        return;
    if (first.status != RegistryStatus::AccessDenied) {
        // The store writes every change through to the disk, so there is nothing to flush between the pauses.
        Pause(pause * 2);
        std::optional<RegistryValue> previous;
        // With no current key nothing is read or deleted, and the retry fails again with EBADF.
        if (m_currentKey) {
            const std::u16string key = m_currentKey->path.toStdU16String();
            previous = m_store.ReadValue(key, name.toStdU16String());
            m_store.DeleteValue(key, name.toStdU16String());
        }
        Pause(pause);
        if (WriteValue(name, value).ok())
            return;
        // The retry deleted the value; a failed retry must not lose it.
        if (previous)
            WriteValue(name, *previous);
    }
    // Records the first failure again, overriding the results of the retry and the restore, so the
    // last error and the message both describe the original failure.
    Remember(first);
    NoticeProblem(u"registry",
                  u"A shared setting could not be saved (%1); the program goes on with the value in memory."_s
                      .arg(QString::fromStdU16String(first.message))
                      .toStdU16String());
    throw ERegistryException(FailMessage(name, first));
}

void TBrixRegistry::WriteBool(const QString &name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

RegistryResult TBrixRegistry::WriteValue(const QString &name, const RegistryValue &value)
{
    // Every write, including each retry and restore, records its result and reports store
    // problems.
    const RegistryResult result =
        m_currentKey ? m_store.WriteValue(m_currentKey->path.toStdU16String(), name.toStdU16String(), value)
                     : NoCurrentKey();
    Remember(result);
    ReportStoreProblems();
    return result;
}

bool TBrixRegistry::ValueExists(const QString &name)
{
    // A value of any type counts as existing.
    return m_currentKey && m_store.ReadValue(m_currentKey->path.toStdU16String(), name.toStdU16String());
}

QString TBrixRegistry::ReadString(const QString &name)
{
    if (!m_currentKey)
        return {};
    const auto value = m_store.ReadValue(m_currentKey->path.toStdU16String(), name.toStdU16String());
    // A missing value and an integer value both give an empty string; an ExpandString value is
    // returned as its stored text, unexpanded.
    if (!value || value->type == RegistryValueType::DWord)
        return {};
    // Copied unit for unit: fromStdU16String would take a leading U+FEFF or U+FFFE for a byte order mark.
    return QStringView(value->text).toString();
}

std::optional<std::int32_t> TBrixRegistry::ReadInteger(const QString &name)
{
    if (!m_currentKey)
        return std::nullopt;
    const auto value = m_store.ReadValue(m_currentKey->path.toStdU16String(), name.toStdU16String());
    if (!value || value->type != RegistryValueType::DWord)
        return std::nullopt;
    // The stored unsigned number is cast, so 0xFFFFFFFF reads as -1.
    return static_cast<std::int32_t>(value->number);
}

std::optional<bool> TBrixRegistry::ReadBool(const QString &name)
{
    const std::optional<std::int32_t> value = ReadInteger(name);
    // A missing value or a string value gives no answer, not false.
    return value ? std::optional<bool>(*value != 0) : std::nullopt;
}

QStringList TBrixRegistry::GetValueNames()
{
    QStringList names;
    if (m_currentKey) {
        for (const auto &name : m_store.ValueNames(m_currentKey->path.toStdU16String()))
            names.append(QStringView(name).toString());
    }
    return names;
}

bool TBrixRegistry::DeleteValue(const QString &name)
{
    // Without a current key this fails with EBADF.
    const RegistryResult result =
        m_currentKey ? m_store.DeleteValue(m_currentKey->path.toStdU16String(), name.toStdU16String()) : NoCurrentKey();
    Remember(result);
    return result.ok();
}

void TBrixRegistry::Remember(const RegistryResult &result)
{
    // Each result overwrites the last one, so m_lastError describes only the latest store call.
    m_lastError = static_cast<std::uint32_t>(result.systemError);
}

void TBrixRegistry::ReportStoreProblems()
{
    for (const auto &problem : m_store.TakeProblems()) {
        CommonLogErrorEvent(u"TBrixRegistry"_s, u"Registry file problem"_s, QString::fromStdU16String(problem));
        // The store names its file before the first ": "; the user hears of each file once.
        const std::size_t colon = problem.find(u": ");
        NoticeProblem(problem.substr(0, colon),
                      u"The shared settings file could not be used as it was: " +
                          (colon == std::u16string::npos ? problem : problem.substr(colon + 2)) + u".");
    }
}

} // namespace corvane
