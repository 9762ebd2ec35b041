#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace corvane {

/// Whether any of the keyboards' primary languages is one of those the partner's page serves (German, Spanish,
/// French, Italian, Japanese, Korean, Dutch, Portuguese, Russian, Swedish, Ukrainian, Belarusian).
bool HasListedKeyboardLanguage(const std::vector<std::uint16_t> &primaryLanguages);

/// Whether the session's keyboard layouts include a listed language; false when no source of layouts answers.
bool HasListedKeyboardLanguage();

/// The post-install address: the partner's with a listed keyboard language, else the maker's unless quiet (then
/// empty); "?utm_source=" and the source appended.
QString PostInstallAddress(bool listedLanguage, bool quiet, const QString &source);

/// Opens the post-install page in the browser, chosen by the session's keyboard layouts.
void OpenPostInstallPage(bool quiet, const QString &source);

} // namespace corvane
