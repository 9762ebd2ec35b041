// The Desktop Entry format: what autostart entries are written in, and what installed programs' entries are read
// from.

#include "platform/linux/desktop_entry.h"

#include <QString>

#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::platform {

namespace linux_backend {

namespace {

// Characters after which the format wants an argument quoted.
constexpr std::string_view ReservedCharacters = " \t\n\"'\\><~|&;$*?#()`";
// Characters that stay special inside quotes and take a backslash there.
constexpr std::string_view QuotedEscapes = "\"`$\\";
constexpr std::string_view EntryFileSuffix = ".desktop";
constexpr char FieldCodeMark = '%';

// Quotes an argument only when it is empty or holds a reserved character, then backslash-escapes
// the characters that stay special inside quotes: a b"c becomes "a b\"c", while abc stays as it
// is; a "%" is doubled in both cases.
std::string QuoteArgument(const std::string &argument)
{
    std::string quoted;
    const bool needsQuotes = argument.empty() || argument.find_first_of(ReservedCharacters) != std::string::npos;
    if (needsQuotes)
        quoted += '"';
    for (const char c : argument) {
        if (needsQuotes && QuotedEscapes.find(c) != std::string_view::npos)
            quoted += '\\';
        // A single "%" would start a field code that the launcher replaces.
        if (c == FieldCodeMark)
            quoted += FieldCodeMark;
        quoted += c;
    }
    if (needsQuotes)
        quoted += '"';
    return quoted;
}

// Tests for valid UTF-8 by a round trip: decoding replaces invalid sequences, so the re-encoded
// bytes then differ from the input.
std::optional<std::string> Utf8(const std::string &bytes)
{
    const QByteArray raw = QByteArray::fromStdString(bytes);
    if (QString::fromUtf8(raw).toUtf8() != raw)
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<std::string> DesktopExecValue(const AutostartCommand &command)
{
    // An empty program path also gives nothing.
    const std::optional<std::string> program = Utf8(command.program.native());
    if (!program || program->empty())
        return std::nullopt;
    std::string line = QuoteArgument(*program);
    // Each argument is quoted on its own and joined with single spaces; the whole line is escaped
    // afterwards, so a backslash added by quoting is written as two.
    for (const std::u16string &argument : command.arguments)
        line += ' ' + QuoteArgument(QString::fromStdU16String(argument).toStdString());
    return EscapeDesktopString(line);
}

// Spaces are not escaped here, though UnescapeDesktopString also resolves "\s".
std::string EscapeDesktopString(const std::string &text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Keeps ASCII letters and digits, lowercased, and turns each run of other characters between them
// into one dash, dropping leading and trailing runs: "Corvane Shutdown!" becomes
// "corvane-shutdown.desktop", and a name with no ASCII letter or digit gives just ".desktop".
std::string DesktopEntryFileName(const std::u16string &name)
{
    std::string file;
    bool pendingDash = false;
    for (const char16_t c : name) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        const bool upper = c >= u'A' && c <= u'Z';
        if (!letter && !upper) {
            pendingDash = !file.empty();
            continue;
        }
        if (pendingDash)
            file += '-';
        pendingDash = false;
        file += static_cast<char>(upper ? c - u'A' + u'a' : c);
    }
    return file + std::string(EntryFileSuffix);
}

namespace {

constexpr std::string_view EntryGroup = "[Desktop Entry]";
constexpr std::string_view TrueValue = "true";
constexpr std::string_view LocalisedNamePrefix = "Name[";
constexpr std::string_view EnvProgram = "env";

// Strips spaces, tabs and carriage returns at both ends, so CRLF line ends come off too; an
// all-blank text gives an empty view.
std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view Blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// The arguments of an Exec value: split at unquoted blanks, double quotes removed and the backslash escapes inside
// them resolved.
std::vector<std::string> ExecArguments(std::string_view exec)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    // Blanks end an argument only outside quotes; each double quote toggles quoting and is
    // dropped, so a"b c"d is the single argument "ab cd".
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
            if (inArgument)
                arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
            continue;
        }
        // Set for a quote too, so "" alone still makes an empty argument.
        inArgument = true;
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i + 1 < exec.size()) {
            // A backslash keeps the character after it and drops itself, inside quotes or not; a
            // backslash at the very end falls to the plain branch and is kept.
            current += exec[++i];
        } else {
            current += c;
        }
    }
    if (inArgument)
        arguments.push_back(std::move(current));
    return arguments;
}

