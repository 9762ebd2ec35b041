#include "app/control_protocol.h"

#include "engine/condition_kind.h"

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

// The kind with this control word; null for a word no kind has.
const TConditionKind *KindByWord(const QString &word)
{
    for (const TConditionKind *kind : ConditionKinds()) {
        if (kind->ControlWord() == word)
            return kind;
    }
    return nullptr;
}

// Every kind's control word, in the order of their numbers ("delay", "time", ...).
QStringList KindWords()
{
    QStringList words;
    for (const TConditionKind *kind : ConditionKinds())
        words.append(kind->ControlWord());
    return words;
}

class ConditionReader
{
public:
    ConditionReader(const QVariantMap &map, int index)
        : m_map(map), m_name(u"conditions["_s + QString::number(index) + u']')
    {}

    std::variant<TShutdownAction, QString> Read()
    {
        TShutdownAction action;
        const QVariant kind = m_map.value(u"kind"_s);
        if (kind.metaType().id() != QMetaType::QString)
            return Fail(u"kind"_s, u"must be a string: "_s + KindWords().join(u", "_s));
        const QString word = kind.toString();
        QStringList allowed{u"kind"_s};
        if (word == u"delay"_s || word == u"idle"_s) {
            action.Condition = word == u"delay"_s ? CondDelay : CondIdle;
            allowed.append(u"seconds"_s);
            if (!Seconds(action))
                return m_error;
        } else if (word == u"time"_s) {
            action.Condition = CondExsact;
            allowed.append(u"at"_s);
            const QVariant at = m_map.value(u"at"_s);
            const std::optional<TDateTime> time =
                at.metaType().id() == QMetaType::QString ? ParseTimeOfDay(at.toString()) : std::nullopt;
            if (!time)
                return Fail(u"at"_s, u"must be a time of day \"HH:MM\", 00:00 to 23:59"_s);
            action.ExactTime = *time;
        } else if (word == u"cpu"_s) {
            action.Condition = CondCpu;
            allowed.append({u"percent"_s, u"seconds"_s});
            const std::optional<qint64> percent = RequestInteger(m_map.value(u"percent"_s));
            if (!percent || *percent < MinimumCpuPercent || *percent > MaximumCpuPercent)
                return Fail(u"percent"_s, u"must be an integer from 1 to 99"_s);
            action.CpuLimit = static_cast<std::int32_t>(*percent);
            if (!Seconds(action))
                return m_error;
        } else if (word == u"programs"_s) {
            action.Condition = CondStop;
            allowed.append(u"names"_s);
            const QVariant names = m_map.value(u"names"_s);
            if (names.metaType().id() != QMetaType::QStringList || names.toStringList().isEmpty())
                return Fail(u"names"_s, u"must be a non-empty array of program names"_s);
            QStringList programs;
            for (const QString &text : names.toStringList()) {
                const std::optional<QString> name = ParseProgramName(text);
                if (!name)
                    return Fail(u"names"_s, u"holds '"_s + text + u"', which is no program name (a name, no folder)"_s);
                if (!programs.contains(*name))
                    programs.append(*name);
            }
            action.Programs = programs;
        } else if (const TConditionKind *other = KindByWord(word)) {
            // The kinds that read their own requests.
            action.Condition = other->Kind();
            allowed.append(other->RequestValues(action).keys());
            if (const std::optional<TRequestError> error = other->ReadRequest(m_map, action))
                return Fail(error->key, error->message);
        } else {
            return Fail(u"kind"_s, u"'"_s + word + u"' is not one of "_s + KindWords().join(u", "_s));
        }
        for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) {
            if (!allowed.contains(it.key()))
                return Fail(it.key(), u"is not a key of a "_s + word + u" condition"_s);
        }
        return action;
    }

private:
    QString Fail(const QString &key, const QString &message)
    {
        m_error = m_name + u'.' + key + u' ' + message;
        return m_error;
    }

    bool Seconds(TShutdownAction &action)
    {
        const std::optional<qint64> seconds = RequestInteger(m_map.value(u"seconds"_s));
        if (!seconds || *seconds < MinimumDurationSeconds || *seconds > MaximumDurationSeconds) {
            Fail(u"seconds"_s, u"must be an integer from 1 to "_s + QString::number(MaximumDurationSeconds));
            return false;
        }
        action.Seconds = static_cast<std::int32_t>(*seconds);
        return true;
    }

    const QVariantMap &m_map;
    const QString m_name;
    QString m_error;
};

QString JsonText(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

QString JsonObject(const QVariantMap &map, const QStringList &keys)
{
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
        QVariantMap map = kind ? kind->RequestValues(action) : QVariantMap();
        map.insert(u"kind"_s, kind ? kind->ControlWord() : u"invalid"_s);
        maps.append(map);
    }
    return maps;
}

std::variant<TListRequest, QString> ListFromControlArguments(const QString &action, const TConditionMaps &conditions,
                                                             bool any, bool force, bool confirm)
{
    const std::optional<std::int32_t> kind = ParseActionWord(action);
    if (!kind)
        return u"action '"_s + action + u"' is not one of poweroff, reboot, suspend, hibernate, lock, logoff"_s;
    TListRequest list{*kind, {}, any, force, confirm};
    for (int i = 0; i < conditions.size(); ++i) {
        std::variant<TShutdownAction, QString> read = ConditionReader(conditions.at(i), i).Read();
        if (const QString *error = std::get_if<QString>(&read))
            return *error;
        TShutdownAction condition = std::get<TShutdownAction>(std::move(read));
        condition.ActionKind = *kind;
        condition.Force = force;
        list.conditions.push_back(std::move(condition));
    }
    return list;
}

QVariantMap StatusMap(const TTaskStatus &status)
{
    QVariantMap map{{u"running"_s, status.running}, {u"text"_s, StatusText(status)}};
    if (!status.running)
        return map;
    map.insert(u"action"_s, ActionWord(status.actionKind));
    map.insert(u"mode"_s, status.orMode ? u"or"_s : u"and"_s);
    map.insert(u"force"_s, status.force);
    map.insert(u"confirm"_s, status.confirm);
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
    map.insert(u"conditions"_s, QVariant::fromValue(maps));
    return map;
}

QVariant PlainValue(const QVariant &value)
{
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
    if (!status.value(u"running"_s).toBool())
        return u"{\"running\": false}"_s;
    return JsonObject(status, {u"running"_s, u"action"_s, u"mode"_s, u"force"_s, u"confirm"_s, u"asking"_s,
                               u"due_in_seconds"_s, u"conditions"_s});
}

} // namespace corvane
