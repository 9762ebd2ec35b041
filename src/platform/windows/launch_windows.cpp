#include "platform/launch.h"

#include "platform/windows/autostart_windows.h"
#include "platform/windows/win32_text.h"

namespace corvane::platform {

bool StartDetachedProgram(const std::filesystem::path &program, const std::vector<std::u16string> &arguments)
{
    if (program.empty())
        return false;
    // The program is named on its own, so no search path and no shell ever interpret it; the arguments reach it
    // as CommandLineToArgvW splits the quoted line.
    std::wstring line = windows::Wide(windows::CommandLine({program, arguments}));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                          CREATE_NEW_PROCESS_GROUP | CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &startup, &process))
        return false;
    // The new process lives on by itself: nothing here waits for it.
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

} // namespace corvane::platform
