// The environment questions only Windows has, checked against what the environment answers otherwise.
#include "platform/environment.h"
#include "platform/windows/system_info_windows.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::platform {
namespace {

TEST(SystemInfoWindows, TheVersionIsAnNtVersion)
{
    const std::optional<windows::SystemVersion> version = windows::RunningSystemVersion();
    ASSERT_TRUE(version.has_value());
    // NT versions before 6 are rejected; the build number must also be nonzero.
    EXPECT_GE(version->major, 6u);
    EXPECT_GT(version->build, 0u);
}

TEST(SystemInfoWindows, ASixtyFourBitProgramIsNotUnderWow64)
{
    // The test only compiles as a 64-bit program, and such a program is never under WOW64.
    static_assert(sizeof(void *) == 8, "the Windows build is 64-bit");
    EXPECT_FALSE(windows::IsWow64());
}

TEST(SystemInfoWindows, TheAccountSidEndsInTheAccountsIdentifier)
{
    const std::u16string sid = windows::CurrentAccountSid();
    // rfind with position 0 only matches at the start, so this is a prefix check.
    ASSERT_EQ(sid.rfind(u"S-1-5-", 0), 0u) << std::string(sid.begin(), sid.end());
    const std::optional<std::uint32_t> id = SystemEnvironment().AccountId(SystemEnvironment().CurrentUserName());
    ASSERT_TRUE(id.has_value());
    const std::string last = std::to_string(*id);
    // The text after the last dash must equal the environment's account id: "S-1-5-21-…-1001" must
    // match 1001.
    EXPECT_EQ(sid.substr(sid.rfind(u'-') + 1), std::u16string(last.begin(), last.end()));
}

} // namespace
} // namespace corvane::platform
