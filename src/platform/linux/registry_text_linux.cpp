#include "platform/linux/registry_text_linux.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace corvane::platform::registry_text {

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
constexpr std::size_t DWordDigits = 8;
constexpr std::size_t EscapeDigits = 4;

} // namespace

std::u16string Fold(std::u16string_view text)
{
    return QString::fromRawData(reinterpret_cast<const QChar *>(text.data()), static_cast<qsizetype>(text.size()))
        .toCaseFolded()
        .toStdU16String();
}

static bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
static bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Whether text[i] is half of a surrogate pair whose other half is missing.
static bool IsUnpairedSurrogate(std::u16string_view text, std::size_t i)
{
    const char16_t c = text[i];
    if (IsHighSurrogate(c))
        return i + 1 >= text.size() || !IsLowSurrogate(text[i + 1]);
    if (IsLowSurrogate(c))
        return i == 0 || !IsHighSurrogate(text[i - 1]);
    return false;
}

// Control characters cannot stand in a line of the file as they are.
static bool IsControl(char16_t c)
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

static char16_t HexDigit(unsigned value)
{
    return static_cast<char16_t>(value < 10 ? u'0' + value : u'a' + value - 10);
}

static int HexValue(char16_t c)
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
static void AppendHex(std::u16string &out, std::uint32_t value, std::size_t digits)
{
    for (std::size_t shift = digits * 4; shift > 0; shift -= 4)
        out += HexDigit((value >> (shift - 4)) & 0xF);
}

// The number written by the hexadecimal digits (either case); nothing when any other character is among them.
static std::optional<std::uint32_t> ParseHex(std::u16string_view digits)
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

static void AppendQuoted(std::u16string &out, std::u16string_view text)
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
static std::optional<std::u16string> ParseQuoted(std::u16string_view line, std::size_t &pos)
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

static bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

static std::u16string_view TrimBlanks(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

static std::optional<RegistryValue> ParseValue(std::u16string_view text)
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

} // namespace corvane::platform::registry_text
