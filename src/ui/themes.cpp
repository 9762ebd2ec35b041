/*
 * Holds the program's skins: the desktop's own look under DefaultSkinName, plus four colour sets
 * drawn with the Fusion style. FindOwnSkin looks a set up by name without regard to case, and
 * OwnPalette turns it into a QPalette. TSkinManager::SetSkin applies the style and palette to the
 * whole application and emits SkinChange. The manager records the desktop's style name and palette
 * when it is built, and the default skin brings those back. FillSkinMenu builds an exclusive menu
 * whose items call SetSkin and whose check marks follow SkinChange.
 */
#include "ui/themes.h"

#include "diagnostics/logwriter.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// Our skins draw with Fusion, which every Qt build carries and which takes its colours from the palette.
const QString OwnSkinStyle = u"Fusion"_s;

// One skin's colours as 0xRRGGBB values, one field per palette role, under the name that menus and
// settings use.
struct SkinColours
{
    const char16_t *name;
    QRgb window;
    QRgb windowText;
    QRgb base;
    QRgb alternateBase;
    QRgb text;
    QRgb button;
    QRgb buttonText;
    QRgb highlight;
    QRgb highlightedText;
    QRgb link;
    QRgb toolTipBase;
    QRgb toolTipText;
    // Also used for placeholder text and for the disabled text roles.
    QRgb disabledText;
};

// Text colours keep a contrast of at least 4.5:1 against the background they are drawn on.
constexpr std::array OwnSkins{
    SkinColours{u"Aluminum", 0xDADDE2, 0x1A1D21, 0xFFFFFF, 0xEEF0F3, 0x1A1D21, 0xE6E8EC, 0x1A1D21, 0x3B6EA8, 0xFFFFFF,
                0x1D5FB0, 0xFFFFE1, 0x1A1D21, 0x7C828A},
    SkinColours{u"Graphite", 0x2B2D31, 0xE8E8E8, 0x1F2023, 0x27292D, 0xE8E8E8, 0x3A3D42, 0xEDEDED, 0x2F6DB5, 0xFFFFFF,
                0x8AB8FF, 0x3A3D42, 0xEDEDED, 0x85888E},
    SkinColours{u"Ocean", 0xDCE8F4, 0x0F2238, 0xFFFFFF, 0xEAF2FA, 0x0F2238, 0xC8DBEE, 0x0F2238, 0x1B5C99, 0xFFFFFF,
                0x0B57A4, 0xF4F9FF, 0x0F2238, 0x6F8399},
    SkinColours{u"Sandstone", 0xEEE4D3, 0x33291C, 0xFFFBF3, 0xF6EEDF, 0x33291C, 0xE2D3B8, 0x33291C, 0x8A5424, 0xFFFFFF,
                0x8A3B00, 0xFFF8E8, 0x33291C, 0x8E8170},
};

// A linear, case-insensitive search of OwnSkins; it returns null for any other name, "Default"
// included.
const SkinColours *FindOwnSkin(const QString &name)
{
    for (const SkinColours &skin : OwnSkins) {
        if (name.compare(QStringView(skin.name), Qt::CaseInsensitive) == 0)
            return &skin;
    }
    return nullptr;
}

QPalette OwnPalette(const SkinColours &skin)
{
    // The two-colour constructor derives the bevel shades (light, mid, dark, shadow) from the button colour.
    QPalette palette{QColor(skin.button), QColor(skin.window)};
    // Each call sets the role for every colour group; the disabled text roles are overridden
    // afterwards.
    const auto set = [&palette](QPalette::ColorRole role, QRgb colour) { palette.setColor(role, QColor(colour)); };
    set(QPalette::Window, skin.window);
    set(QPalette::WindowText, skin.windowText);
    set(QPalette::Base, skin.base);
    set(QPalette::AlternateBase, skin.alternateBase);
    set(QPalette::Text, skin.text);
    set(QPalette::Button, skin.button);
    set(QPalette::ButtonText, skin.buttonText);
    set(QPalette::Highlight, skin.highlight);
    set(QPalette::HighlightedText, skin.highlightedText);
    set(QPalette::Link, skin.link);
    set(QPalette::LinkVisited, skin.link);
    set(QPalette::ToolTipBase, skin.toolTipBase);
    set(QPalette::ToolTipText, skin.toolTipText);
    set(QPalette::BrightText, skin.highlightedText);
    set(QPalette::PlaceholderText, skin.disabledText);
    // Only these three text roles get a disabled colour; every other role keeps the same colour
    // when disabled.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(skin.disabledText));
    return palette;
}

} // namespace

