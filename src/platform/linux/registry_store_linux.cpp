#include "platform/registry_store.h"

#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/textfile.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

// The file is UTF-16LE text with a BOM and CR LF line ends, laid out like this:
//
//   CORVANE-REGISTRY 1
//
//   [HKEY_CURRENT_USER\Software\Example]
//   "Name"="text with \"escapes\""
//   "Path"=expand:"%HOME%\\bin"
//   "Count"=dword:0000002a
//
// Every key has a section of its own, so empty keys survive a rewrite. Names and texts are quoted; a backslash,
// a quotation mark, control characters and unpaired surrogates are escaped, so every UTF-16 text round-trips.
constexpr std::u16string_view FileHeader = u"CORVANE-REGISTRY 1";
constexpr std::u16string_view RootName = u"HKEY_CURRENT_USER";
constexpr std::u16string_view ExpandPrefix = u"expand:";
constexpr std::u16string_view DWordPrefix = u"dword:";
constexpr std::u16string_view LineEnd = u"\r\n";
constexpr char16_t KeySeparator = u'\\';
constexpr std::size_t DWordDigits = 8;
constexpr std::size_t EscapeDigits = 4;
constexpr mode_t LockFileMode = 0600;

constexpr const char *LockSuffix = ".lock";
// The store's file is a few kilobytes; anything this large is not one and is set aside unread.
constexpr std::size_t MaxFileSize = 256 * 1024;
constexpr const char *StoreFolderName = "corvane";
constexpr const char *StoreFileName = "registry.reg";

std::u16string ErrorText(int error)
{
    return QString::fromLocal8Bit(std::generic_category().message(error)).toStdU16String();
}

RegistryResult FromErrno(int error)
{
    const bool denied = error == EACCES || error == EPERM || error == EROFS;
    return {denied ? RegistryStatus::AccessDenied : RegistryStatus::Failed, error, ErrorText(error)};
}

RegistryResult Result(RegistryStatus status, int error)
{
    return {status, error, ErrorText(error)};
}

std::u16string Fold(std::u16string_view text)
{
    return QString::fromRawData(reinterpret_cast<const QChar *>(text.data()), static_cast<qsizetype>(text.size()))
        .toCaseFolded()
        .toStdU16String();
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Whether text[i] is half of a surrogate pair whose other half is missing.
bool IsUnpairedSurrogate(std::u16string_view text, std::size_t i)
{
    const char16_t c = text[i];
    if (IsHighSurrogate(c))
        return i + 1 >= text.size() || !IsLowSurrogate(text[i + 1]);
    if (IsLowSurrogate(c))
        return i == 0 || !IsHighSurrogate(text[i - 1]);
    return false;
}

// Control characters cannot stand in a line of the file as they are.
bool IsControl(char16_t c)
{
    return c < 0x20 || c == 0x7F;
}

// Splits a key path into its names; nothing when a name holds a character that cannot stand in a section line.
std::optional<std::vector<std::u16string>> SplitKeyPath(std::u16string_view path)
{
    std::vector<std::u16string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(KeySeparator, start);
        if (end == std::u16string_view::npos)
            end = path.size();
        const std::u16string_view name = path.substr(start, end - start);
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (IsControl(name[i]) || IsUnpairedSurrogate(name, i))
                return std::nullopt;
        }
        if (!name.empty())
            names.emplace_back(name);
        start = end + 1;
    }
    return names;
}

std::u16string JoinKeyPath(const std::vector<std::u16string> &names, std::size_t count)
{
    std::u16string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            path += KeySeparator;
        path += names[i];
    }
    return path;
}

