/*
 * Gives the calling thread a name through SetThreadDescription, looked up at run time so that
 * systems without it simply leave the thread unnamed.
 */
#include "platform/thread_name.h"

#include <windows.h>

#include <string>

namespace corvane::platform {

void NameCurrentThread(const char *name)
{
    // SetThreadDescription exists from Windows 10 1607 on; earlier systems keep no thread names.
    using SetDescription = HRESULT(WINAPI *)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto set = kernel ? reinterpret_cast<SetDescription>(
                                  reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")))
                            : nullptr;
    if (!set)
        return;
    std::wstring wide;
    // Each byte is widened as it stands, so only ASCII and Latin-1 names come through unchanged;
    // name must not be null.
    for (const char *c = name; *c != '\0'; ++c)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    set(GetCurrentThread(), wide.c_str());
}

} // namespace corvane::platform
