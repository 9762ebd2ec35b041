/*
 * Asks the system three things about the running process: the real Windows version through ntdll's
 * RtlGetVersion, whether it runs under WOW64, and the text form of its account's security
 * identifier. Each function stands alone and reports any failure as an empty result rather than an
 * error.
 */
#include "platform/windows/system_info_windows.h"

#include "platform/windows/win32_text.h"

#include <sddl.h>

namespace corvane::platform::windows {

std::optional<SystemVersion> RunningSystemVersion()
{
    // GetVersionEx answers what the manifest claims to support; ntdll's RtlGetVersion tells the truth.
    using RtlGetVersionFunction = LONG(WINAPI *)(OSVERSIONINFOW *);
    // ntdll is mapped into every Win32 process, so a handle lookup is enough and nothing needs
    // loading or freeing.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr)
        return std::nullopt;
    const auto getVersion =
        reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void (*)()>(::GetProcAddress(ntdll, "RtlGetVersion")));
    if (getVersion == nullptr)
        return std::nullopt;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (getVersion(&info) != 0)
        return std::nullopt;
    return SystemVersion{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
}

bool IsWow64()
{
    BOOL wow64 = FALSE;
    return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

std::u16string CurrentAccountSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    std::u16string sid;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The first query only learns the needed size; a size of 0 leaves the buffer empty and skips
    // the second query.
    std::string buffer(size, '\0');
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        wchar_t *text = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
            sid = Utf16(text);
            ::LocalFree(text);
        }
    }
    ::CloseHandle(token);
    return sid;
}

} // namespace corvane::platform::windows
