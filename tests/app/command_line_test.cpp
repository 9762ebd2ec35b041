// The first argument decides what the program does, compared exactly; control command lines become a list or a
// usage error; and the post-install page follows the keyboards' languages.

#include "app/command_line.h"
#include "app/control_protocol.h"
#include "app/post_install.h"
#include "engine/condition_kind.h"
#include "engine/request_limits.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

// Each case gives ParseStartSwitch a single first argument. Only the seven exact spellings listed
// first pick a switch, and both "/erase" and "/eraseintel" give Erase. A change of case, a
// trailing space, a longer word, a missing slash, the short "-h" or a file path all fall back to
// StartSwitch::Normal.
TEST(CommandLine, OnlyTheExactSwitchesCount)
{
    struct Case
    {
        // The raw first argument. The default-constructed QString in the first case stands for a
        // start with no argument at all.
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
        // The loop hides which case failed, so the argument is attached to any failure message.
        SCOPED_TRACE(c.argument.toStdString());
        EXPECT_EQ(ParseStartSwitch(c.argument), c.expected);
    }
}

// Builds a TShutdownAction that has only its kind, action and force set. The helpers below start
// from it and fill only the fields their kind uses. actionKind defaults to TurnOff and force to
// false, which is what a plain --poweroff list carries in the cases below.
TShutdownAction Condition(std::int32_t kind, std::int32_t actionKind = TurnOff, bool force = false)
{
    TShutdownAction action;
    action.Condition = kind;
    action.ActionKind = actionKind;
    action.Force = force;
    return action;
}

// Seconds are stored already converted. A bare number on the command line counts as minutes, so
// "--in 30" is expected as Delay(1800), and "--in 1h30m" as Delay(5400).
TShutdownAction Delay(std::int32_t seconds, std::int32_t actionKind = TurnOff, bool force = false)
{
    TShutdownAction action = Condition(CondDelay, actionKind, force);
    action.Seconds = seconds;
    return action;
}

// Always keeps the default action and force. "--idle 20m" is expected as Idle(1200).
TShutdownAction Idle(std::int32_t seconds)
{
    TShutdownAction action = Condition(CondIdle);
    action.Seconds = seconds;
    return action;
}

// ExactTime counts from midnight in OneSecond units. 23:00 is (23 * 3600 + 0) * OneSecond, that is
// 82800 OneSecond. "0:05" is 300 OneSecond, so a one-digit hour is accepted.
TShutdownAction At(int hours, int minutes, std::int32_t actionKind = TurnOff)
{
    TShutdownAction action = Condition(CondExsact, actionKind);
    action.ExactTime = (hours * 3600 + minutes * 60) * OneSecond;
    return action;
}

// The percentage goes in CpuLimit and the --for period in Seconds. "--cpu-below 10 --for 5m" is
// expected as Cpu(10, 300).
TShutdownAction Cpu(std::int32_t percent, std::int32_t seconds)
{
    TShutdownAction action = Condition(CondCpu);
    action.CpuLimit = percent;
    action.Seconds = seconds;
    return action;
}

// The names are taken exactly as given. The parser lower-cases and drops repeats, so
// "rsync,FFmpeg,rsync" is expected as {"rsync", "ffmpeg"}.
TShutdownAction Programs(QStringList names)
{
    TShutdownAction action = Condition(CondStop);
    action.Programs = std::move(names);
    return action;
}

// A condition of a kind that reads its own options, by its control word.
TShutdownAction Reading(const QString &word, std::int32_t threshold, std::int32_t seconds,
                        std::int32_t actionKind = TurnOff)
{
    // Looks up a kind by its control word in ConditionKinds(). Threshold and Seconds are both set
    // even when one is zero, so a battery reading gets Seconds 0 and a playback reading gets
    // Threshold 0.
    for (const TConditionKind *kind : ConditionKinds()) {
        if (kind->ControlWord() == word) {
            TShutdownAction action = Condition(kind->Kind(), actionKind);
            action.Threshold = threshold;
            action.Seconds = seconds;
            return action;
        }
    }
    // An unknown word fails the running test, so a misspelt word cannot quietly become a wrong
    // expectation.
    ADD_FAILURE() << "no kind " << word.toStdString();
    return {};
}

