#include "app/command_line.h"

#include "app/build_config.h"
#include "engine/condition_kind.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <map>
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

namespace {

// The options of the kinds that name their own, a line a kind, as the help lists the conditions.
QString KindOptionsHelp()
{
    QString text;
    for (const TConditionKind *kind : ConditionKinds()) {
        const std::span<const TCommandOption> options = kind->CommandOptions();
        if (options.empty())
            continue;
        QString line = u"               "_s;
        for (const TCommandOption &option : options)
            line += QString::fromUtf16(option.option) + u' ' + QString::fromUtf16(option.valueName) + u' ';
        line.chop(1);
        const QString help = kind->CommandHelp();
        // The help stands in the column of the others' help, on a line of its own below options too long for it.
        constexpr qsizetype HelpColumn = 40;
        if (!help.isEmpty()) {
            if (line.size() < HelpColumn)
                line += QString(HelpColumn - line.size(), u' ') + help;
            else
                line += u'\n' + QString(HelpColumn, u' ') + help;
        }
        text += line + u'\n';
    }
    return text;
}

} // namespace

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
           u"Without a switch the main window opens; a second start while one runs does nothing.\n"
           u"\n"
           u"Control from a terminal or a script (the running instance takes the request; without one the program\n"
           u"starts hidden in the tray holding the list):\n"
           u"  "_s +
           programName +
           u" ACTION [CONDITION...] [--any] [--force] [--no-confirm]\n"
           u"    ACTION     --poweroff | --reboot | --suspend | --hibernate | --lock | --logoff\n"
           u"    CONDITION  --in DURATION            after a delay\n"
           u"               --at HH:MM               at a time of day (already passed today: tomorrow)\n"
           u"               --idle DURATION          after that long without user input\n"
           u"               --cpu-below PERCENT --for DURATION\n"
           u"               --after-exit NAME[,NAME...]   when all these programs have closed\n"_s +
           KindOptionsHelp() +
           u"    --any        fire when any condition is met (Or); by default all must be (And)\n"
           u"    --force      \"Force if hung\" for this list\n"
           u"    --no-confirm skip the 20-second confirmation window for this list\n"
           u"    no CONDITION: act now (with the confirmation window unless --no-confirm)\n"
           u"  "_s +
           programName +
           u" --status [--json]   what is scheduled; exit 0 when a list runs, 3 when none\n"
           u"  "_s +
           programName +
           u" --cancel            stop the waiting list\n"
           u"  "_s +
           programName +
           u" --show              show the main window\n"
           u"DURATION is a number with an optional unit, combinable: 90s, 30m, 2h, 1h30m; a bare number means\n"
           u"minutes; 1 second to 365 days. PERCENT is 1 to 99. NAME is a program name as the process list shows it.\n"_s;
}

namespace {

constexpr std::array<std::pair<QStringView, std::int32_t>, 6> ActionWords = {{
    {u"poweroff", TurnOff},
    {u"reboot", Restart},
    {u"suspend", Standby},
    {u"hibernate", Hibernate},
    {u"lock", LockWork},
    {u"logoff", LogOff},
}};

QString Quoted(const QString &text)
{
    return u'\'' + text + u'\'';
}

// Reads the arguments one by one; the first fault ends the reading with a line naming the argument.
class ControlParser
{
public:
    explicit ControlParser(const QStringList &arguments) : m_arguments(arguments) {}

    TControlCommand Parse()
    {
        while (m_error.isEmpty() && m_next < m_arguments.size())
            Take(m_arguments.at(m_next++));
        if (m_error.isEmpty())
            Finish();
        if (!m_error.isEmpty()) {
            m_command.request = ControlRequest::Invalid;
            m_command.error = m_error;
            m_command.list = {};
            m_command.json = false;
        }
        return m_command;
    }

private:
    void Fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }

    std::optional<QString> Value(const QString &option)
    {
        if (m_next >= m_arguments.size()) {
            Fail(u"option "_s + option + u" needs a value"_s);
            return std::nullopt;
        }
        return m_arguments.at(m_next++);
    }

    std::optional<std::int64_t> Duration(const QString &option)
    {
        const std::optional<QString> text = Value(option);
        if (!text)
            return std::nullopt;
        const std::optional<std::int64_t> seconds = ParseDuration(*text);
        if (!seconds)
            Fail(u"invalid duration "_s + Quoted(*text) + u" for "_s + option +
                 u" (a number with s, m or h, 1 second to 365 days)"_s);
        return seconds;
    }

    void SetRequest(ControlRequest request, const QString &option)
    {
        if (m_command.request != ControlRequest::None) {
            Fail(u"option "_s + option + u" cannot be combined with "_s + m_requestOption);
            return;
        }
        m_command.request = request;
        m_requestOption = option;
    }

