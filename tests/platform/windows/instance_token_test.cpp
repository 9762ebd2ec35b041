// The single-instance token is a named file mapping, seen by every process of the session.
#include "platform/single_instance.h"
#include "platform/windows/child_process.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <windows.h>

namespace corvane::platform {
namespace {

// Runs the probe program (beside this test) for the token name; its exit status, or nothing when it did not run.
std::optional<DWORD> RunProbe(const std::wstring &name)
{
    return test::RunToEnd(CORVANE_INSTANCE_PROBE_W, L"\"" + name + L"\"");
}

TEST(InstanceTokenWindows, AnotherProcessFindsTheTokenHeldUntilItIsLetGo)
{
    const std::wstring name = L"CorvaneShutdownSRV-test-" + std::to_wstring(::GetCurrentProcessId());
    InstanceTokenResult held = AcquireInstanceToken(std::u16string(name.begin(), name.end()));
    ASSERT_EQ(held.status, InstanceTokenStatus::Acquired);

    EXPECT_EQ(RunProbe(name), DWORD{1}) << "the second process must see the token as held";
    held.token.reset();
    EXPECT_EQ(RunProbe(name), DWORD{0}) << "a released token is free for the next process";
}

TEST(InstanceTokenWindows, TheTokenIsANamedMappingThatAnyoneCanOpen)
{
    const std::wstring name = L"CorvaneShutdownSRV-map-" + std::to_wstring(::GetCurrentProcessId());
    EXPECT_EQ(::OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
    const InstanceTokenResult held = AcquireInstanceToken(std::u16string(name.begin(), name.end()));
    ASSERT_EQ(held.status, InstanceTokenStatus::Acquired);
    const HANDLE opened = ::OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    EXPECT_NE(opened, nullptr);
    if (opened != nullptr)
        ::CloseHandle(opened);
}

TEST(InstanceTokenWindows, ANameTheSystemRefusesFails)
{
    // Only the "Local\" and "Global\" namespaces may appear before a backslash.
    const InstanceTokenResult refused = AcquireInstanceToken(u"No Such Namespace\\Token");
    EXPECT_EQ(refused.status, InstanceTokenStatus::Failed);
    EXPECT_NE(refused.systemError, 0);
    EXPECT_EQ(refused.token, nullptr);
}

} // namespace
} // namespace corvane::platform
