/*
 * Converts list requests and task status to and from the D-Bus dictionaries of the control
 * interface, and writes the status JSON. ConditionMaps turns a list's conditions into aa{sv} for
 * the client. ListFromControlArguments reads them back through ConditionReader, checking the size
 * limits before any value is parsed. StatusMap builds the Status property. On the client side,
 * PlainValue unwraps QDBusVariant and QDBusArgument into plain maps and lists, and StatusJson
 * prints them in a fixed key order through JsonObject. RegisterControlTypes must run before any
 * aa{sv} value is marshalled.
 */
#include "app/control_protocol.h"

#include "engine/condition_kind.h"
#include "engine/request_limits.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTime>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// Reads one condition's map by its kind: the kind's word, its keys and then its values.
class ConditionReader
{
public:
    ConditionReader(const QVariantMap &map, qsizetype index)
        : m_map(map), m_name(u"conditions["_s + QString::number(index) + u']')
    {}

    // Checks run in this order: key count, key lengths, kind is a string, kind is known, every key
    // belongs to the kind, and only then the kind's own ReadRequest.
    std::variant<TShutdownAction, QString> Read()
    {
        if (m_map.size() > request_limits::KeysPerCondition)
            return m_name + u" has "_s + QString::number(m_map.size()) + u" keys, more than "_s +
                   QString::number(request_limits::KeysPerCondition);
        for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) {
            if (it.key().size() > request_limits::WordLength)
                return Fail(QuotedValue(it.key()), u"is longer than any key"_s);
        }
        const QVariant kindValue = m_map.value(u"kind"_s);
        if (kindValue.metaType().id() != QMetaType::QString)
            return Fail(u"kind"_s, u"must be a string: "_s + ConditionKindWords());
        const QString word = kindValue.toString();
        // A word longer than any kind word is never looked up and is reported as unknown.
        const TConditionKind *kind =
            word.size() <= request_limits::WordLength ? FindConditionKind(QStringView(word)) : nullptr;
        if (!kind)
            return Fail(u"kind"_s, QuotedValue(word) + u" is not one of "_s + ConditionKindWords());
        TShutdownAction action;
        action.Condition = kind->Kind();
        // The keys a kind accepts are those its RequestValues writes for a default action of that
        // kind.
        const QVariantMap keys = kind->RequestValues(action);
        for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) {
            if (it.key() != u"kind"_s && !keys.contains(it.key()))
                return Fail(QuotedValue(it.key()).mid(1).chopped(1), u"is not a key of a "_s + word + u" condition"_s);
        }
        if (const std::optional<TRequestError> error = kind->ReadRequest(m_map, action))
            return Fail(error->key, error->message);
        return action;
    }

private:
    // Builds messages such as "conditions[1].seconds " followed by the kind's message.
    QString Fail(const QString &key, const QString &message) { return m_name + u'.' + key + u' ' + message; }

    const QVariantMap &m_map;
    const QString m_name;
};

QString JsonText(const QVariant &value)
{
    // QJsonDocument takes only an array or object at the top, so the value goes into a one-element
    // list and the brackets are cut off: "x" becomes ["x"], then "x".
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

QString JsonObject(const QVariantMap &map, const QStringList &keys)
{
    // Members follow the given key order, and keys absent from the map are skipped. Only
    // "conditions" gets its own item-by-item order.
    QStringList members;
    for (const QString &key : keys) {
        if (!map.contains(key))
            continue;
        const QVariant value = map.value(key);
        QString text;
        if (key == u"conditions"_s) {
            QStringList items;
            for (const QVariant &item : value.toList()) {
                const QVariantMap condition = item.toMap();
                QStringList order{u"kind"_s,         u"seconds"_s,
                                  u"at"_s,           u"percent"_s,
                                  u"names"_s,        u"remaining_seconds"_s,
                                  u"idle_seconds"_s, u"below_for_seconds"_s,
                                  u"running"_s,      u"met"_s};
                // The values of the kinds that came later follow, by name.
                for (const QString &other : condition.keys()) {
                    if (!order.contains(other))
                        order.insert(order.size() - 1, other);
                }
                items.append(JsonObject(condition, order));
            }
            text = u'[' + items.join(u", "_s) + u']';
        } else {
            text = JsonText(value);
        }
        members.append(JsonText(key) + u": "_s + text);
    }
    return u'{' + members.join(u", "_s) + u'}';
}

} // namespace

void RegisterControlTypes()
{
    qDBusRegisterMetaType<TConditionMaps>();
}

