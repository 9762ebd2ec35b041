#pragma once

#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QAction;
class QMenu;
class QObject;
QT_END_NAMESPACE

namespace corvane {

class TBrixTrans;

/// The language file that the forms' built-in texts are written in, and which the "English" item names.
inline constexpr char16_t EnglishLanguageFile[] = u"english.lng";

/// Whether this program offers the language of a file, given its name in lower case: one of the program's
/// languages, or any file whose name contains "new" (a translation being made).
bool IsLangAvailable(const QString &lowerCaseName);

/// The language file a language item stands for: the file it was made for, else its caption (first "&" removed)
/// followed by ".lng"; in lower case.
QString LanguageFileOfItem(const QAction &item);

/// Fills the language submenu: after the "English" item, one radio item (owned by owner) for each offered file of
/// the translation component's language folder, in the folder's own order, each calling clicked when chosen. Ticks
/// the item of the current language, or none when that language is not offered. With an offered file among them
/// (the user's own language, while none has been chosen), a line above "English" names that language in its own
/// words and chooses it.
void UpdateLangList(const TBrixTrans &translation, QObject *owner, QMenu &submenu, QAction &englishItem,
                    const std::function<void(QAction *)> &clicked, const QString &offeredFile = QString());

} // namespace corvane
