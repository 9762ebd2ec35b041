#pragma once

#include <QLocale>
#include <QString>

namespace corvane {

/// The language file for a Windows language identifier (LANGID); "english.lng" for any identifier not listed.
QString LanguageFileForId(int languageId);

/// The Windows language identifier of a locale: its language with the country variant the identifier table
/// distinguishes, else the language's default variant; 0 for languages without a translation.
int LanguageIdForLocale(const QLocale &locale);

} // namespace corvane
