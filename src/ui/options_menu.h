#pragma once

#include "ui/main_window_context.h"

#include <QObject>

#include <memory>

QT_BEGIN_NAMESPACE
class QAction;
class QMenu;
class QWidget;
QT_END_NAMESPACE

namespace corvane {

/// The "&Options" menu (themes, languages, portable mode, confirmation, autostart, keeping awake, the configuration
/// folder, the maker's site and the about box) and the condition page's "&More..." menu, which shares the
/// confirmation item. Each item does its own work on the settings, the configuration and the scheduler; what
/// concerns the whole window (saving its state, the language, a new condition) it asks for through its signals.
class TOptionsMenu final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TOptionsMenu)

public:
    /// Makes both menus; owner is the window the dialogs and the about box show over. The context must outlive the
    /// menus.
    TOptionsMenu(const TShutdownManagerContext &context, QWidget *owner);
    ~TOptionsMenu() override;

    QMenu *Options() const { return m_popOptions; }
    QMenu *Themes() const { return m_themesMenu; }
    QMenu *Languages() const { return m_sbmLanguage; }
    QAction *English() const { return m_itmEnglish; }
    QAction *Portable() const { return m_itmPortable; }
    QAction *Confirmation1() const { return m_itmConfirmation1; }
    QAction *Confirmation2() const { return m_itmConfirmation2; }
    QAction *AutoStart() const { return m_itmAutoStart; }
    QAction *KeepAwake() const { return m_itmKeepAwake; }
    QAction *SelectFolder() const { return m_itmSelectFolder; }
    QAction *Update() const { return m_itmUpdate; }
    QAction *Homepage() const { return m_itmHomepage; }
    QAction *Contact() const { return m_itmContact; }
    QAction *About() const { return m_itmAbout; }
    QMenu *More() const { return m_morePopupMenu; }
    QAction *AddCondition() const { return m_spTBXItem3; }

    // The items' handlers, by what they are named after.
    void Popup();
    void PortableClick();
    void ConfirmationClick(QAction *item);
    void AutoStartClick();
    void KeepAwakeClick();
    void SelectFolderClick();
    void UpdateClick();
    void HomepageClick();
    void ContactClick();
    void AboutClick();

    /// Ticks both confirmation items as the setting says.
    void SyncConfirmationItems();
    /// Fills the language submenu; offeredFile is the user's own language while none has been chosen.
    void FillLanguages(const QString &offeredFile);
    /// Texts made from the items' translated captions.
    void UpdateTexts();

Q_SIGNALS:
    /// The settings changed: the window saves them with its own state.
    void SaveRequested();
    /// The autostart setting changed.
    void AutoStartChanged(bool autoStart);
    /// A language item was chosen.
    void LanguageChosen(QAction *item);
    /// A theme was chosen.
    void SkinChosen(const QString &skin);
    /// "Add a additional condition".
    void AddConditionRequested();

private:
    void OpenAddress(const QString &address);
    /// Shows the items that open the maker's site only when its address is known.
    void ShowWebItems();

    const TShutdownManagerContext &m_context;
    QWidget *m_owner;
    QMenu *m_popOptions = nullptr;
    QMenu *m_themesMenu = nullptr;
    QMenu *m_sbmLanguage = nullptr;
    QAction *m_itmEnglish = nullptr;
    QAction *m_itmPortable = nullptr;
    QAction *m_itmConfirmation1 = nullptr;
    QAction *m_itmAutoStart = nullptr;
    QAction *m_itmKeepAwake = nullptr;
    QAction *m_itmSelectFolder = nullptr;
    QAction *m_itmUpdate = nullptr;
    QAction *m_itmHomepage = nullptr;
    QAction *m_itmContact = nullptr;
    QAction *m_webSeparator = nullptr;
    QAction *m_itmAbout = nullptr;
    QMenu *m_morePopupMenu = nullptr;
    QAction *m_spTBXItem3 = nullptr;
    QAction *m_itmConfirmation2 = nullptr;
    // The window's own dialogs for moving the configuration folder.
    std::unique_ptr<ConfigurationFolderDialogs> m_ownFolderDialogs;
};

} // namespace corvane
