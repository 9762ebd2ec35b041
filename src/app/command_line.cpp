/*
 * Reads the program's arguments in two ways. The first argument alone, matched exactly, picks a
 * start switch. An argument list whose first entry starts with "--" is read as a control request
 * for a running instance. ControlParser consumes the arguments left to right into a
 * TControlCommand, whose request turns Invalid with the first fault's message. The condition
 * options come from each kind's CommandOptions table, which also feeds the help text, so parsing
 * and usage follow the same table. CommandLineArguments turns argv into strings and keeps each
 * byte that is not UTF-8 as a lone surrogate.
 */
#include "app/command_line.h"

#include "app/build_config.h"
#include "engine/condition_kind.h"
#include "engine/request_limits.h"

#include <QStringDecoder>
#include <QVariant>

#include <algorithm>
#include <array>
#include <map>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The comparison is exact and case-sensitive. Both "/erase" and "/eraseintel" give Erase.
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

// A linear scan; anything else, including an empty argument, gives Normal.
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
    // Each line is indented 15 spaces and lists the kind's options and value names separated by
    // spaces; the trailing space is chopped off. Only kinds that have options get a line.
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
        // A 30-character line gets 10 spaces so its help starts at column 40. A 45-character line
        // gets its help on the next line after 40 spaces.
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
    // mid(13) drops 13 of the first kind line's 15 leading spaces, so that line continues after
    // the 13 characters of "    CONDITION" and its options start at column 15 like the later
    // lines.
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
           u"    CONDITION"_s +
           KindOptionsHelp().mid(13) +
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
           u"minutes; 1 second to 365 days. PERCENT is 1 to 99. NAME is a program name as the process list shows it.\n"
           u"At most "_s +
           QString::number(request_limits::ConditionsPerList) + u" conditions and "_s +
           QString::number(request_limits::NamesPerCondition) + u" names of up to "_s +
           QString::number(request_limits::NameLength) + u" characters each.\n"_s;
}

namespace {

// Reads the arguments one by one; the first fault ends the reading with a line naming the argument.
class ControlParser
{
public:
    explicit ControlParser(const QStringList &arguments) : m_arguments(arguments) {}

    // Reading stops at the first fault, and Finish runs only when there was none. On a fault,
    // everything but the message is reset, so no partial list or --json survives.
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
    // Only the first message is kept; later faults are dropped.
    void Fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }

    // Consumes the next argument as the option's value; at the end of the list it records a fault.
    std::optional<QString> Value(const QString &option)
    {
        if (m_next >= m_arguments.size()) {
            Fail(u"option "_s + option + u" needs a value"_s);
            return std::nullopt;
        }
        return m_arguments.at(m_next++);
    }

    // Only one request per command line; a second request names both options.
    void SetRequest(ControlRequest request, const QString &option)
    {
        if (m_command.request != ControlRequest::None) {
            Fail(u"option "_s + option + u" cannot be combined with "_s + m_requestOption);
            return;
        }
        m_command.request = request;
        m_requestOption = option;
    }

    // The option is recorded only for Finish's message. The last branch is --no-confirm, the only
    // other caller's option.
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

    // Conditions up to the limit are accepted; the first one beyond it fails.
    void AddCondition(TShutdownAction action)
    {
        if (static_cast<std::int64_t>(m_command.list.conditions.size()) == request_limits::ConditionsPerList) {
            Fail(u"more than "_s + QString::number(request_limits::ConditionsPerList) + u" conditions"_s);
            return;
        }
        m_command.list.conditions.push_back(std::move(action));
    }

