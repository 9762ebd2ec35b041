#pragma once

#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <functional>

QT_BEGIN_NAMESPACE
class QMenu;
QT_END_NAMESPACE

namespace corvane {

/// The skin that keeps the desktop's own style and palette.
inline constexpr char16_t DefaultSkinName[] = u"Default";

/// The program's skins: "Default" (the desktop's own look) and skins of our own, each a Qt style with a palette.
/// The manager applies the chosen skin to the whole application, so every open window follows at once, and
/// tells the forms, which also pick their caption from it.
class TSkinManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSkinManager)

public:
    /// Remembers the desktop's style and palette, which "Default" brings back; applies nothing yet.
    explicit TSkinManager(QObject *parent = nullptr);
    ~TSkinManager() override;

    /// Every skin name, "Default" first, in the order the "Themes" menu lists them.
    static QStringList SkinNames();
    /// The skin's name as listed, found without regard to case; empty when there is no such skin.
    static QString FindSkin(const QString &name);
    /// The palette a skin gives the application; the desktop's palette for "Default" or an unknown name.
    QPalette SkinPalette(const QString &name) const;

    /// The skin in use; this is what the settings store as "Theme".
    const QString &CurrentSkin() const { return m_currentSkin; }
    /// Applies a skin to the application at once; an unknown name is logged and "Default" applied instead.
    void SetSkin(const QString &name);

    /// Whether forms keep the system's own caption (the common setting IsNativeCaption).
    bool NativeCaption() const { return m_nativeCaption; }
    /// Sets whether forms keep the system's own caption; open forms follow at once.
    void SetNativeCaption(bool native);

Q_SIGNALS:
    /// The skin or the caption choice has changed.
    void SkinChange();

private:
    QString m_desktopStyle;
    QPalette m_desktopPalette;
    QString m_currentSkin;
    bool m_nativeCaption = true;
};

/// Fills menu with one checkable item per skin, the current one checked; choosing an item applies its skin and
/// then calls chosen with the skin's name (where the caller saves the choice).
void FillSkinMenu(QMenu &menu, TSkinManager &skins, const std::function<void(const QString &)> &chosen = {});

} // namespace corvane
