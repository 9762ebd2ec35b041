// The session's keyboard layouts as the X server, the environment and the system's defaults name them, and the
// language each layout stands for.

#include "platform/keyboard_layouts.h"
#include "platform/linux/keyboard_layouts_xkb.h"
#include "helpers/dbus_mock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using ::testing::ElementsAre;

namespace corvane::platform::linux_backend {
namespace {

using namespace std::string_literals;

// Tests that pin down how the Linux backend finds the session's keyboard layouts from the X
// server's rules-names property, the keymap's symbols string, the system defaults file and the
// environment, and how each layout maps to a numeric language. The rules-names property is a run
// of NUL-separated fields, and the layout list is read from its third field. Each parser returns
// nullopt, not an empty list, when no layout name is found.
TEST(KeyboardLayouts, TheServersRulesNamesGiveTheLayoutField)
{
    EXPECT_THAT(LayoutsFromRulesNames("evdev\0pc105\0us,de\0,nodeadkeys\0grp:alt_shift_toggle\0"s),
                ::testing::Optional(ElementsAre("us", "de")));
    EXPECT_THAT(LayoutsFromRulesNames("evdev\0pc105\0fr\0"s), ::testing::Optional(ElementsAre("fr")));
    EXPECT_EQ(LayoutsFromRulesNames("evdev\0pc105\0\0\0\0"s), std::nullopt);
    EXPECT_EQ(LayoutsFromRulesNames("evdev\0pc105"s), std::nullopt);
    EXPECT_EQ(LayoutsFromRulesNames(""s), std::nullopt);
}

// The leading "pc" part is dropped and parenthesised variants are cut off. A name that repeats
// appears once, so "pc+fr+fr(oss):2" yields only "fr". Other parts such as "inet" and "group" stay
// in the list.
TEST(KeyboardLayouts, TheKeymapsSymbolsGiveTheLayoutsInGroupOrder)
{
    EXPECT_THAT(LayoutsFromSymbolsName("pc+us+de:2+inet(evdev)"), ::testing::Optional(ElementsAre("us", "de", "inet")));
    EXPECT_THAT(LayoutsFromSymbolsName("pc+de(nodeadkeys)+ru:2+us:3+inet(evdev)+group(alt_shift_toggle)"),
                ::testing::Optional(ElementsAre("de", "ru", "us", "inet", "group")));
    EXPECT_THAT(LayoutsFromSymbolsName("pc+fr+fr(oss):2"), ::testing::Optional(ElementsAre("fr")));
    EXPECT_EQ(LayoutsFromSymbolsName("pc"), std::nullopt);
    EXPECT_EQ(LayoutsFromSymbolsName(""), std::nullopt);
}

// The last XKBLAYOUT line wins, single or double quotes are removed and the space after the comma
// is trimmed. A key that only ends in XKBLAYOUT, like MYXKBLAYOUT, is not read.
TEST(KeyboardLayouts, TheSystemDefaultsFileIsReadAsTheShellWouldAssignIt)
{
    const std::string file = "# KEYBOARD CONFIGURATION FILE\n"
                             "XKBMODEL=\"pc105\"\n"
                             "XKBLAYOUT=\"us\"\n"
                             "XKBVARIANT=\",\"\n"
                             "XKBLAYOUT='gb, ru'\n"
                             "BACKSPACE=\"guess\"\n";
    EXPECT_THAT(LayoutsFromKeyboardDefaults(file), ::testing::Optional(ElementsAre("gb", "ru")));
    EXPECT_THAT(LayoutsFromKeyboardDefaults("XKBLAYOUT=de\n"), ::testing::Optional(ElementsAre("de")));
    EXPECT_EQ(LayoutsFromKeyboardDefaults("XKBLAYOUT=\"\"\n"), std::nullopt);
    EXPECT_EQ(LayoutsFromKeyboardDefaults("XKBMODEL=pc105\nMYXKBLAYOUT=de\n"), std::nullopt);
}

TEST(KeyboardLayouts, EachLayoutStandsForItsLanguage)
{
    struct Case
    {
        const char *layout;
        std::optional<std::uint16_t> language;
    };
    // The variant suffix is ignored and outer spaces are trimmed, but matching is case-sensitive,
    // so "DE" finds nothing. "at" and "ch" give the same value as "de".
    const Case cases[] = {
        {"de", 7},          {"de(nodeadkeys)", 7},
        {"at", 7},          {"ch", 7},
        {"us", 9},          {"gb", 9},
        {"es", 10},         {"latam", 10},
        {"fr", 12},         {"ca", 12},
        {"it", 16},         {"jp", 17},
        {"kr", 18},         {"nl", 19},
        {"pt", 22},         {"br", 22},
        {"ru", 25},         {"se", 29},
        {"ua", 34},         {"by", 35},
        {" ru ", 25},       {"xx", std::nullopt},
        {"", std::nullopt}, {"DE", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(PrimaryLanguageOfLayout(c.layout), c.language);
    }
}

TEST(KeyboardLayouts, WithoutADisplayTheEnvironmentNamesTheLayouts)
{
    // The empty DISPLAY sends KeyboardLanguages to XKB_DEFAULT_LAYOUT. The unknown "xx" is dropped
    // rather than leaving a gap, so the result is 9, 7 in listed order.
    const test::ScopedEnvironmentVariable noDisplay("DISPLAY", QByteArray());
    const test::ScopedEnvironmentVariable layouts("XKB_DEFAULT_LAYOUT", "us,de(nodeadkeys),xx");
    EXPECT_THAT(KeyboardLanguages(), ElementsAre(9, 7));
}

TEST(KeyboardLayouts, AListSkipsBlanksAndEmptyItems)
{
    // Items are trimmed, and empty items between commas or after a trailing comma are dropped.
    EXPECT_THAT(SplitLayoutList(" us , ,de,"), ElementsAre("us", "de"));
    EXPECT_THAT(SplitLayoutList(""), ::testing::IsEmpty());
}

} // namespace
} // namespace corvane::platform::linux_backend
