#pragma once

#include "engine/request_values.h"
#include "engine/task_status.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <variant>

namespace corvane {

/// The session-bus control interface: org.corvane.Shutdown1 on /org/corvane/Shutdown, name org.corvane.Shutdown.
inline constexpr char16_t ControlServiceName[] = u"org.corvane.Shutdown";
inline constexpr char16_t ControlObjectPath[] = u"/org/corvane/Shutdown";
inline constexpr char16_t ControlInterface[] = u"org.corvane.Shutdown1";
/// The errors of the interface, beyond the standard org.freedesktop.DBus.Error.InvalidArgs.
inline constexpr char16_t ControlErrorNotAvailable[] = u"org.corvane.Shutdown1.Error.NotAvailable";
inline constexpr char16_t ControlErrorBusy[] = u"org.corvane.Shutdown1.Error.Busy";
/// A condition asks for what this system cannot tell (a battery where there is none).
inline constexpr char16_t ControlErrorConditionUnavailable[] = u"org.corvane.Shutdown1.Error.ConditionUnavailable";

/// The conditions of Schedule (aa{sv}): one dictionary a condition.
using TConditionMaps = QList<QVariantMap>;

/// Registers the D-Bus types the interface marshals; call once before the first call or registration.
void RegisterControlTypes();

/// The conditions of a list as Schedule takes them: {"kind": word} and the kind's RequestValues ({"kind": "delay",
/// "seconds": 1800}, {"kind": "time", "at": "23:00"}, {"kind": "programs", "names": [...]} ...).
TConditionMaps ConditionMaps(const TListRequest &list);

/// Reads Schedule's arguments as the command line's are read: each condition by its kind's ReadRequest, within the
/// limits of request_limits.h, which are looked at first. The list, or one line naming the bad argument, quoting at
/// most a short, escaped part of a bad value.
std::variant<TListRequest, QString> ListFromControlArguments(const QString &action, const TConditionMaps &conditions,
                                                             bool any, bool force, bool confirm);

/// The Status property (a{sv}): the keys of "--status --json" plus "text", the status line. A due moment that is
/// not known in advance is left out.
QVariantMap StatusMap(const TTaskStatus &status);

/// A D-Bus value as received (nested containers arrive as QDBusArgument) turned into plain maps, lists and values.
QVariant PlainValue(const QVariant &value);

/// The JSON object "--status --json" prints for a Status map, with its keys in the documented order.
QString StatusJson(const QVariantMap &status);

} // namespace corvane