TEST(ControlCommandLine, GoodAndBadCommandLines)
{
    struct Case
    {
        QStringList arguments;
        ControlRequest request;
        // The expected list. It stays default-constructed for every request but Schedule, and the
        // loop compares it for all cases, so Status, Cancel, Show and bad usage must all leave
        // command.list at its default.
        TListRequest list = {};
        // True only for "--status --json". The same switch after an action is bad usage.
        bool json = false;
        // For bad usage: a piece of the one-line message, which names the offending argument.
        QString errorNames = {};
    };
    // Mirrors the field order of TListRequest. confirm defaults to true because only --no-confirm
    // turns it off, as the hibernate case shows.
    const auto list = [](std::int32_t kind, std::vector<TShutdownAction> conditions, bool orMode = false,
                         bool force = false, bool confirm = true) {
        return TListRequest{kind, std::move(conditions), orMode, force, confirm};
    };
    // When the first argument is a start switch or a plain path, the rest is not read as a control
    // line, so "--help --poweroff" gives None. For --in, 525600 minutes (31536000 s, 365 days) is
    // the most accepted; "525601" and "366d" are refused. Units must run from large to small
    // ("30m1h" is refused). --any sets orMode. Each --for belongs to the reading before it, and
    // "--in" cannot stand in for it.
    const Case cases[] = {
        // Not control command lines: the documented switches and a plain start decide.
        {{}, ControlRequest::None},
        {{u"/startup"_s}, ControlRequest::None},
        {{u"--help"_s, u"--poweroff"_s}, ControlRequest::None},
        {{u"--version"_s}, ControlRequest::None},
        {{u"/path/to/a document.txt"_s, u"--in"_s}, ControlRequest::None},

        {{u"--poweroff"_s}, ControlRequest::Schedule, list(TurnOff, {})},
        {{u"--poweroff"_s, u"--in"_s, u"30"_s}, ControlRequest::Schedule, list(TurnOff, {Delay(1800)})},
        {{u"--reboot"_s, u"--in"_s, u"90s"_s}, ControlRequest::Schedule, list(Restart, {Delay(90, Restart)})},
        {{u"--in"_s, u"1h30m"_s, u"--suspend"_s}, ControlRequest::Schedule, list(Standby, {Delay(5400, Standby)})},
        {{u"--hibernate"_s, u"--in"_s, u"2h"_s, u"--force"_s, u"--no-confirm"_s},
         ControlRequest::Schedule,
         list(Hibernate, {Delay(7200, Hibernate, true)}, false, true, false)},
        {{u"--poweroff"_s, u"--at"_s, u"23:00"_s, u"--idle"_s, u"20m"_s, u"--any"_s},
         ControlRequest::Schedule,
         list(TurnOff, {At(23, 0), Idle(1200)}, true)},
        {{u"--poweroff"_s, u"--at"_s, u"0:05"_s}, ControlRequest::Schedule, list(TurnOff, {At(0, 5)})},
        {{u"--poweroff"_s, u"--after-exit"_s, u"rsync,FFmpeg,rsync"_s, u"--cpu-below"_s, u"10"_s, u"--for"_s, u"5m"_s},
         ControlRequest::Schedule,
         list(TurnOff, {Programs({u"rsync"_s, u"ffmpeg"_s}), Cpu(10, 300)})},
        {{u"--lock"_s, u"--in"_s, u"1s"_s}, ControlRequest::Schedule, list(LockWork, {Delay(1, LockWork)})},
        {{u"--logoff"_s, u"--in"_s, u"525600"_s}, ControlRequest::Schedule, list(LogOff, {Delay(31536000, LogOff)})},
        {{u"--poweroff"_s, u"--net-below"_s, u"20"_s, u"--for"_s, u"5m"_s, u"--battery-below"_s, u"15"_s, u"--any"_s},
         ControlRequest::Schedule,
         list(TurnOff, {Reading(u"network"_s, 20, 300), Reading(u"battery"_s, 15, 0)}, true)},
        {{u"--suspend"_s, u"--after-playback"_s, u"90s"_s, u"--in"_s, u"2h"_s},
         ControlRequest::Schedule,
         list(Standby, {Reading(u"playback"_s, 0, 90, Standby), Delay(7200, Standby)})},
        {{u"--status"_s}, ControlRequest::Status},
        {{u"--status"_s, u"--json"_s}, ControlRequest::Status, {}, true},
        {{u"--cancel"_s}, ControlRequest::Cancel},
        {{u"--show"_s}, ControlRequest::Show},

        // Bad usage.
        {{u"--poweroff"_s, u"--in"_s, u"banana"_s}, ControlRequest::Invalid, {}, false, u"'banana'"_s},
        {{u"--poweroff"_s, u"--in"_s, u"0s"_s}, ControlRequest::Invalid, {}, false, u"'0s'"_s},
        {{u"--poweroff"_s, u"--in"_s, u"366d"_s}, ControlRequest::Invalid, {}, false, u"'366d'"_s},
        {{u"--poweroff"_s, u"--in"_s, u"525601"_s}, ControlRequest::Invalid, {}, false, u"'525601'"_s},
        {{u"--poweroff"_s, u"--in"_s, u"30m1h"_s}, ControlRequest::Invalid, {}, false, u"'30m1h'"_s},
        {{u"--poweroff"_s, u"--in"_s, u"-5"_s}, ControlRequest::Invalid, {}, false, u"'-5'"_s},
        {{u"--poweroff"_s, u"--in"_s}, ControlRequest::Invalid, {}, false, u"--in"_s},
        {{u"--poweroff"_s, u"--cpu-below"_s, u"150"_s, u"--for"_s, u"5m"_s},
         ControlRequest::Invalid,
         {},
         false,
         u"'150'"_s},
        {{u"--poweroff"_s, u"--cpu-below"_s, u"0"_s, u"--for"_s, u"5m"_s},
         ControlRequest::Invalid,
         {},
         false,
         u"'0'"_s},
        {{u"--poweroff"_s, u"--cpu-below"_s, u"10"_s}, ControlRequest::Invalid, {}, false, u"--cpu-below"_s},
        {{u"--poweroff"_s, u"--for"_s, u"5m"_s}, ControlRequest::Invalid, {}, false, u"--for"_s},
        {{u"--poweroff"_s, u"--net-below"_s, u"0"_s, u"--for"_s, u"5m"_s},
         ControlRequest::Invalid,
         {},
         false,
         u"'0' for --net-below"_s},
        {{u"--poweroff"_s, u"--net-below"_s, u"20"_s, u"--for"_s, u"0s"_s},
         ControlRequest::Invalid,
         {},
         false,
         u"'0s'"_s},
        {{u"--poweroff"_s, u"--net-below"_s, u"20"_s},
         ControlRequest::Invalid,
         {},
         false,
         u"--net-below needs --for DURATION"_s},
        {{u"--poweroff"_s, u"--net-below"_s, u"20"_s, u"--in"_s, u"5m"_s},
         ControlRequest::Invalid,
         {},
         false,
         u"--net-below needs --for"_s},
        {{u"--poweroff"_s, u"--net-below"_s, u"fast"_s, u"--for"_s, u"5m"_s},
         ControlRequest::Invalid,
         {},
         false,
         u"'fast'"_s},
        {{u"--poweroff"_s, u"--after-playback"_s, u"0"_s}, ControlRequest::Invalid, {}, false, u"'0'"_s},
        {{u"--poweroff"_s, u"--after-playback"_s}, ControlRequest::Invalid, {}, false, u"--after-playback"_s},
        {{u"--poweroff"_s, u"--battery-below"_s, u"0"_s},
         ControlRequest::Invalid,
         {},
         false,
         u"'0' for --battery-below (must be an integer from 1 to 99)"_s},
        {{u"--poweroff"_s, u"--battery-below"_s, u"100"_s}, ControlRequest::Invalid, {}, false, u"'100'"_s},
        {{u"--poweroff"_s, u"--battery-below"_s, u"+5"_s}, ControlRequest::Invalid, {}, false, u"'+5'"_s},
        {{u"--poweroff"_s, u"--reboot"_s}, ControlRequest::Invalid, {}, false, u"--reboot"_s},
        {{u"--poweroff"_s, u"--at"_s, u"25:00"_s}, ControlRequest::Invalid, {}, false, u"'25:00'"_s},
        {{u"--poweroff"_s, u"--at"_s, u"23:60"_s}, ControlRequest::Invalid, {}, false, u"'23:60'"_s},
        {{u"--poweroff"_s, u"--after-exit"_s, u"/usr/bin/rsync"_s},
         ControlRequest::Invalid,
         {},
         false,
         u"'/usr/bin/rsync'"_s},
        {{u"--poweroff"_s, u"--after-exit"_s, u"rsync,,ffmpeg"_s}, ControlRequest::Invalid, {}, false, u"''"_s},
        {{u"--poweroff"_s, u"--frobnicate"_s}, ControlRequest::Invalid, {}, false, u"'--frobnicate'"_s},
        {{u"--in"_s, u"30m"_s}, ControlRequest::Invalid, {}, false, u"action"_s},
        {{u"--status"_s, u"--cancel"_s}, ControlRequest::Invalid, {}, false, u"--cancel"_s},
        {{u"--status"_s, u"--in"_s, u"5m"_s}, ControlRequest::Invalid, {}, false, u"--status"_s},
        {{u"--cancel"_s, u"--force"_s}, ControlRequest::Invalid, {}, false, u"--force"_s},
        {{u"--poweroff"_s, u"--json"_s}, ControlRequest::Invalid, {}, false, u"--json"_s},
        {{u"--startup"_s}, ControlRequest::Invalid, {}, false, u"'--startup'"_s},
        // Exact values: no trailing newline, no surrounding spaces.
        {{u"--poweroff"_s, u"--in"_s, u"30\n"_s}, ControlRequest::Invalid, {}, false, u"'30\\n'"_s},
        {{u"--poweroff"_s, u"--in"_s, u" 30"_s}, ControlRequest::Invalid, {}, false, u"' 30'"_s},
        {{u"--poweroff"_s, u"--at"_s, u"1:05\n"_s}, ControlRequest::Invalid, {}, false, u"'1:05\\n'"_s},
        {{u"--poweroff"_s, u"--cpu-below"_s, u" 50"_s, u"--for"_s, u"5m"_s},
         ControlRequest::Invalid,
         {},
         false,
         u"' 50'"_s},
        {{u"--poweroff"_s, u"--battery-below"_s, u"10\n"_s}, ControlRequest::Invalid, {}, false, u"'10\\n'"_s},
        {{u"--poweroff"_s, u"--after-exit"_s, u"rsync, ffmpeg"_s}, ControlRequest::Invalid, {}, false, u"' ffmpeg'"_s},
    };
    // Every case is checked on request, list, json and error together. A good line that leaves an
    // error text, or a bad one that leaves a list, fails too.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const TControlCommand command = ParseControlCommand(c.arguments);
        EXPECT_EQ(command.request, c.request);
        EXPECT_TRUE(command.list == c.list);
        EXPECT_EQ(command.json, c.json);
        if (c.request == ControlRequest::Invalid) {
            // The offending value is quoted with its control characters escaped. "30\n" shows up
            // as '30\n' with a backslash and an n, which keeps the message on the one line the
            // next check demands.
            EXPECT_TRUE(command.error.contains(c.errorNames)) << command.error.toStdString();
            EXPECT_FALSE(command.error.contains(u'\n'));
        } else {
            EXPECT_TRUE(command.error.isEmpty()) << command.error.toStdString();
        }
    }
}

