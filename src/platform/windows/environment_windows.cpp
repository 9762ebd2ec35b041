/*
 * Gives the program its Windows environment: shell folders, the running executable, the user's
 * name and account number, opening addresses, and checking or ending other processes by
 * identifier. SystemEnvironment hands out one WindowsEnvironment shared by every caller, and the
 * language folder is derived from that executable's path. Process calls turn away identifiers
 * outside 1 to MAXDWORD before asking the system, and close each handle they open before
 * returning.
 */
#include "platform/environment.h"

#include "platform/windows/pe_image.h"
#include "platform/windows/win32_text.h"

#include <shellapi.h>
#include <shlobj.h>

namespace corvane::platform {

namespace {

constexpr wchar_t kLanguageFolderName[] = L"Language";

// An empty path means the shell could not answer; callers test for empty rather than an error.
std::filesystem::path KnownFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return {};
    return std::filesystem::path(path);
}

class WindowsEnvironment final : public Environment
{
public:
    std::filesystem::path HomeFolder() const override { return KnownFolder(CSIDL_PROFILE); }
    // Falls back to a Documents folder below the profile when the shell names none; empty only
    // when both are unknown.
    std::filesystem::path DocumentsFolder() const override
    {
        std::filesystem::path documents = KnownFolder(CSIDL_PERSONAL);
        if (documents.empty() && !HomeFolder().empty())
            documents = HomeFolder() / L"Documents";
        return documents;
    }
    std::filesystem::path ApplicationDataFolder() const override { return KnownFolder(CSIDL_APPDATA); }
    std::filesystem::path ProgramsFolder() const override { return KnownFolder(CSIDL_PROGRAM_FILES); }
    std::filesystem::path CommonProgramsFolder() const override { return KnownFolder(CSIDL_PROGRAM_FILES_COMMON); }

    std::filesystem::path ExecutablePath() const override
    {
        // An empty path when the module's file cannot be found.
        return windows::ModuleFile(nullptr).value_or(std::filesystem::path());
    }

    std::u16string CurrentUserName() const override
    {
        wchar_t name[257] = {};
        DWORD length = static_cast<DWORD>(std::size(name));
        if (!::GetUserNameW(name, &length) || length == 0)
            return {};
        // The length counts the terminator.
        return windows::Utf16(std::wstring_view(name, length - 1));
    }

    // Only a name that resolves to a user account gets a number; groups, aliases and domains give
    // nullopt.
    std::optional<std::uint32_t> AccountId(const std::u16string &name) const override
    {
        if (name.empty())
            return std::nullopt;
        const std::wstring account = windows::Wide(name);
        BYTE sid[SECURITY_MAX_SID_SIZE] = {};
        DWORD sidSize = sizeof(sid);
        wchar_t domain[256] = {};
        DWORD domainSize = static_cast<DWORD>(std::size(domain));
        SID_NAME_USE use = SidTypeUnknown;
        if (!::LookupAccountNameW(nullptr, account.c_str(), sid, &sidSize, domain, &domainSize, &use) ||
            use != SidTypeUser || !::IsValidSid(sid))
            return std::nullopt;
        // The account's relative identifier: the last part of its security identifier.
        const UCHAR parts = *::GetSidSubAuthorityCount(sid);
        // A security identifier with no sub-authorities has no relative identifier to give.
        if (parts == 0)
            return std::nullopt;
        return static_cast<std::uint32_t>(*::GetSidSubAuthority(sid, parts - 1));
    }

    bool OpenAddress(const std::u16string &address) override
    {
        const std::wstring target = windows::Wide(address);
        // ShellExecuteW reports success with a value above 32.
        return reinterpret_cast<INT_PTR>(
                   ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
    }

    ProcessAccessResult OpenProcess(std::int64_t pid) override
    {
        // Zero and anything wider than a DWORD cannot name a process, so the system is not asked.
        if (pid < 1 || pid > static_cast<std::int64_t>(MAXDWORD))
            return {ProcessAccess::NotFound, ERROR_INVALID_PARAMETER};
        // Opening with terminate rights only tests whether ending it would be allowed; the handle
        // is closed at once.
        const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
        if (process != nullptr) {
            ::CloseHandle(process);
            return {ProcessAccess::Granted, 0};
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED)
            return {ProcessAccess::Denied, error};
        // The system answers an unknown identifier with "invalid parameter".
        if (error == ERROR_INVALID_PARAMETER)
            return {ProcessAccess::NotFound, error};
        return {ProcessAccess::Failed, error};
    }

    bool ProcessHasEnded(std::int64_t pid) override
    {
        if (pid < 1 || pid > static_cast<std::int64_t>(MAXDWORD))
            return false;
        // A process that cannot be opened, for any reason, is reported as not ended.
        const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
        if (process == nullptr)
            return false;
        // A zero timeout polls: the handle is signalled only once the process has exited.
        const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        ::CloseHandle(process);
        return ended;
    }

    SystemCallResult TerminateProcess(std::int64_t pid, int exitCode) override
    {
        // The own process ends through ExitProcess with the given code, which does not return.
        if (pid == CurrentProcessId())
            ::ExitProcess(static_cast<UINT>(exitCode));
        if (pid < 1 || pid > static_cast<std::int64_t>(MAXDWORD))
            return {false, ERROR_INVALID_PARAMETER};
        const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
        if (process == nullptr)
            return {false, ::GetLastError()};
        const bool ended = ::TerminateProcess(process, static_cast<UINT>(exitCode));
        const DWORD error = ended ? 0 : ::GetLastError();
        ::CloseHandle(process);
        return {ended, error};
    }

    std::int64_t CurrentProcessId() const override { return ::GetCurrentProcessId(); }
};

} // namespace

Environment &SystemEnvironment()
{
    // Built on the first call and shared by all later ones.
    static WindowsEnvironment environment;
    return environment;
}

// For C:\Apps\Corvane\corvane.exe the result is C:\Apps\Corvane\Language; an empty executable
// gives an empty path.
std::filesystem::path LanguageFolderFor(const std::filesystem::path &executable)
{
    // On Windows the language files always travel with the program, installed or portable.
    if (executable.empty())
        return {};
    return executable.parent_path() / kLanguageFolderName;
}

std::filesystem::path ProgramLanguageFolder()
{
    return LanguageFolderFor(SystemEnvironment().ExecutablePath());
}

} // namespace corvane::platform