TConditionMaps ConditionMaps(const TListRequest &list)
{
    TConditionMaps maps;
    for (const TShutdownAction &action : list.conditions) {
        const TConditionKind *kind = FindConditionKind(action.Condition);
        // A condition with no known kind is still sent, carrying only the word "invalid".
        QVariantMap map = kind ? kind->RequestValues(action) : QVariantMap();
        map.insert(u"kind"_s, kind ? kind->ControlWord() : u"invalid"_s);
        maps.append(map);
    }
    return maps;
}

std::variant<TListRequest, QString> ListFromControlArguments(const QString &action, const TConditionMaps &conditions,
                                                             bool any, bool force, bool confirm)
{
    const std::optional<std::int32_t> kind =
        action.size() <= request_limits::WordLength ? ParseActionWord(action) : std::nullopt;
    if (!kind)
        return u"action "_s + QuotedValue(action) + u" is not one of "_s + ActionWords();
    if (conditions.size() > request_limits::ConditionsPerList)
        return u"conditions holds "_s + QString::number(conditions.size()) + u" conditions, more than "_s +
               QString::number(request_limits::ConditionsPerList);
    TListRequest list{*kind, {}, any, force, confirm};
    for (qsizetype i = 0; i < conditions.size(); ++i) {
        // The first bad condition ends the reading, and later conditions are not checked.
        std::variant<TShutdownAction, QString> read = ConditionReader(conditions.at(i), i).Read();
        if (const QString *error = std::get_if<QString>(&read))
            return *error;
        TShutdownAction condition = std::get<TShutdownAction>(std::move(read));
        // Every condition takes the list's action kind and force flag, replacing whatever its
        // kind's reader set.
        condition.ActionKind = *kind;
        condition.Force = force;
        list.conditions.push_back(std::move(condition));
    }
    return list;
}

QVariantMap StatusMap(const TTaskStatus &status)
{
    QVariantMap map{{u"running"_s, status.running}, {u"text"_s, StatusText(status)}};
    // A status that is not running carries only "running" and "text".
    if (!status.running)
        return map;
    map.insert(u"action"_s, ActionWord(status.actionKind));
    map.insert(u"mode"_s, status.orMode ? u"or"_s : u"and"_s);
    map.insert(u"force"_s, status.force);
    map.insert(u"confirm"_s, status.confirm);
    // When the due moment is unknown, the key is left out rather than sent as a placeholder.
    if (status.dueInSeconds)
        map.insert(u"due_in_seconds"_s, static_cast<qint64>(*status.dueInSeconds));
    QVariantList conditions;
    for (const TConditionStatus &condition : status.conditions) {
        QVariantMap entry = condition.values;
        entry.insert(u"kind"_s, condition.word);
        entry.insert(u"met"_s, condition.met);
        conditions.append(entry);
    }
    // Marshalled as aa{sv}.
    TConditionMaps maps;
    for (const QVariant &entry : conditions)
        maps.append(entry.toMap());
    // Wrapping the list as TConditionMaps makes it marshal as aa{sv} rather than as an array of
    // variants.
    map.insert(u"conditions"_s, QVariant::fromValue(maps));
    return map;
}

QVariant PlainValue(const QVariant &value)
{
    // Unwraps layer by layer: bus variants, then condition lists, then maps with each value
    // unwrapped. Anything that is not a QDBusArgument comes back unchanged.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return PlainValue(value.value<QDBusVariant>().variant());
    if (value.metaType() == QMetaType::fromType<TConditionMaps>()) {
        QVariantList list;
        for (const QVariantMap &map : value.value<TConditionMaps>())
            list.append(PlainValue(map));
        return list;
    }
    if (value.metaType().id() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = PlainValue(*it);
        return map;
    }
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return value;
    const auto argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    // Each map entry is read as a string key and a variant, so only a{sv} dictionaries are
    // expected here.
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            QString key;
            QDBusVariant entry;
            argument >> key >> entry;
            argument.endMapEntry();
            map.insert(key, PlainValue(entry.variant()));
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list.append(PlainValue(argument.asVariant()));
        argument.endArray();
        return list;
    }
    default:
        return PlainValue(argument.asVariant());
    }
}

QString StatusJson(const QVariantMap &status)
{
    // A status that is not running prints a fixed object, ignoring "text" and every other key.
    if (!status.value(u"running"_s).toBool())
        return u"{\"running\": false}"_s;
    return JsonObject(status, {u"running"_s, u"action"_s, u"mode"_s, u"force"_s, u"confirm"_s, u"asking"_s,
                               u"due_in_seconds"_s, u"conditions"_s});
}

} // namespace corvane
