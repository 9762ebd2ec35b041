// Which characters name no file, and which paths name a share of another machine.
#include "platform/path_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::platform {
namespace {

TEST(PathRulesWindows, ForbidsWhatNoNameMayHoldButKeepsPathSyntax)
{
    const std::u16string_view forbidden = ForbiddenPathCharacters();
    for (const char16_t c : std::u16string_view(u"<>\"|*\x01\x09\x1f"))
        EXPECT_NE(forbidden.find(c), std::u16string_view::npos) << static_cast<int>(c);
    // Separators, the drive's colon, the "\\?\" prefix and ordinary punctuation appear in paths to real files.
    for (const char16_t c : std::u16string_view(u"\\/:?. -_~#%&'()[]{}$+,;=@!\x20\x7f\u00e9"))
        EXPECT_EQ(forbidden.find(c), std::u16string_view::npos) << static_cast<int>(c);
    EXPECT_EQ(forbidden.find(u'\0'), std::u16string_view::npos) << "NUL is the caller's own rule";
}

TEST(PathRulesWindows, NetworkPathsAreSharesOfOtherMachines)
{
    struct Case
    {
        std::u16string_view path;
        bool network;
    };
    const Case cases[] = {
        {u"\\\\server\\share\\x.txt", true},
        {u"//server/share/x.txt", true},
        {u"\\/server/share", true},
        {u"\\\\?\\UNC\\server\\share\\x.txt", true},
        {u"\\\\?\\unc\\server\\share", true},
        {u"\\\\.\\UNC\\server\\share", true},
        {u"//?/UNC/server/share", true},
        // The long-path and device namespaces on this machine.
        {u"\\\\?\\C:\\folder\\x.txt", false},
        {u"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\x.txt", false},
        {u"\\\\.\\PhysicalDrive0", false},
        {u"\\\\.\\C:", false},
        {u"\\\\?\\UNCLE\\x", false},
        {u"C:\\folder\\x.txt", false},
        {u"\\folder\\x.txt", false},
        {u"folder\\\\x.txt", false},
        {u"\\", false},
        {u"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsNetworkPath(c.path), c.network) << std::string(c.path.begin(), c.path.end());
}

} // namespace
} // namespace corvane::platform
