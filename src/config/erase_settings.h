#pragma once

#include <QString>

namespace corvane {

/// The folders that portable mode keeps beside the program, in the order they are erased.
inline constexpr char16_t PortableSettingsFolder[] = u"Shutdown configuration/";
inline constexpr char16_t PortableLogFolder[] = u"Log/";

/// Erases the portable settings and log folders beside the program (programFolder ends in a separator) when the
/// portable settings file shows that they are the program's own; the per-user configuration folder is left alone,
/// and nothing is written when there is nothing of the program's to erase.
void ErasePortableSettings(const QString &programFolder);

/// Deletes the folder with everything in it; a symbolic link is removed, never followed. Whatever cannot be
/// removed is reported in the log.
void EraseFolder(const QString &path);

} // namespace corvane
