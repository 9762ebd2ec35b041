// The Desktop Entry format: what autostart entries are written in, and what installed programs' entries are read
// from.

#include "platform/linux/desktop_entry.h"

#include <QString>

#include <string_view>

namespace corvane::platform {

namespace linux_backend {

namespace {

// Characters after which the format wants an argument quoted.
constexpr std::string_view ReservedCharacters = " \t\n\"'\\><~|&;$*?#()`";
// Characters that stay special inside quotes and take a backslash there.
constexpr std::string_view QuotedEscapes = "\"`$\\";
constexpr std::string_view EntryFileSuffix = ".desktop";
constexpr char FieldCodeMark = '%';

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
    const std::optional<std::string> program = Utf8(command.program.native());
    if (!program || program->empty())
        return std::nullopt;
    std::string line = QuoteArgument(*program);
    for (const std::u16string &argument : command.arguments)
        line += ' ' + QuoteArgument(QString::fromStdU16String(argument).toStdString());
    return EscapeDesktopString(line);
}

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

} // namespace linux_backend

} // namespace corvane::platform