// The desktop style name and palette are read here, before any skin is applied. m_currentSkin
// starts as "Default" without anything being applied.
TSkinManager::TSkinManager(QObject *parent)
    : QObject(parent), m_desktopStyle(QApplication::style()->name()), m_desktopPalette(QApplication::palette()),
      m_currentSkin(QString::fromUtf16(DefaultSkinName))
{}

TSkinManager::~TSkinManager() = default;

QStringList TSkinManager::SkinNames()
{
    // "Default" comes first, then the own skins in the order of OwnSkins.
    QStringList names{QString::fromUtf16(DefaultSkinName)};
    for (const SkinColours &skin : OwnSkins)
        names << QString::fromUtf16(skin.name);
    return names;
}

QString TSkinManager::FindSkin(const QString &name)
{
    // Returns the name in its listed spelling, so "default" gives "Default".
    if (name.compare(QStringView(DefaultSkinName), Qt::CaseInsensitive) == 0)
        return QString::fromUtf16(DefaultSkinName);
    const SkinColours *skin = FindOwnSkin(name);
    return skin ? QString::fromUtf16(skin->name) : QString();
}

QPalette TSkinManager::SkinPalette(const QString &name) const
{
    const SkinColours *skin = FindOwnSkin(name);
    // "Default" and unknown names both fall through to the palette recorded at construction.
    return skin ? OwnPalette(*skin) : m_desktopPalette;
}

void TSkinManager::SetSkin(const QString &name)
{
    QString skin = FindSkin(name);
    if (skin.isEmpty()) {
        CommonLogRunEvent(u"SetSkin"_s, u"Unknown skin="_s + name);
        skin = QString::fromUtf16(DefaultSkinName);
    }
    // "Default" restores the desktop style by its recorded name; every own skin uses Fusion.
    const bool desktop = skin == QStringView(DefaultSkinName);
    // setStyle takes the new style over and deletes the old one; a style that cannot be made keeps the current.
    if (QStyle *style = QStyleFactory::create(desktop ? m_desktopStyle : OwnSkinStyle))
        QApplication::setStyle(style);
    // The palette is set even when no style could be made, so the colours change either way.
    QApplication::setPalette(SkinPalette(skin));
    m_currentSkin = skin;
    // Emitted on every call, even when the same skin is applied again.
    Q_EMIT SkinChange();
}

void TSkinManager::SetNativeCaption(bool native)
{
    // Unlike SetSkin, this emits SkinChange only when the value really changes.
    if (m_nativeCaption == native)
        return;
    m_nativeCaption = native;
    Q_EMIT SkinChange();
}

void FillSkinMenu(QMenu &menu, TSkinManager &skins, const std::function<void(const QString &)> &chosen)
{
    // The group is parented to the menu and is deleted with it; exclusivity leaves one item
    // checked.
    auto *group = new QActionGroup(&menu);
    group->setExclusive(true);
    // The QPointer lets a triggered item do nothing if the manager is gone before the menu.
    const QPointer<TSkinManager> manager(&skins);
    for (const QString &name : TSkinManager::SkinNames()) {
        QAction *item = menu.addAction(name);
        item->setData(name);
        item->setCheckable(true);
        item->setChecked(name == skins.CurrentSkin());
        group->addAction(item);
        QObject::connect(item, &QAction::triggered, &menu, [manager, name, chosen] {
            if (!manager)
                return;
            manager->SetSkin(name);
            if (chosen)
                chosen(manager->CurrentSkin());
        });
    }
    // The check mark follows the skin however it was changed.
    QObject::connect(&skins, &TSkinManager::SkinChange, group, [group, manager] {
        for (QAction *item : group->actions())
            item->setChecked(item->data().toString() == manager->CurrentSkin());
    });
}

} // namespace corvane