    // An option starting with "--" is first tried as an action word after its dashes. Only when
    // that gives no kind are the fixed options tried, and then the kinds' options.
    void Take(const QString &option)
    {
        if (option.startsWith(u"--"_s)) {
            if (const std::optional<std::int32_t> kind = ParseActionWord(QStringView(option).mid(2))) {
                SetRequest(ControlRequest::Schedule, option);
                m_command.list.actionKind = *kind;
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
        else if (!TakeKindOption(option))
            Fail(u"unknown option "_s + QuotedValue(option));
    }

    // The value that follows a kind's option as a request carries it; nothing after a line naming the fault.
    std::optional<QVariant> OptionValue(const TCommandOption &each, const QString &name)
    {
        // Value advances m_next, so the value is consumed even when it is refused.
        const std::optional<QString> text = Value(name);
        if (!text)
            return std::nullopt;
        const QString valueName = QString::fromUtf16(each.valueName);
        switch (each.value) {
        case TOptionValue::Number:
            if (const std::optional<std::int64_t> number = ReadWholeNumber(*text))
                return static_cast<qint64>(*number);
            Fail(u"invalid number "_s + QuotedValue(*text) + u" for "_s + name + u" ("_s + valueName +
                 u" is a whole number)"_s);
            return std::nullopt;
        case TOptionValue::Duration:
            if (const std::optional<std::int64_t> seconds = ReadDuration(*text))
                return static_cast<qint64>(*seconds);
            Fail(u"invalid duration "_s + QuotedValue(*text) + u" for "_s + name +
                 u" (a number with s, m or h, 1 second to 365 days)"_s);
            return std::nullopt;
        case TOptionValue::Text:
            return *text;
        case TOptionValue::Names:
            // QString::split keeps empty parts by default, so "a,,b" gives "a", "" and "b".
            return text->split(u',');
        }
        return std::nullopt;
    }

    // The options of the kinds: false when option starts none of them.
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
                if (i > 0) {
                    if (m_next >= m_arguments.size() || m_arguments.at(m_next) != name) {
                        Fail(u"option "_s + option + u" needs "_s + name + u' ' + QString::fromUtf16(each.valueName) +
                             u" after it"_s);
                        return true;
                    }
                    ++m_next;
                }
                // The raw text is taken before OptionValue consumes it, so an error from
                // ReadRequest can quote what was typed.
                const QString text = m_next < m_arguments.size() ? m_arguments.at(m_next) : QString();
                const std::optional<QVariant> value = OptionValue(each, name);
                if (!value)
                    return true;
                values.insert(QString::fromUtf16(each.requestKey), *value);
                given[QString::fromUtf16(each.requestKey)] = {name, text};
            }
            TShutdownAction action;
            action.Condition = kind->Kind();
            // The error's key leads back to the option and text that set it. A key that no option
            // supplied gets a message about the whole condition.
            if (const std::optional<TRequestError> error = kind->ReadRequest(values, action)) {
                const auto found = given.find(error->key);
                if (found == given.end())
                    Fail(u"invalid "_s + option + u": "_s + error->message);
                else
                    Fail(u"invalid value "_s + QuotedValue(found->second.second) + u" for "_s + found->second.first +
                         u" ("_s + error->message + u')');
                return true;
            }
            AddCondition(std::move(action));
            return true;
        }
        return false;
    }

    // A request is required. Conditions and list options go only with Schedule, and --json only
    // with Status. The action kind and the force flag are copied into each condition only here,
    // since the action word and --force may come after the conditions.
    void Finish()
    {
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

    // A reference, so the parser must not outlive the list it reads; ParseControlCommand uses it
    // only within one call.
    const QStringList &m_arguments;
    qsizetype m_next = 0;
    TControlCommand m_command;
    QString m_requestOption;
    QString m_listOption;
    QString m_error;
};

} // namespace

TControlCommand ParseControlCommand(const QStringList &arguments)
{
    // An empty command, with no request, leaves the list to the start switch, and so does --help
    // or --version.
    if (arguments.isEmpty() || !arguments.first().startsWith(u"--"_s))
        return {};
    const StartSwitch start = ParseStartSwitch(arguments.first());
    if (start == StartSwitch::Help || start == StartSwitch::Version)
        return {};
    // The limits first, before anything is read.
    TControlCommand refused;
    refused.request = ControlRequest::Invalid;
    // Both limits are checked before any parsing: first the argument count, then each argument's
    // length, which is reported with a 1-based position.
    if (arguments.size() > request_limits::Arguments) {
        refused.error = u"more than "_s + QString::number(request_limits::Arguments) + u" arguments"_s;
        return refused;
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i).size() > request_limits::ArgumentLength) {
            refused.error = u"argument "_s + QString::number(i + 1) + u' ' + QuotedValue(arguments.at(i)) +
                            u" is longer than "_s + QString::number(request_limits::ArgumentLength) + u" characters"_s;
            return refused;
        }
    }
    return ControlParser(arguments).Parse();
}

// argv[0] is skipped. Each argument is first decoded whole, and only one with a decoding error is
// rebuilt byte by byte.
QStringList CommandLineArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView bytes(argv[i]);
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            // Byte by byte where it is no UTF-8: each such byte as a lone surrogate.
            text.clear();
            qsizetype at = 0;
            // ASCII bytes are kept as they are. A lead byte from C2 to F4 whose whole sequence
            // fits and decodes cleanly adds that character and skips the sequence. Any other byte
            // becomes U+DC00 plus the byte, so 0x41 0xFF gives "A" and U+DCFF. After a bad
            // sequence only its lead byte is consumed, and the next byte is tried again.
            while (at < bytes.size()) {
                qsizetype length = 1;
                const auto lead = static_cast<unsigned char>(bytes[at]);
                if (lead >= 0xC2 && lead <= 0xDF)
                    length = 2;
                else if (lead >= 0xE0 && lead <= 0xEF)
                    length = 3;
                else if (lead >= 0xF0 && lead <= 0xF4)
                    length = 4;
                QStringDecoder one(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
                // A sequence cut off by the argument's end gives an empty piece, which turns its
                // lead byte into a surrogate.
                const QString piece = at + length <= bytes.size() && lead >= 0x80
                                          ? QString(one.decode(bytes.sliced(at, length)))
                                          : QString();
                if (lead < 0x80) {
                    text += QChar(static_cast<char16_t>(lead));
                } else if (!one.hasError() && !piece.isEmpty()) {
                    text += piece;
                    at += length;
                    continue;
                } else {
                    text += QChar(static_cast<char16_t>(0xDC00 + lead));
                }
                ++at;
            }
        }
        arguments.append(text);
    }
    return arguments;
}

QString VersionText()
{
    // CORVANE_VERSION is a build-time macro, made a string literal here.
    return u"Corvane Shutdown "_s + QStringLiteral(CORVANE_VERSION) + u'\n';
}

} // namespace corvane
