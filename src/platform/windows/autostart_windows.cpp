#include "platform/windows/autostart_windows.h"

#include "platform/windows/win32_text.h"

#include <cerrno>

namespace corvane::platform {

namespace windows {

namespace {

// Quotes one argument so that CommandLineToArgvW gives it back unchanged: backslashes count only before a quote.
void AppendQuoted(std::u16string &line, std::u16string_view argument)
{
    if (!line.empty())
        line += u' ';
    line += u'"';
    std::size_t backslashes = 0;
    for (const char16_t unit : argument) {
        if (unit == u'\\') {
            ++backslashes;
            continue;
        }
        if (unit == u'"')
            backslashes = backslashes * 2 + 1;
        line.append(backslashes, u'\\');
        backslashes = 0;
        line += unit;
    }
    // Backslashes before the closing quote are doubled, or it would be taken as part of the argument.
    line.append(backslashes * 2, u'\\');
    line += u'"';
}

class RunKeyEntries final : public AutostartEntries
{
public:
    explicit RunKeyEntries(std::u16string key) : m_key(std::move(key)) {}

    int Write(const std::u16string &name, const AutostartCommand &command) override
    {
        HKEY key = nullptr;
        const std::wstring path = Wide(m_key);
        LONG error = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
        if (error != ERROR_SUCCESS)
            return static_cast<int>(error);
        const std::wstring line = Wide(CommandLine(command));
        // One value, set in one call: the entry is the old one or the new one, never a part.
        error = ::RegSetValueExW(key, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(line.c_str()),
                                 static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
        return static_cast<int>(error);
    }

    int Remove(const std::u16string &name) override
    {
        HKEY key = nullptr;
        const std::wstring path = Wide(m_key);
        LONG error = ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key);
        if (error == ERROR_SUCCESS) {
            error = ::RegDeleteValueW(key, Wide(name).c_str());
            ::RegCloseKey(key);
        }
        if (error == ERROR_FILE_NOT_FOUND)
            return ENOENT;
        return static_cast<int>(error);
    }

    std::u16string Location(const std::u16string &name) const override
    {
        return u"HKEY_CURRENT_USER\\" + m_key + u"\\" + name;
    }

private:
    std::u16string m_key;
};

} // namespace

std::u16string CommandLine(const AutostartCommand &command)
{
    std::u16string line;
    AppendQuoted(line, command.program.u16string());
    for (const std::u16string &argument : command.arguments)
        AppendQuoted(line, argument);
    return line;
}

std::unique_ptr<AutostartEntries> OpenAutostartEntriesInKey(const std::u16string &key)
{
    return std::make_unique<RunKeyEntries>(key);
}

} // namespace windows

// On Windows the entries are values of the Run key; there is no folder, and the one given names nothing.
std::unique_ptr<AutostartEntries> OpenAutostartEntries(const std::filesystem::path &)
{
    return windows::OpenAutostartEntriesInKey(windows::kRunKey);
}

std::filesystem::path DefaultAutostartFolder()
{
    return {};
}

} // namespace corvane::platform