    void SetListOption(const QString &option)
    {
        m_listOption = option;
        if (option == u"--any"_s)
            m_command.list.orMode = true;
        else if (option == u"--force"_s)
            m_command.list.force = true;
        else
            m_command.list.confirm = false;
    }

    void AddCondition(TShutdownAction action) { m_command.list.conditions.push_back(std::move(action)); }

    void Take(const QString &option)
    {
        for (const auto &[word, kind] : ActionWords) {
            if (option.size() == word.size() + 2 && option.startsWith(u"--"_s) && QStringView(option).mid(2) == word) {
                SetRequest(ControlRequest::Schedule, option);
                m_command.list.actionKind = kind;
                return;
            }
        }
        if (option == u"--status"_s)
            SetRequest(ControlRequest::Status, option);
        else if (option == u"--cancel"_s)
            SetRequest(ControlRequest::Cancel, option);
        else if (option == u"--show"_s)
            SetRequest(ControlRequest::Show, option);
        else if (option == u"--json"_s)
            m_command.json = true;
        else if (option == u"--any"_s || option == u"--force"_s || option == u"--no-confirm"_s)
            SetListOption(option);
        else if (option == u"--in"_s || option == u"--idle"_s) {
            if (const std::optional<std::int64_t> seconds = Duration(option)) {
                TShutdownAction action;
                action.Condition = option == u"--in"_s ? CondDelay : CondIdle;
                action.Seconds = static_cast<std::int32_t>(*seconds);
                AddCondition(std::move(action));
            }
        } else if (option == u"--at"_s) {
            if (const std::optional<QString> text = Value(option)) {
                if (const std::optional<TDateTime> time = ParseTimeOfDay(*text)) {
                    TShutdownAction action;
                    action.Condition = CondExsact;
                    action.ExactTime = *time;
                    AddCondition(std::move(action));
                } else {
                    Fail(u"invalid time of day "_s + Quoted(*text) + u" for --at (HH:MM, 00:00 to 23:59)"_s);
                }
            }
        } else if (option == u"--cpu-below"_s) {
            if (const std::optional<QString> text = Value(option)) {
                bool ok = false;
                const int percent = text->toInt(&ok);
                if (!ok || percent < MinimumCpuPercent || percent > MaximumCpuPercent || text->startsWith(u'+')) {
                    Fail(u"invalid percentage "_s + Quoted(*text) + u" for --cpu-below (1 to 99)"_s);
                } else if (m_pendingCpu) {
                    Fail(u"option --cpu-below "_s + *text + u" follows another --cpu-below without --for"_s);
                } else {
                    m_pendingCpu = percent;
                }
            }
        } else if (option == u"--for"_s) {
            if (!m_pendingCpu) {
                Fail(u"option --for needs a --cpu-below before it"_s);
                return;
            }
            if (const std::optional<std::int64_t> seconds = Duration(option)) {
                TShutdownAction action;
                action.Condition = CondCpu;
                action.CpuLimit = *m_pendingCpu;
                action.Seconds = static_cast<std::int32_t>(*seconds);
                AddCondition(std::move(action));
                m_pendingCpu.reset();
            }
        } else if (option == u"--after-exit"_s) {
            if (const std::optional<QString> text = Value(option)) {
                QStringList names;
                for (const QString &part : text->split(u',')) {
                    const std::optional<QString> name = ParseProgramName(part);
                    if (!name) {
                        Fail(u"invalid program name "_s + Quoted(part) + u" for --after-exit (a name, no folder)"_s);
                        return;
                    }
                    if (!names.contains(*name))
                        names.append(*name);
                }
                TShutdownAction action;
                action.Condition = CondStop;
                action.Programs = names;
                AddCondition(std::move(action));
            }
        } else if (!TakeKindOption(option)) {
            Fail(u"unknown option "_s + Quoted(option));
        }
    }