char16_t HexDigit(unsigned value)
{
    return static_cast<char16_t>(value < 10 ? u'0' + value : u'a' + value - 10);
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Appends value as exactly digits lower-case hexadecimal digits.
void AppendHex(std::u16string &out, std::uint32_t value, std::size_t digits)
{
    for (std::size_t shift = digits * 4; shift > 0; shift -= 4)
        out += HexDigit((value >> (shift - 4)) & 0xF);
}

// The number written by the hexadecimal digits (either case); nothing when any other character is among them.
std::optional<std::uint32_t> ParseHex(std::u16string_view digits)
{
    std::uint32_t value = 0;
    for (const char16_t c : digits) {
        const int digit = HexValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// The characters written as a backslash and a letter, each beside its letter.
struct Escape
{
    char16_t character;
    char16_t letter;
};
constexpr Escape Escapes[] = {{u'\\', u'\\'}, {u'"', u'"'}, {u'\r', u'r'}, {u'\n', u'n'}, {u'\t', u't'}};

void AppendQuoted(std::u16string &out, std::u16string_view text)
{
    out += u'"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const auto escape = std::ranges::find(Escapes, c, &Escape::character);
        if (escape != std::end(Escapes)) {
            out += u'\\';
            out += escape->letter;
        } else if (IsControl(c) || IsUnpairedSurrogate(text, i) || c == 0xFFFE || c == 0xFFFF) {
            out += u"\\u";
            AppendHex(out, c, EscapeDigits);
        } else {
            out += c;
        }
    }
    out += u'"';
}

// Reads a quoted text at pos; on success pos is just past the closing quotation mark.
std::optional<std::u16string> ParseQuoted(std::u16string_view line, std::size_t &pos)
{
    if (pos >= line.size() || line[pos] != u'"')
        return std::nullopt;
    std::u16string text;
    for (std::size_t i = pos + 1; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c == u'"') {
            pos = i + 1;
            return text;
        }
        if (c != u'\\') {
            text += c;
            continue;
        }
        if (++i >= line.size())
            return std::nullopt;
        if (const auto escape = std::ranges::find(Escapes, line[i], &Escape::letter); escape != std::end(Escapes)) {
            text += escape->character;
            continue;
        }
        if (line[i] != u'u' || i + EscapeDigits >= line.size())
            return std::nullopt;
        const auto code = ParseHex(line.substr(i + 1, EscapeDigits));
        if (!code)
            return std::nullopt;
        text += static_cast<char16_t>(*code);
        i += EscapeDigits;
    }
    return std::nullopt;
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

std::u16string_view TrimBlanks(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<RegistryValue> ParseValue(std::u16string_view text)
{
    RegistryValue value;
    std::size_t pos = 0;
    if (text.starts_with(DWordPrefix)) {
        const std::u16string_view digits = text.substr(DWordPrefix.size());
        const auto number = digits.size() <= DWordDigits ? ParseHex(digits) : std::nullopt;
        if (digits.empty() || !number)
            return std::nullopt;
        value.number = *number;
        value.type = RegistryValueType::DWord;
        return value;
    }
    if (text.starts_with(ExpandPrefix)) {
        value.type = RegistryValueType::ExpandString;
        pos = ExpandPrefix.size();
    }
    auto quoted = ParseQuoted(text, pos);
    if (!quoted || pos != text.size())
        return std::nullopt;
    value.text = std::move(*quoted);
    return value;
}

struct StoredValue
{
    std::u16string name;
    std::u16string folded; // the name as lookups compare it
    RegistryValue value;
};

struct StoredKey
{
    std::u16string path; // names joined with "\"; empty for the root
    std::vector<StoredValue> values;
};

// The whole store in memory. The root is always the first key.
class Tree
{
public:
    Tree() { Clear(); }

    void Clear()
    {
        m_keys.assign(1, StoredKey{});
        m_index.clear();
        m_index.emplace(std::u16string(), 0);
    }

    StoredKey *Find(const std::vector<std::u16string> &names)
    {
        const auto it = m_index.find(Fold(JoinKeyPath(names, names.size())));
        return it == m_index.end() ? nullptr : &m_keys[it->second];
    }

    // Finds or creates the key and its missing parents.
    StoredKey &Ensure(const std::vector<std::u16string> &names)
    {
        std::size_t position = 0;
        for (std::size_t depth = 1; depth <= names.size(); ++depth) {
            const std::u16string path = JoinKeyPath(names, depth);
            const auto [it, added] = m_index.try_emplace(Fold(path), m_keys.size());
            if (added)
                m_keys.push_back(StoredKey{path, {}});
            position = it->second;
        }
        return m_keys[position];
    }

    std::vector<std::u16string> ChildNames(const std::vector<std::u16string> &names) const
    {
        std::vector<std::u16string> children;
        const std::u16string folded = Fold(JoinKeyPath(names, names.size()));
        const std::u16string prefix = folded.empty() ? folded : folded + KeySeparator;
        for (const StoredKey &key : m_keys) {
            if (key.path.empty())
                continue;
            const std::u16string path = Fold(key.path);
            if (path.starts_with(prefix) && path.find(KeySeparator, prefix.size()) == std::u16string::npos)
                children.push_back(key.path.substr(prefix.size()));
        }
        return children;
    }

    const std::vector<StoredKey> &Keys() const { return m_keys; }

private:
    void Reindex()
    {
        m_index.clear();
        for (std::size_t i = 0; i < m_keys.size(); ++i)
            m_index.emplace(Fold(m_keys[i].path), i);
    }

    std::vector<StoredKey> m_keys;
    std::unordered_map<std::u16string, std::size_t> m_index;
};

StoredValue *FindValue(StoredKey &key, std::u16string_view name)
{
    const std::u16string folded = Fold(name);
    for (auto &entry : key.values) {
        if (entry.folded == folded)
            return &entry;
    }
    return nullptr;
}

std::u16string Serialise(const Tree &tree)
{
    std::u16string out;
    out += FileHeader;
    out += LineEnd;
    for (const StoredKey &key : tree.Keys()) {
        // The root has no section unless it holds values: its existence goes without saying.
        if (key.path.empty() && key.values.empty())
            continue;
        out += LineEnd;
        out += u'[';
        out += RootName;
        if (!key.path.empty()) {
            out += KeySeparator;
            out += key.path;
        }
        out += u']';
        out += LineEnd;
        for (const StoredValue &entry : key.values) {
            const RegistryValue &value = entry.value;
            AppendQuoted(out, entry.name);
            out += u'=';
            switch (value.type) {
            case RegistryValueType::DWord:
                out += DWordPrefix;
                AppendHex(out, value.number, DWordDigits);
                break;
            case RegistryValueType::ExpandString:
                out += ExpandPrefix;
                AppendQuoted(out, value.text);
                break;
            case RegistryValueType::String:
                AppendQuoted(out, value.text);
                break;
            }
            out += LineEnd;
        }
    }
    return out;
}

// Reads what can be read; every line that cannot be understood is skipped and described in problems.
void Parse(const std::u16string &text, Tree &tree, std::vector<std::u16string> &problems)
{
    tree.Clear();
    StoredKey *current = nullptr;
    bool headerSeen = false;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    const auto problem = [&](std::u16string_view what) {
        problems.push_back(u"Line " + QString::number(lineNumber).toStdU16String() + u": " + std::u16string(what));
    };
    while (start < text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos)
            end = text.size();
        ++lineNumber;
        const std::u16string_view line = TrimBlanks(std::u16string_view(text).substr(start, end - start));
        start = end + 1;
        if (end < text.size() && text[end] == u'\r' && start < text.size() && text[start] == u'\n')
            ++start;

        if (line.empty() || line.starts_with(u';'))
            continue;
        if (!headerSeen && lineNumber == 1 && line == FileHeader) {
            headerSeen = true;
            continue;
        }
        if (line.front() == u'[' && line.back() == u']' && line.size() >= 2) {
            const std::u16string_view path = line.substr(1, line.size() - 2);
            current = nullptr;
            if (path.substr(0, RootName.size()) != RootName ||
                (path.size() > RootName.size() && path[RootName.size()] != KeySeparator)) {
                problem(u"a key outside HKEY_CURRENT_USER, skipped with its values");
                continue;
            }
            const auto names = SplitKeyPath(path.substr(RootName.size()));
            if (!names) {
                problem(u"a key name with control characters, skipped with its values");
                continue;
            }
            current = &tree.Ensure(*names);
            continue;
        }
        std::size_t pos = 0;
        const auto name = ParseQuoted(line, pos);
        if (!name) {
            problem(u"not a key, a value or a comment, skipped");
            continue;
        }
        const std::u16string_view rest = TrimBlanks(line.substr(pos));
        const auto value = rest.starts_with(u'=') ? ParseValue(TrimBlanks(rest.substr(1))) : std::nullopt;
        if (!value) {
            problem(u"a damaged value, skipped");
            continue;
        }
        if (!current) {
            problem(u"a value outside any key, skipped");
            continue;
        }
        // A name given twice keeps the later value, as if the lines had been written in turn.
        if (auto *existing = FindValue(*current, *name))
            existing->value = *value;
        else
            current->values.push_back(StoredValue{*name, Fold(*name), *value});
    }
    if (!headerSeen && lineNumber > 0)
        problems.push_back(u"The file does not begin with the line " + std::u16string(FileHeader));
}

struct FileSignature
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileSignature &other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileSignature SignatureOf(const struct stat &info)
{
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// Holds an exclusive flock on the lock file beside the store for as long as it lives.
class WriterLock
{
public:
    WriterLock() = default;
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;
    ~WriterLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }

    int Acquire(const std::filesystem::path &path)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, LockFileMode);
        if (m_fd < 0)
            return errno;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                return errno;
        }
        return 0;
    }