TEST(ControlCommandLine, ActionWordsGoBothWays)
{
    // Assumes the action kinds from TurnOff to LogOff are consecutive integers, and that each one
    // has a word that parses back to the same kind.
    for (std::int32_t kind = TurnOff; kind <= LogOff; ++kind)
        EXPECT_EQ(ParseActionWord(ActionWord(kind)), kind);
    // ActionWord gives an empty string for the value 6. ParseActionWord yields no kind for
    // "PowerOff", so action words are matched case-sensitively.
    EXPECT_TRUE(ActionWord(6).isEmpty());
    EXPECT_FALSE(ParseActionWord(u"PowerOff"_s));
}

TEST(ControlCommandLine, AListCrossesTheBusUnchanged)
{
    // What the command line sends is what the running instance reads back.
    const TControlCommand command = ParseControlCommand({u"--reboot"_s,     u"--at"_s,
                                                         u"23:00"_s,        u"--idle"_s,
                                                         u"20m"_s,          u"--after-exit"_s,
                                                         u"rsync,ffmpeg"_s, u"--cpu-below"_s,
                                                         u"10"_s,           u"--for"_s,
                                                         u"5m"_s,           u"--in"_s,
                                                         u"90s"_s,          u"--net-below"_s,
                                                         u"20"_s,           u"--for"_s,
                                                         u"5m"_s,           u"--after-playback"_s,
                                                         u"2m"_s,           u"--battery-below"_s,
                                                         u"10"_s,           u"--any"_s,
                                                         u"--force"_s,      u"--no-confirm"_s});
    ASSERT_EQ(command.request, ControlRequest::Schedule);
    const TListRequest &list = command.list;
    // The parsed list is turned into bus maps with ConditionMaps and read back with
    // ListFromControlArguments, which is the path a Schedule call takes. Every field must survive
    // this round trip, including the two --for periods, each bound to its own reading.
    const auto read = ListFromControlArguments(ActionWord(list.actionKind), ConditionMaps(list), list.orMode,
                                               list.force, list.confirm);
    // read holds a TListRequest on success and the error QString otherwise.
    ASSERT_TRUE(std::holds_alternative<TListRequest>(read));
    EXPECT_TRUE(std::get<TListRequest>(read) == list);
}

