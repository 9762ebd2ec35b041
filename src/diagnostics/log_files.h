#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The log files on disk: appending lines (UTF-16LE, CR LF, a byte order mark at the start of a new file),
// rotating a file to its previous generation past 300000 bytes, and reading one back. Nothing here is
// synchronised or decides whether to write: the log writer calls these under its lock. No function throws.
namespace corvane {

/// The main log's file name in the log folder.
inline constexpr QStringView MainLogName = u"shutdown.log";
/// The error log's file name in the log folder.
inline constexpr QStringView ErrorLogName = u"shutdown_error.log";
/// A log file larger than this is moved to its previous generation before the next write.
inline constexpr std::uintmax_t RotateAboveBytes = 300000;

/// The system's message for an error number, without the trailing blanks, line breaks and full stop.
QString SystemErrorText(std::uint32_t code);

/// Appends lines to the file fileName in folder (a path ending in a separator), rotating it first when it has
/// grown too big, and empties the list once written. A file that exists but cannot be opened loses the lines;
/// a file that cannot be created keeps them for the next call (the folder is created first). A failed write
/// is told to the user.
void AppendLogLines(const QString &folder, const QString &fileName, QStringList &lines);

/// Moves the file to its previous generation (its name less four characters, then "_prev.log") when it is
/// larger than RotateAboveBytes; the file is gone afterwards even when no copy could be kept.
void CheckLogSize(const QString &fileName);

/// The lines of a log file; nothing when it is not a regular file or cannot be read.
std::optional<std::vector<std::u16string>> ReadLogLines(const QString &fileName);

} // namespace corvane
