// The command line of control requests: any bytes as arguments give either a list that the running instance reads
// back unchanged over the bus, or one short line naming the fault with no control character in it.
#include "fuzz_support.h"

#include "app/command_line.h"
#include "app/control_protocol.h"
#include "engine/condition_kind.h"
#include "engine/request_limits.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {

const Application TargetApplication = Application::Core;

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The input's bytes are the arguments, each ended by a byte 0, as the system hands them to the program.
    std::vector<std::string> strings{"corvane-shutdown"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            strings.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty())
        strings.push_back(current);
    std::vector<const char *> argv;
    for (const std::string &each : strings)
        argv.push_back(each.c_str());

    const QStringList arguments = CommandLineArguments(static_cast<int>(argv.size()), argv.data());
    if (arguments.size() + 1 != static_cast<qsizetype>(argv.size()))
        Fail("an argument was lost or added", arguments.join(u'|'));
    const TControlCommand command = ParseControlCommand(arguments);

    if (command.request == ControlRequest::Invalid) {
        if (command.error.isEmpty())
            Fail("a refusal without a message", arguments.join(u'|'));
        if (command.error.size() > LongestRefusal)
            Fail("a refusal longer than a short line", command.error.left(LongestRefusal));
        if (HasControlCharacter(command.error))
            Fail("a refusal with a control character or a byte that was no UTF-8", command.error);
        return;
    }
    if (!command.error.isEmpty())
        Fail("a message without a refusal", command.error);
    if (command.request != ControlRequest::Schedule) {
        if (!command.list.conditions.empty())
            Fail("conditions on a request that is no list", arguments.join(u'|'));
        return;
    }

    const TListRequest &list = command.list;
    if (static_cast<std::int64_t>(list.conditions.size()) > request_limits::ConditionsPerList)
        Fail("more conditions than the limit", arguments.join(u'|'));
    for (const TShutdownAction &action : list.conditions) {
        if (!FindConditionKind(action.Condition))
            Fail("a condition of no kind", QString::number(action.Condition));
        if (action.Programs) {
            if (action.Programs->size() > request_limits::NamesPerCondition)
                Fail("more names than the limit", arguments.join(u'|'));
            for (const QString &name : *action.Programs) {
                if (ReadProgramName(name) != name)
                    Fail("a program name that is none", name);
            }
        }
    }
    // What the command line would send is what the running instance reads.
    const std::variant<TListRequest, QString> read = ListFromControlArguments(
        ActionWord(list.actionKind), ConditionMaps(list), list.orMode, list.force, list.confirm);
    if (const QString *error = std::get_if<QString>(&read))
        Fail("the bus refuses what the command line took", *error);
    if (!(std::get<TListRequest>(read) == list))
        Fail("the bus reads another list than the command line took", arguments.join(u'|'));
}

} // namespace corvane::fuzz