    // The options of the kinds that name their own: false when option starts none of them.
    bool TakeKindOption(const QString &option)
    {
        for (const TConditionKind *kind : ConditionKinds()) {
            const std::span<const TCommandOption> options = kind->CommandOptions();
            if (options.empty() || option != QStringView(options.front().option))
                continue;
            QVariantMap values;
            std::map<QString, std::pair<QString, QString>> given;
            for (std::size_t i = 0; i < options.size(); ++i) {
                const TCommandOption &each = options[i];
                const QString name = QString::fromUtf16(each.option);
                const QString value = QString::fromUtf16(each.valueName);
                if (i > 0) {
                    if (m_next >= m_arguments.size() || m_arguments.at(m_next) != name) {
                        Fail(u"option "_s + option + u" needs "_s + name + u' ' + value + u" after it"_s);
                        return true;
                    }
                    ++m_next;
                }
                const std::optional<QString> text =
                    m_next < m_arguments.size() ? std::optional(m_arguments.at(m_next)) : std::nullopt;
                if (each.duration) {
                    const std::optional<std::int64_t> seconds = Duration(name);
                    if (!seconds)
                        return true;
                    values.insert(QString::fromUtf16(each.requestKey), static_cast<qint64>(*seconds));
                } else {
                    if (!Value(name))
                        return true;
                    bool ok = false;
                    const qint64 number = text->toLongLong(&ok);
                    if (!ok || text->startsWith(u'+')) {
                        Fail(u"invalid number "_s + Quoted(*text) + u" for "_s + name + u" ("_s + value +
                             u" is a whole number)"_s);
                        return true;
                    }
                    values.insert(QString::fromUtf16(each.requestKey), number);
                }
                given[QString::fromUtf16(each.requestKey)] = {name, *text};
            }
            TShutdownAction action;
            action.Condition = kind->Kind();
            if (const std::optional<TRequestError> error = kind->ReadRequest(values, action)) {
                const auto found = given.find(error->key);
                if (found == given.end())
                    Fail(u"invalid "_s + option + u": "_s + error->message);
                else
                    Fail(u"invalid value "_s + Quoted(found->second.second) + u" for "_s + found->second.first +
                         u" ("_s + error->message + u')');
                return true;
            }
            AddCondition(std::move(action));
            return true;
        }
        return false;
    }

    void Finish()
    {
        if (m_pendingCpu) {
            Fail(u"option --cpu-below needs --for DURATION after it"_s);
            return;
        }
        const bool schedule = m_command.request == ControlRequest::Schedule;
        if (m_command.request == ControlRequest::None) {
            Fail(u"an action is missing (--poweroff, --reboot, --suspend, --hibernate, --lock or --logoff)"_s);
            return;
        }
        if (!schedule && !m_command.list.conditions.empty()) {
            Fail(u"conditions need an action, not "_s + m_requestOption);
            return;
        }
        if (!schedule && !m_listOption.isEmpty()) {
            Fail(u"option "_s + m_listOption + u" needs an action, not "_s + m_requestOption);
            return;
        }
        if (m_command.json && m_command.request != ControlRequest::Status) {
            Fail(u"option --json goes only with --status"_s);
            return;
        }
        for (TShutdownAction &action : m_command.list.conditions) {
            action.ActionKind = m_command.list.actionKind;
            action.Force = m_command.list.force;
        }
    }

    const QStringList &m_arguments;
    qsizetype m_next = 0;
    TControlCommand m_command;
    QString m_requestOption;
    QString m_listOption;
    std::optional<std::int32_t> m_pendingCpu;
    QString m_error;
};

} // namespace

TControlCommand ParseControlCommand(const QStringList &arguments)
{
    if (arguments.isEmpty() || !arguments.first().startsWith(u"--"_s))
        return {};
    const StartSwitch start = ParseStartSwitch(arguments.first());
    if (start == StartSwitch::Help || start == StartSwitch::Version)
        return {};
    return ControlParser(arguments).Parse();
}

std::optional<std::int64_t> ParseDuration(const QString &text)
{
    static const QRegularExpression bare(u"^[0-9]{1,9}$"_s);
    static const QRegularExpression units(u"^(?:([0-9]{1,9})h)?(?:([0-9]{1,9})m)?(?:([0-9]{1,9})s)?$"_s);
    std::int64_t seconds = 0;
    if (bare.match(text).hasMatch()) {
        seconds = text.toLongLong() * 60;
    } else {
        const QRegularExpressionMatch match = units.match(text);
        if (text.isEmpty() || !match.hasMatch())
            return std::nullopt;
        seconds = match.captured(1).toLongLong() * 3600 + match.captured(2).toLongLong() * 60 +
                  match.captured(3).toLongLong();
    }
    if (seconds < MinimumDurationSeconds || seconds > MaximumDurationSeconds)
        return std::nullopt;
    return seconds;
}

std::optional<TDateTime> ParseTimeOfDay(const QString &text)
{
    static const QRegularExpression pattern(u"^([0-9]{1,2}):([0-9]{2})$"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return (hours * 3600 + minutes * 60) * OneSecond;
}

std::optional<QString> ParseProgramName(const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty() || name.contains(u'/') || name == u"."_s || name == u".."_s || name.size() > 255)
        return std::nullopt;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    return name.toLower();
}

std::optional<std::int32_t> ParseActionWord(const QString &word)
{
    for (const auto &[text, kind] : ActionWords) {
        if (word == text)
            return kind;
    }
    return std::nullopt;
}

QString ActionWord(std::int32_t actionKind)
{
    for (const auto &[text, kind] : ActionWords) {
        if (kind == actionKind)
            return text.toString();
    }
    return {};
}

QString VersionText()
{
    return u"Corvane Shutdown "_s + QStringLiteral(CORVANE_VERSION) + u'\n';
}

} // namespace corvane