std::string FileNameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text)
{
    DesktopEntry entry;
    bool inEntryGroup = false;
    bool groupSeen = false;
    std::set<std::string, std::less<>> seen;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        // The first group header must be [Desktop Entry]; every later header, even a second
        // [Desktop Entry], clears inEntryGroup, so keys are read only from the first group.
        if (line.front() == '[') {
            if (!groupSeen && line != EntryGroup)
                return std::nullopt;
            inEntryGroup = !groupSeen;
            groupSeen = true;
            continue;
        }
        // A key line before any group header makes the whole text fail.
        if (!groupSeen)
            return std::nullopt;
        const std::size_t equals = line.find('=');
        if (!inEntryGroup || equals == std::string_view::npos)
            continue;
        const std::string_view key = Trimmed(line.substr(0, equals));
        // The first occurrence of a key wins, even when its value is empty.
        if (!seen.emplace(key).second)
            continue;
        const std::string value = UnescapeDesktopString(Trimmed(line.substr(equals + 1)));
        // For the key "Name[pt_BR]" the localised name is stored under "pt_BR"; any key not listed
        // here is ignored.
        if (key == "Type")
            entry.type = value;
        else if (key == "Name")
            entry.name = value;
        else if (key == "Exec")
            entry.exec = value;
        else if (key == "TryExec")
            entry.tryExec = value;
        else if (key == "Icon")
            entry.icon = value;
        else if (key == "NoDisplay")
            entry.noDisplay = value == TrueValue;
        else if (key == "Hidden")
            entry.hidden = value == TrueValue;
        else if (key.starts_with(LocalisedNamePrefix) && key.ends_with(']'))
            entry.localisedNames.emplace(
                key.substr(LocalisedNamePrefix.size(), key.size() - LocalisedNamePrefix.size() - 1), value);
    }
    // Reached without a group by a text of only comments and blank lines, which never gets to the
    // checks inside the loop.
    if (!groupSeen)
        return std::nullopt;
    return entry;
}

std::string UnescapeDesktopString(std::string_view value)
{
    std::string text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash as the last character is kept as a plain character.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (const char next = value[++i]) {
        case 's':
            text += ' ';
            break;
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case 'r':
            text += '\r';
            break;
        default:
            // "\\" and any escape the format does not name keep the character after the backslash: an Exec value's
            // own quoting ("\\"" inside quotes) is resolved when its arguments are split.
            if (next != '\\')
                text += '\\';
            text += next;
        }
    }
    return text;
}

// For "env LANG=C /usr/bin/foo --x" the arguments with "=" after env are skipped and "foo" is
// returned; "/usr/bin/env" counts as env as well, and an env followed only by assignments gives an
// empty string.
std::string DesktopExecProgram(std::string_view exec)
{
    const std::vector<std::string> arguments = ExecArguments(exec);
    auto argument = arguments.begin();
    if (argument != arguments.end() && FileNameOf(*argument) == EnvProgram) {
        ++argument;
        while (argument != arguments.end() && argument->find('=') != std::string::npos)
            ++argument;
    }
    return argument == arguments.end() ? std::string() : FileNameOf(*argument);
}

// For "sr_RS.UTF-8@latin" the candidates are sr_RS@latin, sr_RS, sr@latin and sr, tried in that
// order; "de" alone tries only "de".
std::string LocalisedDesktopName(const DesktopEntry &entry, std::string_view locale)
{
    // lang_COUNTRY.ENCODING@MODIFIER: the encoding plays no part in the match.
    const std::size_t at = locale.find('@');
    const std::string_view modifier = at == std::string_view::npos ? std::string_view() : locale.substr(at);
    const std::string_view withoutModifier = locale.substr(0, at);
    const std::string_view langCountry = withoutModifier.substr(0, withoutModifier.find('.'));
    const std::string_view lang = langCountry.substr(0, langCountry.find('_'));
    const bool hasCountry = lang.size() != langCountry.size();
    std::vector<std::string> candidates;
    if (hasCountry && !modifier.empty())
        candidates.push_back(std::string(langCountry) + std::string(modifier));
    if (hasCountry)
        candidates.emplace_back(langCountry);
    if (!modifier.empty())
        candidates.push_back(std::string(lang) + std::string(modifier));
    candidates.emplace_back(lang);
    for (const std::string &candidate : candidates) {
        // An empty lang, as from an empty locale or one starting with "_", matches nothing, so the
        // plain Name is returned.
        if (const auto found = entry.localisedNames.find(candidate);
            !lang.empty() && found != entry.localisedNames.end())
            return found->second;
    }
    return entry.name;
}

} // namespace linux_backend

} // namespace corvane::platform
