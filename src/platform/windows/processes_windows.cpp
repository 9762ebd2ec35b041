#include "platform/processes.h"

#include <windows.h>

#include <tlhelp32.h>

namespace corvane::platform {

namespace {

class ToolhelpProcessLister final : public ProcessLister
{
public:
    std::optional<std::vector<ProcessEntry>> ListProcesses() override
    {
        const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return std::nullopt;
        std::vector<ProcessEntry> processes;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
            // Identifier 0 is the system's idle process, not a program.
            if (entry.th32ProcessID == 0)
                continue;
            const std::wstring_view file(entry.szExeFile);
            const std::size_t slash = file.find_last_of(L"\\/");
            const std::wstring_view name = slash == std::wstring_view::npos ? file : file.substr(slash + 1);
            processes.push_back(
                {static_cast<std::int64_t>(entry.th32ProcessID), std::u16string(name.begin(), name.end())});
        }
        ::CloseHandle(snapshot);
        return processes;
    }

    bool ProcessExists(std::int64_t pid) override
    {
        if (pid < 1 || pid > static_cast<std::int64_t>(MAXDWORD))
            return false;
        const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
        if (process == nullptr)
            // A process this account may not look at still exists.
            return ::GetLastError() == ERROR_ACCESS_DENIED;
        // An ended process whose handle someone still holds keeps its identifier: it is not running.
        const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        ::CloseHandle(process);
        return running;
    }
};

} // namespace

bool AskProcessToEnd(std::int64_t pid)
{
    if (pid < 1 || pid > static_cast<std::int64_t>(MAXDWORD))
        return false;
    struct Search
    {
        DWORD pid;
        bool told;
    } search{static_cast<DWORD>(pid), false};
    // Every top-level window of the process is asked to close, as the session's end would ask it.
    ::EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto *found = reinterpret_cast<Search *>(parameter);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == found->pid && ::PostMessageW(window, WM_CLOSE, 0, 0))
                found->told = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.told;
}

std::unique_ptr<ProcessLister> CreateProcessLister()
{
    return std::make_unique<ToolhelpProcessLister>();
}

} // namespace corvane::platform
