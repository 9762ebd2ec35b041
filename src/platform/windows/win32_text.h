#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace corvane::platform::windows {

// On Windows wchar_t is a UTF-16 code unit, so both string types hold the same units.
inline std::wstring Wide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

inline std::u16string Utf16(std::wstring_view text)
{
    return std::u16string(text.begin(), text.end());
}

/// The system's own words for an error number, without the trailing line break.
inline std::u16string SystemMessage(DWORD error)
{
    wchar_t *buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr)
        ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        text = L"error " + std::to_wstring(error);
    return Utf16(text);
}

} // namespace corvane::platform::windows
