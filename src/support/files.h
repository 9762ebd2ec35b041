#pragma once

#include <QString>

namespace corvane {

/// Whether a file (not a folder) of that trimmed name exists; a network path ("//server/...") counts without asking.
bool FileExistsWow64(const QString &path);
/// Whether a file (not a folder) exists, as seen without file-system redirection (which this system lacks).
bool FileExists64(const QString &path);
/// Whether the file can be opened for reading and writing or created; a file this test created is removed again.
bool CheckAllowCreateFile(const QString &path);
/// Creates the folder and every missing parent; a failure is logged and answers false.
bool ForceDirectories(const QString &path);
/// Copies (or moves) the ";"-separated files and patterns ("folder/*.*") into a folder, without questions.
/// Not silent: a copy whose name is taken gets a free one ("name (2).ext"); silent: it replaces what is there.
/// A source text of 260 characters or more is refused. True only when everything named was copied.
bool CopyFiles(const QString &sources, const QString &destination, bool move, bool silent);
/// Whether a file (not a folder) of that name exists.
bool WideFileExists(const QString &path);

} // namespace corvane
