#include "platform/autostart.h"

#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/linux/desktop_entry.h"

#include <QString>

#include <cerrno>
#include <string_view>
#include <system_error>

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

namespace {

constexpr char AutostartSubfolder[] = "autostart";
constexpr char IconName[] = "corvane-shutdown";

class DesktopAutostartEntries final : public AutostartEntries
{
public:
    explicit DesktopAutostartEntries(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    int Write(const std::u16string &name, const AutostartCommand &command) override
    {
        const std::optional<std::string> exec = linux_backend::DesktopExecValue(command);
        if (!exec)
            return EILSEQ;
        if (m_folder.empty())
            return ENOENT;
        std::error_code error;
        std::filesystem::create_directories(m_folder, error);
        if (error)
            return error.value();
        const std::string text = "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=" +
                                 linux_backend::EscapeDesktopString(QString::fromStdU16String(name).toStdString()) +
                                 "\n"
                                 "Exec=" +
                                 *exec +
                                 "\n"
                                 "Icon=" +
                                 IconName +
                                 "\n"
                                 "Terminal=false\n"
                                 "X-GNOME-Autostart-enabled=true\n";
        return ReplaceFileContent(File(name), text);
    }

    int Remove(const std::u16string &name) override
    {
        if (m_folder.empty())
            return ENOENT;
        std::error_code error;
        if (std::filesystem::remove(File(name), error))
            return 0;
        return error ? error.value() : ENOENT;
    }

    std::u16string Location(const std::u16string &name) const override
    {
        return QString::fromStdString(File(name).native()).toStdU16String();
    }

private:
    std::filesystem::path File(const std::u16string &name) const
    {
        return m_folder / linux_backend::DesktopEntryFileName(name);
    }

    std::filesystem::path m_folder;
};

} // namespace

std::unique_ptr<AutostartEntries> OpenAutostartEntries(const std::filesystem::path &folder)
{
    return std::make_unique<DesktopAutostartEntries>(folder);
}

std::filesystem::path DefaultAutostartFolder()
{
    const std::filesystem::path config = SystemEnvironment().ApplicationDataFolder();
    return config.empty() ? std::filesystem::path() : config / AutostartSubfolder;
}

} // namespace corvane::platform