// A list of n conditions on both doors: the command line's arguments and the bus's maps.
struct Conditions
{
    // The command-line spelling of the conditions, without the action word.
    QStringList arguments;
    // The bus maps that must produce the same list as the arguments.
    TConditionMaps maps;
};

// Each repetition adds "--in 5m" to the arguments and a delay map of 300 seconds to the maps, so
// count equal conditions reach both parsers, as the ConditionsPerList cases need.
Conditions Delays(int count)
{
    Conditions made;
    for (int i = 0; i < count; ++i) {
        made.arguments << u"--in"_s << u"5m"_s;
        made.maps.append({{u"kind"_s, u"delay"_s}, {u"seconds"_s, 300}});
    }
    return made;
}

Conditions Names(const QStringList &names)
{
    // A single programs condition. The arguments join the names with commas after --after-exit,
    // and the map carries them as a list under "names".
    return {{u"--after-exit"_s, names.join(u',')}, {{{u"kind"_s, u"programs"_s}, {u"names"_s, names}}}};
}

// Makes distinct names padded on the left with 'p' up to length: i = 3 with length 8 gives
// "ppppppp3". They must be distinct because the parser drops repeated names, which would bring the
// count back under the limit being tested.
QStringList Numbered(int count, qsizetype length = 8)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QString::number(i).rightJustified(length, u'p'));
    return names;
}