private:
    int m_fd = -1;
};

std::string EncodeUtf16Le(std::u16string_view text)
{
    std::string bytes(Utf16LeBom);
    bytes.reserve(bytes.size() + text.size() * sizeof(char16_t));
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

class FileRegistryStore final : public RegistryStore
{
public:
    explicit FileRegistryStore(std::filesystem::path file)
        : m_file(std::move(file)), m_lockFile(m_file.string() + LockSuffix)
    {}

    bool KeyExists(const std::u16string &key) override { return Look(key) != nullptr; }

    RegistryResult CreateKey(const std::u16string &key) override
    {
        const auto names = SplitKeyPath(key);
        if (!names)
            return Result(RegistryStatus::InvalidName, EINVAL);
        Refresh();
        if (m_tree.Find(*names))
            return {};
        return Change([&](Tree &tree) {
            tree.Ensure(*names);
            return RegistryResult{};
        });
    }

    std::optional<RegistryValue> ReadValue(const std::u16string &key, const std::u16string &name) override
    {
        StoredKey *stored = Look(key);
        const auto *entry = stored ? FindValue(*stored, name) : nullptr;
        return entry ? std::optional(entry->value) : std::nullopt;
    }

    RegistryResult WriteValue(const std::u16string &key, const std::u16string &name,
                              const RegistryValue &value) override
    {
        return ChangeValues(key, [&](StoredKey &stored) {
            if (auto *entry = FindValue(stored, name))
                entry->value = value;
            else
                stored.values.push_back(StoredValue{name, Fold(name), value});
            return RegistryResult{};
        });
    }

    RegistryResult DeleteValue(const std::u16string &key, const std::u16string &name) override
    {
        return ChangeValues(key, [&](StoredKey &stored) {
            const std::u16string folded = Fold(name);
            if (std::erase_if(stored.values, [&](const auto &entry) { return entry.folded == folded; }) == 0)
                return Result(RegistryStatus::NotFound, ENOENT);
            return RegistryResult{};
        });
    }

    std::vector<std::u16string> ValueNames(const std::u16string &key) override
    {
        std::vector<std::u16string> result;
        if (StoredKey *stored = Look(key)) {
            for (const auto &entry : stored->values)
                result.push_back(entry.name);
        }
        return result;
    }

    std::vector<std::u16string> SubKeyNames(const std::u16string &key) override
    {
        const auto names = SplitKeyPath(key);
        return names && Look(key) ? m_tree.ChildNames(*names) : std::vector<std::u16string>{};
    }

    bool IsWritable() override
    {
        if (m_file.empty())
            return false;
        std::error_code error;
        if (std::filesystem::exists(m_file, error))
            return ::access(m_file.c_str(), W_OK) == 0 && ::access(Folder().c_str(), W_OK | X_OK) == 0;
        // The folder is created by the first change: its nearest existing ancestor decides.
        std::filesystem::path folder = Folder();
        while (!std::filesystem::exists(folder, error) && folder.has_relative_path())
            folder = folder.parent_path();
        return ::access(folder.c_str(), W_OK | X_OK) == 0;
    }

    std::vector<std::u16string> TakeProblems() override { return std::exchange(m_problems, {}); }

private:
    std::filesystem::path Folder() const
    {
        const auto folder = m_file.parent_path();
        return folder.empty() ? std::filesystem::path(".") : folder;
    }

    // The key as the file holds it now; nothing when the path is not a valid key name or the key does not exist.
    StoredKey *Look(const std::u16string &key)
    {
        const auto names = SplitKeyPath(key);
        Refresh();
        return names ? m_tree.Find(*names) : nullptr;
    }

    // A change to the values of an existing key, made under the writer lock as Change makes it.
    RegistryResult ChangeValues(const std::u16string &key, const std::function<RegistryResult(StoredKey &)> &apply)
    {
        const auto names = SplitKeyPath(key);
        if (!names)
            return Result(RegistryStatus::InvalidName, EINVAL);
        return Change([&](Tree &tree) {
            StoredKey *stored = tree.Find(*names);
            return stored ? apply(*stored) : Result(RegistryStatus::NotFound, ENOENT);
        });
    }

    // Brings the tree up to date with the file when the file changed; answers 0 or why the file cannot be read.
    int Refresh()
    {
        struct stat info
        {};
        if (::stat(m_file.c_str(), &info) != 0) {
            const int error = errno;
            m_tree.Clear();
            m_signature.reset();
            m_damage = Damage::None;
            if (error == ENOENT)
                return 0;
            ReportReadError(error);
            return error;
        }
        const FileSignature signature = SignatureOf(info);
        if (m_signature && *m_signature == signature)
            return 0;
        errno = 0;
        const std::optional<std::string> bytes = ReadFileBytes(m_file, MaxFileSize);
        if (!bytes && errno == EFBIG) {
            // Not a store at all: read as empty, and moved aside (not copied) before the first change.
            m_tree.Clear();
            m_damage = Damage::TooLarge;
            m_problems.push_back(m_file.u16string() + u": larger than " +
                                 QString::number(MaxFileSize).toStdU16String() + u" bytes, not read");
            m_signature = signature;
            return 0;
        }
        if (!bytes) {
            const int error = errno != 0 ? errno : EIO;
            m_tree.Clear();
            m_signature.reset();
            ReportReadError(error);
            return error;
        }
        const DecodedText decoded = DecodeTextKeeping(*bytes);
        std::vector<std::u16string> problems;
        Parse(decoded.text, m_tree, problems);
        std::u16string encodingNote;
        if (decoded.legacy)
            encodingNote = u"not UTF-16 or UTF-8 text, read as Windows-1252";
        else if (decoded.repaired)
            encodingNote = u"an odd number of bytes, the last one dropped";
        m_damage = problems.empty() && encodingNote.empty() ? Damage::None : Damage::Repaired;
        // One report for the whole file, however many lines it lost.
        if (m_damage != Damage::None) {
            std::u16string summary = m_file.u16string() + u": ";
            if (!problems.empty())
                summary += QString::number(problems.size()).toStdU16String() +
                           (problems.size() == 1 ? u" line skipped: " : u" lines skipped, the first: ") +
                           problems.front();
            if (!encodingNote.empty())
                summary += (problems.empty() ? u"" : u"; ") + encodingNote;
            m_problems.push_back(std::move(summary));
        }
        m_signature = signature;
        return 0;
    }

    void ReportReadError(int error)
    {
        m_problems.push_back(m_file.u16string() + u": cannot be read: " + ErrorText(error));
    }

    RegistryResult Change(const std::function<RegistryResult(Tree &)> &apply)
    {
        // No store file (an account without any home folder): nothing is written, least of all below the working
        // folder, where the lock and the file would otherwise land.
        if (m_file.empty())
            return FromErrno(ENOENT);
        std::error_code folderError;
        std::filesystem::create_directories(Folder(), folderError);
        if (folderError)
            return FromErrno(folderError.value());
        // A read-only store file is the user's way of freezing the settings.
        if (::access(m_file.c_str(), W_OK) != 0 && errno != ENOENT)
            return FromErrno(errno);

        WriterLock lock;
        if (const int error = lock.Acquire(m_lockFile))
            return FromErrno(error);
        // Another process may have changed the file since we last looked; never replace a file we could not read.
        if (const int error = Refresh())
            return FromErrno(error);
        Tree changed = m_tree;
        if (RegistryResult result = apply(changed); !result.ok())
            return result;
        if (RegistryResult result = Replace(Serialise(changed)); !result.ok())
            return result;
        m_tree = std::move(changed);
        struct stat info
        {};
        if (::stat(m_file.c_str(), &info) == 0)
            m_signature = SignatureOf(info);
        else
            m_signature.reset();
        m_damage = Damage::None;
        return {};
    }

    RegistryResult Replace(const std::u16string &text)
    {
        if (m_damage != Damage::None) {
            // Never replace what could not be read whole without keeping it first.
            const SetAsideResult kept = SetAsideDamagedFile(m_file, m_damage == Damage::TooLarge);
            if (kept.error != 0) {
                m_problems.push_back(m_file.u16string() + u": the damaged file could not be kept, not replaced: " +
                                     ErrorText(kept.error));
                return FromErrno(kept.error);
            }
            m_problems.push_back(m_file.u16string() + u": the damaged file is kept as " + kept.copy.u16string());
        }
        if (const int error = ReplaceFileContent(m_file, EncodeUtf16Le(text), NewFileAccess::OwnerOnly))
            return FromErrno(error);
        return {};
    }

    const std::filesystem::path m_file;
    const std::filesystem::path m_lockFile;
    Tree m_tree;
    std::optional<FileSignature> m_signature;
    enum class Damage
    {
        None,
        Repaired, // read in part: a copy is kept
        TooLarge, // not read: the file itself is moved aside
    } m_damage = Damage::None;
    std::vector<std::u16string> m_problems;
};

} // namespace

std::unique_ptr<RegistryStore> OpenRegistryStore(const std::filesystem::path &file)
{
    return std::make_unique<FileRegistryStore>(file);
}

std::filesystem::path DefaultRegistryStoreFile()
{
    // The settings folder is absolute or empty (no home at all): then there is no store, rather than one below
    // whatever the working folder happens to be.
    const std::filesystem::path base = SystemEnvironment().ApplicationDataFolder();
    if (base.empty())
        return {};
    return base / StoreFolderName / StoreFileName;
}

} // namespace corvane::platform
