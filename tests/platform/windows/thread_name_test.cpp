// Thread names on Windows: what the system's debuggers and crash dumps read back.
#include "platform/thread_name.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <windows.h>

namespace corvane::platform {
namespace {

using GetDescription = HRESULT(WINAPI *)(HANDLE, PWSTR *);

GetDescription SystemGetDescription()
{
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<GetDescription>(
                        reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "GetThreadDescription")))
                  : nullptr;
}

std::wstring OwnThreadName(GetDescription get)
{
    PWSTR description = nullptr;
    if (FAILED(get(::GetCurrentThread(), &description)) || description == nullptr)
        return L"(unreadable)";
    std::wstring name(description);
    ::LocalFree(description);
    return name;
}

TEST(ThreadNameWindows, TheSystemReadsTheNameBack)
{
    const GetDescription get = SystemGetDescription();
    if (get == nullptr)
        GTEST_SKIP() << "this system keeps no thread names";
    std::wstring seen;
    // A thread of its own, so the test runner's main thread keeps its name.
    std::thread([&] {
        NameCurrentThread("corvane-log");
        seen = OwnThreadName(get);
    }).join();
    EXPECT_EQ(seen, L"corvane-log");
}

} // namespace
} // namespace corvane::platform