TEST(ControlRequests, BothDoorsReadTheSameValuesExactlyAndWithinTheLimits)
{
    using namespace request_limits;
    struct Case
    {
        const char *name;
        Conditions given;
        // Whether both the command line and the bus must take the input. A refused case must be
        // refused by both.
        bool accepted;
    };
    // The same text goes to both sides, so a stray newline or space reaches both parsers.
    const auto time = [](const QString &at) {
        return Conditions{{u"--at"_s, at}, {{{u"kind"_s, u"time"_s}, {u"at"_s, at}}}};
    };
    // The bus value is given separately. A good one is a number (50), while the bad ones stay
    // strings such as " 50", which is how a malformed value would arrive over the bus.
    const auto cpu = [](const QString &percent, const QVariant &bus) {
        return Conditions{{u"--cpu-below"_s, percent, u"--for"_s, u"5m"_s},
                          {{{u"kind"_s, u"cpu"_s}, {u"percent"_s, bus}, {u"seconds"_s, 300}}}};
    };
    const Case cases[] = {
        {"a time of day", time(u"01:05"_s), true},
        {"a time with a trailing newline", time(u"01:05\n"_s), false},
        {"a time with a leading space", time(u" 01:05"_s), false},
        {"a time with a trailing space", time(u"01:05 "_s), false},
        {"a percentage", cpu(u"50"_s, 50), true},
        {"a percentage with a leading space", cpu(u" 50"_s, u" 50"_s), false},
        {"a percentage with a trailing newline", cpu(u"50\n"_s, u"50\n"_s), false},
        {"a name with a space inside", Names({u"Web Content"_s}), true},
        {"a name with surrounding spaces", Names({u"rsync"_s, u" ffmpeg"_s}), false},
        {"a name with a newline", Names({u"rsync\n"_s}), false},
        {"a name of the longest length", Names({QString(NameLength, u'a')}), true},
        {"a name one longer", Names({QString(NameLength + 1, u'a')}), false},
        {"the most names", Names(Numbered(NamesPerCondition)), true},
        {"one name more", Names(Numbered(NamesPerCondition + 1)), false},
        {"the most names of the longest length", Names(Numbered(NamesPerCondition, NameLength)), true},
        {"the most conditions", Delays(ConditionsPerList), true},
        {"one condition more", Delays(ConditionsPerList + 1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The command line gets "--poweroff" in front. The bus call uses "poweroff" with and-mode,
        // no force and confirm on, the defaults that line implies, so for an accepted case the two
        // lists must compare equal.
        const TControlCommand command = ParseControlCommand(QStringList{u"--poweroff"_s} + c.given.arguments);
        const auto read = ListFromControlArguments(u"poweroff"_s, c.given.maps, false, false, true);
        if (c.accepted) {
            EXPECT_EQ(command.request, ControlRequest::Schedule) << command.error.toStdString();
            ASSERT_TRUE(std::holds_alternative<TListRequest>(read)) << std::get<QString>(read).toStdString();
            EXPECT_TRUE(std::get<TListRequest>(read) == command.list) << "both doors read the same list";
        } else {
            EXPECT_EQ(command.request, ControlRequest::Invalid);
            EXPECT_TRUE(std::holds_alternative<QString>(read));
        }
    }
}

TEST(ControlRequests, AValueTooBigOrForgedIsRefusedWithAShortEscapedMessage)
{
    // huge has ten million characters. forged puts a newline and then text shaped like a log line
    // into a value, to show whether errors copy values verbatim.
    const QString huge(10'000'000, u'x');
    const QString forged = u"x\n00:00:00 Err (common): Function: Forged Message: y"_s;
    std::vector<QString> errors;
    // The six command lines cover: a huge duration, a huge program list, a huge unknown argument,
    // a forged time, a forged unknown argument, and one argument more than
    // request_limits::Arguments.
    for (const QStringList &arguments :
         {QStringList{u"--poweroff"_s, u"--in"_s, huge}, QStringList{u"--poweroff"_s, u"--after-exit"_s, huge},
          QStringList{u"--poweroff"_s, huge}, QStringList{u"--poweroff"_s, u"--at"_s, forged},
          QStringList{u"--poweroff"_s, forged}, QStringList(request_limits::Arguments + 1, u"--force"_s)}) {
        const TControlCommand command = ParseControlCommand(arguments);
        EXPECT_EQ(command.request, ControlRequest::Invalid);
        errors.push_back(command.error);
    }
    // A delay map with any key, so the bus has to refuse a huge or multi-line key without
    // repeating it whole.
    const auto map = [](const QString &key, const QVariant &value) {
        return TConditionMaps{{{u"kind"_s, u"delay"_s}, {key, value}}};
    };
    // The bus cases: the action word, the kind, a key, program names and a time value, each huge
    // or forged, plus one empty map more than ConditionsPerList allows.
    for (const auto &[action, conditions] : std::vector<std::pair<QString, TConditionMaps>>{
             {huge, {}},
             {forged, {}},
             {u"poweroff"_s, TConditionMaps{{{u"kind"_s, huge}}}},
             {u"poweroff"_s, TConditionMaps{{{u"kind"_s, forged}}}},
             {u"poweroff"_s, map(huge, 5)},
             {u"poweroff"_s, map(forged, 5)},
             {u"poweroff"_s, TConditionMaps{{{u"kind"_s, u"programs"_s}, {u"names"_s, QStringList{forged, huge}}}}},
             {u"poweroff"_s, TConditionMaps{{{u"kind"_s, u"time"_s}, {u"at"_s, huge}}}},
             {u"poweroff"_s, TConditionMaps(request_limits::ConditionsPerList + 1)},
         }) {
        const auto read = ListFromControlArguments(action, conditions, false, false, true);
        ASSERT_TRUE(std::holds_alternative<QString>(read));
        errors.push_back(std::get<QString>(read));
    }
    // Whichever side produced it, every error stays under 300 characters and holds no control
    // character, so the newline in forged must come out escaped.
    for (const QString &error : errors) {
        // Only the first 300 characters are traced, so a failure does not print ten million of
        // them.
        SCOPED_TRACE(error.left(300).toStdString());
        EXPECT_LT(error.size(), 300);
        for (const QChar c : error)
            EXPECT_NE(c.category(), QChar::Other_Control);
    }
}

TEST(ControlRequests, ArgumentsThatAreNoUtf8NameNoProgram)
{
    // The entries are raw bytes as the process receives them. 0xE9 and 0xFF standing alone are not
    // valid UTF-8.
    const char *const argv[] = {"corvane-shutdown", "--poweroff", "--after-exit", "caf\xE9", "--in", "5m\xFF"};
    // CommandLineArguments drops argv[0], hence 5 entries from 6. It keeps each byte that is not
    // valid UTF-8 as the lone surrogate 0xDC00 plus that byte, so 0xE9 becomes 0xDCE9 instead of
    // being lost.
    const QStringList arguments = CommandLineArguments(6, argv);
    ASSERT_EQ(arguments.size(), 5);
    EXPECT_EQ(arguments.at(2), u"caf"_s + QChar(static_cast<char16_t>(0xDCE9)));
    const TControlCommand command = ParseControlCommand(arguments);
    EXPECT_EQ(command.request, ControlRequest::Invalid);
    // The error writes that surrogate back as the escaped byte \xE9, so the quoted name matches
    // what was typed.
    EXPECT_TRUE(command.error.contains(u"'caf\\xE9'"_s)) << command.error.toStdString();

    // Valid multi-byte UTF-8 decodes normally, including a character outside the Basic
    // Multilingual Plane, as the expected names show.
    const char *const utf8[] = {"corvane-shutdown", "--poweroff", "--after-exit", "caf\xC3\xA9,\xF0\x9F\x98\x80"};
    const TControlCommand good = ParseControlCommand(CommandLineArguments(4, utf8));
    ASSERT_EQ(good.request, ControlRequest::Schedule) << good.error.toStdString();
    EXPECT_EQ(good.list.conditions.at(0).Programs, (QStringList{u"caf\u00e9"_s, u"\U0001F600"_s}));
    // A sequence cut off at the end of an argument keeps its lead byte as a surrogate, and a valid
    // sequence before a stray byte still decodes.
    const char *const broken[] = {"p", "a\xC3", "\xC3\xA9\xE9"};
    EXPECT_EQ(CommandLineArguments(3, broken), (QStringList{u"a"_s + QChar(static_cast<char16_t>(0xDCC3)),
                                                            u"\u00e9"_s + QChar(static_cast<char16_t>(0xDCE9))}));
}

TEST(PostInstallPage, AListedKeyboardLanguageLeadsToThePartnerElseToTheMaker)
{
    struct Case
    {
        const char *name;
        std::vector<std::uint16_t> languages;
        bool listed;
    };
    // Going by the case names, the sublanguage sits in the high byte. Matching therefore uses the
    // low byte: 0x0807 counts as 7, while 0x0409 and 0x0809 count as 9, which is not listed. One
    // listed entry anywhere in the list is enough, and an empty list gives false.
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
    // 0x2A is 42 and 0xFF is 255, both above 39.
    EXPECT_FALSE(HasListedKeyboardLanguage({0x2A, 0xFF})) << "values above 39 never match";

    // The first argument tells whether a listed language was found and the second asks for quiet.
    // Both addresses end with the source as the utm_source query, and they must differ from each
    // other.
    const QString partner = PostInstallAddress(true, false, u"shutdown"_s);
    const QString maker = PostInstallAddress(false, false, u"shutdown"_s);
    EXPECT_TRUE(partner.endsWith(u"?utm_source=shutdown"_s)) << partner.toStdString();
    EXPECT_TRUE(maker.endsWith(u"?utm_source=shutdown"_s)) << maker.toStdString();
    EXPECT_NE(partner, maker);
    // Quiet keeps the same address when a language is listed, but gives an empty address
    // otherwise, so nothing is opened.
    EXPECT_EQ(PostInstallAddress(true, true, u"shutdown"_s), partner);
    EXPECT_TRUE(PostInstallAddress(false, true, u"shutdown"_s).isEmpty()) << "quiet opens nothing for the maker";
    // The source is percent-encoded, so its &, = and # become %26, %3D and %23 and cannot add
    // query parameters or a fragment.
    EXPECT_TRUE(PostInstallAddress(false, false, u"a&b=c#d"_s).endsWith(u"?utm_source=a%26b%3Dc%23d"_s));
}

} // namespace
} // namespace corvane
