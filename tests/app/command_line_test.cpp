// The first argument decides what the program does, compared exactly; and the post-install page follows the
// keyboards' languages.

#include "app/command_line.h"
#include "app/post_install.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

TEST(CommandLine, OnlyTheExactSwitchesCount)
{
    struct Case
    {
        QString argument;
        StartSwitch expected;
    };
    const Case cases[] = {
        {QString(), StartSwitch::Normal},
        {u"/startup"_s, StartSwitch::Startup},
        {u"/restart"_s, StartSwitch::Restart},
        {u"/install"_s, StartSwitch::Install},
        {u"/erase"_s, StartSwitch::Erase},
        {u"/eraseintel"_s, StartSwitch::Erase},
        {u"--help"_s, StartSwitch::Help},
        {u"--version"_s, StartSwitch::Version},
        {u"/ERASE"_s, StartSwitch::Normal},
        {u"/Startup"_s, StartSwitch::Normal},
        {u"/erasefull"_s, StartSwitch::Normal},
        {u"/erase "_s, StartSwitch::Normal},
        {u"erase"_s, StartSwitch::Normal},
        {u"-h"_s, StartSwitch::Normal},
        {u"/path/to/a document.txt"_s, StartSwitch::Normal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        EXPECT_EQ(ParseStartSwitch(c.argument), c.expected);
    }
}

TEST(PostInstallPage, AListedKeyboardLanguageLeadsToThePartnerElseToTheMaker)
{
    struct Case
    {
        const char *name;
        std::vector<std::uint16_t> languages;
        bool listed;
    };
    const Case cases[] = {
        {"German", {7}, true},
        {"English then Swiss German (sublanguage in the high byte)", {0x0409, 0x0807}, true},
        {"Belarusian", {35}, true},
        {"English only", {9, 0x0809}, false},
        {"Chinese", {4}, false},
        {"none", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasListedKeyboardLanguage(c.languages), c.listed);
    }
    EXPECT_FALSE(HasListedKeyboardLanguage({0x2A, 0xFF})) << "values above 39 never match";

    const QString partner = PostInstallAddress(true, false, u"shutdown"_s);
    const QString maker = PostInstallAddress(false, false, u"shutdown"_s);
    EXPECT_TRUE(partner.endsWith(u"?utm_source=shutdown"_s)) << partner.toStdString();
    EXPECT_TRUE(maker.endsWith(u"?utm_source=shutdown"_s)) << maker.toStdString();
    EXPECT_NE(partner, maker);
    EXPECT_EQ(PostInstallAddress(true, true, u"shutdown"_s), partner);
    EXPECT_TRUE(PostInstallAddress(false, true, u"shutdown"_s).isEmpty()) << "quiet opens nothing for the maker";
    EXPECT_TRUE(PostInstallAddress(false, false, u"a&b=c#d"_s).endsWith(u"?utm_source=a%26b%3Dc%23d"_s));
}

} // namespace
} // namespace corvane
