#include "ui/language_menu.h"

#include "diagnostics/logwriter.h"
#include "localisation/translator.h"
#include "support/brix_utils.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QLocale>
#include <QMenu>

#include <array>
#include <cerrno>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr std::array<const char16_t *, 12> OfferedLanguages = {
    u"english.lng", u"russian.lng", u"slovak.lng",  u"dutch.lng",   u"portuguese-br.lng", u"ukrainian.lng",
    u"hindi.lng",   u"polish.lng",  u"chinese.lng", u"serbian.lng", u"spanish.lng",       u"french.lng",
};
constexpr char16_t TranslationInProgressMark[] = u"new";
constexpr char16_t LanguageFileExtension[] = u".lng";
constexpr qsizetype ExtensionLength = 4;
// The file an item added here stands for, so a name holding "&" survives the menu's accelerator marks.
constexpr char LanguageFileProperty[] = "languageFile";

QActionGroup *LanguageGroup(QMenu &submenu, QAction &englishItem)
{
    if (QActionGroup *group = englishItem.actionGroup())
        return group;
    auto *group = new QActionGroup(&submenu);
    // At most one language is ticked, and none when the current one is not offered.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    englishItem.setCheckable(true);
    group->addAction(&englishItem);
    return group;
}

} // namespace

bool IsLangAvailable(const QString &lowerCaseName)
{
    if (lowerCaseName.contains(QStringView(TranslationInProgressMark)))
        return true;
    for (const char16_t *offered : OfferedLanguages) {
        if (lowerCaseName == QStringView(offered))
            return true;
    }
    return false;
}

QString LanguageFileOfItem(const QAction &item)
{
    const QString file = item.property(LanguageFileProperty).toString();
    if (!file.isEmpty())
        return file.toLower();
    return (DeleteAmperstand(item.text()) + u".lng"_s).toLower();
}

void UpdateLangList(const TBrixTrans &translation, QObject *owner, QMenu &submenu, QAction &englishItem,
                    const std::function<void(QAction *)> &clicked, const QString &offeredFile)
{
    QAction *offeredItem = nullptr;
    QActionGroup *group = LanguageGroup(submenu, englishItem);
    englishItem.setChecked(false);
    const QString current = translation.CurrentLang().toLower();
    const QDir folder(translation.LanguageFolder());
    // Every kind of entry named "*.lng" in any letter case, as the folder lists them. The names are compared here
    // rather than through a name filter, which would load the regular-expression engine into a waiting program.
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : entries) {
        if (!name.endsWith(QStringView(LanguageFileExtension), Qt::CaseInsensitive))
            continue;
        try {
            const QString lower = name.toLower();
            if (!IsLangAvailable(lower) || lower == QStringView(EnglishLanguageFile) || name.size() <= ExtensionLength)
                continue;
            QString caption = name.left(name.size() - ExtensionLength);
            auto *item = new QAction(caption.replace(u'&', u"&&"_s), owner);
            item->setProperty(LanguageFileProperty, name);
            item->setCheckable(true);
            group->addAction(item);
            submenu.addAction(item);
            QObject::connect(item, &QAction::triggered, item, [item, clicked] {
                if (clicked)
                    clicked(item);
            });
            if (lower == current) {
                englishItem.setChecked(false);
                item->setChecked(true);
            }
            if (lower == offeredFile.toLower())
                offeredItem = item;
        } catch (const std::exception &) {
            CommonLogErrorEvent(u"UpdateLangList"_s, u"Error language finding"_s, u"ff.Name="_s + name, true,
                                static_cast<std::uint32_t>(errno));
        }
    }
    if (current == QStringView(EnglishLanguageFile))
        englishItem.setChecked(true);
    if (offeredItem) {
        // The language's own name, as its speakers write it ("Русский"), which a reader of no English still finds.
        QString name = QLocale(translation.Locale().language()).nativeLanguageName();
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        auto *offer = new QAction(name.isEmpty() ? offeredItem->text() : name.replace(u'&', u"&&"_s), owner);
        offer->setObjectName(u"itmOfferedLanguage"_s);
        submenu.insertAction(&englishItem, offer);
        submenu.insertSeparator(&englishItem);
        QObject::connect(offer, &QAction::triggered, offeredItem, [offeredItem] { offeredItem->trigger(); });
    }
}

} // namespace corvane
