#include "app/command_line.h"

#include "app/build_config.h"

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr std::array<std::pair<QStringView, StartSwitch>, 7> Switches = {{
    {u"/startup", StartSwitch::Startup},
    {u"/restart", StartSwitch::Restart},
    {u"/install", StartSwitch::Install},
    {u"/erase", StartSwitch::Erase},
    {u"/eraseintel", StartSwitch::Erase},
    {u"--help", StartSwitch::Help},
    {u"--version", StartSwitch::Version},
}};

} // namespace

StartSwitch ParseStartSwitch(const QString &firstArgument)
{
    for (const auto &[text, value] : Switches) {
        if (firstArgument == text)
            return value;
    }
    return StartSwitch::Normal;
}

QString UsageText(const QString &programName)
{
    return u"Usage: "_s + programName +
           u" [SWITCH]\n"
           u"Powers the computer off, restarts, suspends, hibernates, locks or logs off, at once or on a condition.\n"
           u"\n"
           u"Only the first argument counts, written exactly as below:\n"
           u"  /startup     start hidden in the notification area (the autostart entry uses it)\n"
           u"  /install     open the welcome page in the web browser and exit\n"
           u"  /erase       remove the autostart entry and the portable settings beside the program, and exit\n"
           u"  /eraseintel  the same as /erase\n"
           u"  --help       show this text and exit\n"
           u"  --version    show the version and exit\n"
           u"\n"
           u"Without a switch the main window opens; a second start while one runs does nothing.\n"_s;
}

QString VersionText()
{
    return u"Corvane Shutdown "_s + QStringLiteral(CORVANE_VERSION) + u'\n';
}

} // namespace corvane
