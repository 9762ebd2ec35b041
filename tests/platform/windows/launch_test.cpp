// Starting a program as a process of its own, and the session's keyboard languages.
#include "platform/keyboard_layouts.h"
#include "platform/launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <windows.h>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

std::filesystem::path Probe()
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / CORVANE_INSTANCE_PROBE_W;
}

TEST(LaunchWindows, TheProgramStartsWithItsArgumentsUnchanged)
{
    // A file name with blanks and a quote-free trailing part: it only arrives whole if the quoting is right.
    const std::filesystem::path target = std::filesystem::temp_directory_path() /
                                         (L"corvane launched " + std::to_wstring(::GetCurrentProcessId()) + L".txt");
    std::filesystem::remove(target);
    ASSERT_TRUE(StartDetachedProgram(Probe(), {u"touch", target.u16string()}));
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!std::filesystem::exists(target) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(std::filesystem::exists(target));
    std::filesystem::remove(target);
}

TEST(LaunchWindows, AMissingProgramIsNotStarted)
{
    EXPECT_FALSE(StartDetachedProgram({}, {}));
    EXPECT_FALSE(StartDetachedProgram(Probe().parent_path() / L"no such program.exe", {}));
}

TEST(KeyboardLayoutsWindows, EveryLanguageIsAKnownPrimaryLanguage)
{
    // Wine's prefix has at least the layout of its locale.
    const std::vector<std::uint16_t> languages = KeyboardLanguages();
    ASSERT_FALSE(languages.empty());
    for (const std::uint16_t language : languages) {
        EXPECT_NE(language, LANG_NEUTRAL);
        EXPECT_LE(language, 0x3FF) << "a primary language has ten bits";
    }
}

} // namespace
} // namespace corvane::platform
