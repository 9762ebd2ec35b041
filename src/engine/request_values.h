#pragma once

#include "engine/datetime.h"
#include "engine/request_limits.h"
#include "engine/shutdown_action.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <vector>

/// The one reader of the values a request carries, whichever door it came through: the command line gives them as
/// text, the control interface as typed values. Both end in the kinds' ReadRequest, which reads them with the
/// routines below; every reader is exact (no surrounding spaces, no trailing line break) and holds to the limits of
/// request_limits.h.
namespace corvane {

/// What is wrong with a request: the name of the value and what it must be ("percent", "must be ...").
struct TRequestError
{
    QString key;
    QString message;
};

/// The limits of a duration a request asks for: 1 second to 365 days.
inline constexpr std::int64_t MinimumRequestSeconds = 1;
inline constexpr std::int64_t MaximumRequestSeconds = 365LL * 24 * 3600;
/// The limits of a threshold in percent (processor usage, battery charge).
inline constexpr std::int32_t MinimumRequestPercent = 1;
inline constexpr std::int32_t MaximumRequestPercent = 99;

/// A value as an error message quotes it: in single quotes, with control characters, line breaks, backslashes and
/// bytes that were no UTF-8 escaped ("\n", "\x1B", "\u2028"), and cut with an ellipsis where the escaped text would
/// pass request_limits::QuotedLength characters. Nothing from outside reaches a message unquoted.
QString QuotedValue(QStringView text);

/// A duration such as "90s", "30m", "2h", "1h30m" (units in that order, each once); a bare number means minutes.
/// Nothing when malformed or outside 1 second to 365 days.
std::optional<std::int64_t> ReadDuration(QStringView text);
/// A time of day "H:MM" or "HH:MM", 00:00 to 23:59, as a TDateTime fraction; nothing when malformed.
std::optional<TDateTime> ReadTimeOfDay(QStringView text);
/// A whole number in decimal digits, with a leading "-" when negative; nothing for anything else ("+5", " 5").
std::optional<std::int64_t> ReadWholeNumber(QStringView text);
/// A program name as the process list shows it, lower-cased; nothing for an empty name, one with a folder, a control
/// character, surrounding spaces or text that was no UTF-8, or one longer than request_limits::NameLength.
std::optional<QString> ReadProgramName(QStringView text);

/// Any integer a request may carry (a D-Bus integer of any size, a JSON number read as one); nothing for other
/// types. A number past the largest signed 64-bit one reads as that one.
std::optional<qint64> RequestInteger(const QVariant &value);

/// Reads the request's integer under key into target when it lies from minimum to maximum; what is wrong otherwise.
std::optional<TRequestError> ReadRequestInteger(const QVariantMap &values, const QString &key, qint64 minimum,
                                                qint64 maximum, std::int32_t &target);
/// Reads a duration in seconds, 1 second to 365 days.
std::optional<TRequestError> ReadRequestSeconds(const QVariantMap &values, const QString &key, std::int32_t &target);
/// Reads a threshold in percent, 1 to 99.
std::optional<TRequestError> ReadRequestPercent(const QVariantMap &values, const QString &key, std::int32_t &target);
/// Reads a time of day given as the text "HH:MM".
std::optional<TRequestError> ReadRequestTimeOfDay(const QVariantMap &values, const QString &key, TDateTime &target);
/// Reads a non-empty list of program names (at most request_limits::NamesPerCondition), lower-cased, each once.
std::optional<TRequestError> ReadRequestNames(const QVariantMap &values, const QString &key,
                                              std::optional<QStringList> &target);

/// A list to run, as a control request carries it: one action kind for every row, the rows' conditions, And/Or
/// and the list's own "Force if hung" and confirmation. No condition means: act now.
struct TListRequest
{
    std::int32_t actionKind = TurnOff;
    /// One action per condition, in the order given; ActionKind and Force are filled in.
    std::vector<TShutdownAction> conditions;
    bool orMode = false;
    bool force = false;
    bool confirm = true;

    bool operator==(const TListRequest &) const = default;
};

/// The action kind an action word names ("poweroff", "reboot", "suspend", "hibernate", "lock", "logoff").
std::optional<std::int32_t> ParseActionWord(QStringView word);
/// The action word of a kind; empty for a kind outside 0 to 5.
QString ActionWord(std::int32_t actionKind);
/// Every action word, in the order of the kinds ("poweroff, reboot, ...").
QString ActionWords();

} // namespace corvane
