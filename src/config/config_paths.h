#pragma once

#include <QString>

#include <optional>

namespace corvane {

/// The separator that ends every folder path the configuration code hands out.
inline constexpr char16_t FolderSeparator = u'/';

/// Appends the separator to a non-empty path that does not end in one.
void CheckPath(QString &path);

/// The running program's folder, ending in the separator; empty when the executable cannot be found.
QString ProgramFolder();

/// Sets path to the current user's home folder with a trailing separator; leaves it unchanged on failure.
void GetCurrentUserDocSettingsPath(QString &path);

/// The folder the desktop's user-dirs.dirs names for a shell folder ("Personal" is the documents folder), with
/// "$HOME" resolved and the folder created; empty when nothing is named or the folder cannot be created.
QString AdvCheck(const QString &name);

/// The quoted value of KEY="value" in a user-dirs.dirs text, backslash escapes undone, "$HOME" left as it is; the
/// last such line counts. Nothing when no line gives one.
std::optional<QString> UserDirsValue(const QString &text, const QString &key);

} // namespace corvane
