// The bus's Schedule request as the running instance reads it (control_protocol and every kind's ReadRequest): any
// action and conditions of any keys and value types give either a list that reads back unchanged, or one short line
// naming the fault with no control character in it.
#include "fuzz_support.h"

#include "app/control_protocol.h"
#include "engine/condition_kind.h"
#include "engine/request_limits.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {

const Application TargetApplication = Application::Core;

namespace {

// "\n", "\t" and "\\" in the input's text stand for themselves, so that a value can hold any character.
QString Unescaped(const QString &text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            plain += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next == u'0' ? QChar() : next;
        } else {
            plain += text.at(i);
        }
    }
    return plain;
}

// A value as the bus delivers it, by its type letter: "i:-5" a 64-bit integer, "u:5" an unsigned 32-bit one,
// "t:5" an unsigned 64-bit one, "y:5" a byte, "d:1.5" a double, "b:1" a boolean, "s:text" a string,
// "l:a|b" an array of strings.
QVariant Value(const QString &text)
{
    const QString body = text.mid(2);
    switch (text.isEmpty() ? u'?' : text.at(0).unicode()) {
    case u'i':
        return body.toLongLong();
    case u'u':
        return body.toUInt();
    case u't':
        return body.toULongLong();
    case u'y':
        return QVariant::fromValue(static_cast<uchar>(body.toUInt()));
    case u'd':
        return body.toDouble();
    case u'b':
        return body == u"1"_s;
    case u'l': {
        QStringList items;
        for (const QString &item : body.split(u'|'))
            items.append(Unescaped(item));
        return items;
    }
    default:
        return Unescaped(body);
    }
}

} // namespace

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first line is the action; each further line a condition of "key=value" pairs separated by tabs.
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList lines = input.split(u'\n');
    const QString action = Unescaped(lines.value(0));
    TConditionMaps conditions;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QVariantMap map;
        for (const QString &pair : lines.at(i).split(u'\t', Qt::SkipEmptyParts)) {
            const qsizetype equals = pair.indexOf(u'=');
            map.insert(Unescaped(pair.left(equals)), equals < 0 ? QVariant() : Value(pair.mid(equals + 1)));
        }
        conditions.append(map);
    }
    const bool any = size > 0 && (data[0] & 1) != 0;
    const bool force = size > 0 && (data[0] & 2) != 0;

    const std::variant<TListRequest, QString> read = ListFromControlArguments(action, conditions, any, force, true);
    if (const QString *error = std::get_if<QString>(&read)) {
        if (error->isEmpty())
            Fail("a refusal without a message", input);
        if (error->size() > LongestRefusal)
            Fail("a refusal longer than a short line", error->left(LongestRefusal));
        if (HasControlCharacter(*error))
            Fail("a refusal with a control character", *error);
        return;
    }
    const TListRequest &list = std::get<TListRequest>(read);
    if (static_cast<std::int64_t>(list.conditions.size()) > request_limits::ConditionsPerList)
        Fail("more conditions than the limit", input);
    for (const TShutdownAction &condition : list.conditions) {
        if (!FindConditionKind(condition.Condition))
            Fail("a condition of no kind", QString::number(condition.Condition));
        if (condition.ActionKind != list.actionKind || condition.Force != force)
            Fail("a condition without the list's action or force", input);
        if (condition.Programs) {
            if (condition.Programs->isEmpty() || condition.Programs->size() > request_limits::NamesPerCondition)
                Fail("a programs condition of no names or more than the limit", input);
            for (const QString &name : *condition.Programs) {
                if (ReadProgramName(name) != name)
                    Fail("a program name that is none", name);
            }
        }
    }
    // Read once, the list is what the interface hands back and reads again the same.
    const std::variant<TListRequest, QString> again =
        ListFromControlArguments(ActionWord(list.actionKind), ConditionMaps(list), any, force, true);
    if (const QString *error = std::get_if<QString>(&again))
        Fail("a list read once is refused the second time", *error);
    if (!(std::get<TListRequest>(again) == list))
        Fail("a list reads back differently", input);
}

} // namespace corvane::fuzz
