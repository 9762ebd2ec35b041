#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

/// Rows of the numbered message table that this program reads.
namespace MessageRow {
inline constexpr int No = 22;
inline constexpr int Sec = 26;
inline constexpr int Min = 27;
inline constexpr int Hrs = 69;
inline constexpr int Cancel = 161;
inline constexpr int Stop = 162;
inline constexpr int Exit = 180;
inline constexpr int SpecifyCorrectPath = 196;
inline constexpr int CopySettingsFiles = 209;
inline constexpr int Restart = 315;
inline constexpr int Action = 330;
} // namespace MessageRow

/// Number of rows of the message table; rows serving the sibling tools keep their numbers but stay empty here.
inline constexpr int MessageTableRows = 361;

/// The message table in English, as the data module defines it.
QStringList DefaultConstantList();

/// The text with every "#10#13" marker turned into a line break (CR LF).
QString MessagePrepare(const QString &text);

} // namespace corvane
