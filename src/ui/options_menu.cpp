// The "&Options" menu of the main window, the "&More..." menu and the tray menu, with their handlers.

#include "ui/shutdown_manager.h"

#include "engine/scheduler.h"
#include "ui/main_window_parts.h"
#include "localisation/translator.h"
#include "support/brix_utils.h"
#include "support/files.h"
#include "ui/about_form.h"
#include "ui/shared_resources.h"
#include "ui/language_menu.h"

#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

using namespace main_window;

namespace {

const QString Caption = u"Corvane Shutdown"_s;

// The item names what starts the program with the user: Windows there, the desktop session elsewhere (the language
// files say the same, so English reads alike before and after a language is chosen).
#ifdef Q_OS_WIN
const QString AutoStartCaption = u"Automatically start with Windows"_s;
#else
const QString AutoStartCaption = u"Automatically start with the session"_s;
#endif

// The folder dialog and message boxes of moving the configuration folder, over the main window.
class WindowFolderDialogs final : public ConfigurationFolderDialogs
{
public:
    explicit WindowFolderDialogs(QWidget *owner) : m_owner(owner) {}

    QString SelectFolder(const QString &startFolder) override
    {
        return QFileDialog::getExistingDirectory(m_owner, QString(), startFolder);
    }

    void ShowError(const QString &text) override { QMessageBox::critical(m_owner, Caption, text); }

    bool AskYesNo(const QString &text) override
    {
        return QMessageBox::question(m_owner, Caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }

private:
    QWidget *m_owner;
};

} // namespace

void Tshutdown_manager::CreateMenus()
{
    m_popOptions = new QMenu(this);
    m_popOptions->setObjectName(u"popOptions"_s);
    m_themesMenu = new QMenu(u"Themes"_s, this);
    m_themesMenu->setObjectName(u"SpTBXSubmenuItem2"_s);
    m_sbmLanguage = new QMenu(u"Language"_s, this);
    m_sbmLanguage->setObjectName(u"sbmLanguage"_s);
    m_itmEnglish = NewItem(m_sbmLanguage, u"itmEnglish"_s, u"English"_s, true);
    m_sbmLanguage->addAction(m_itmEnglish);
    m_itmPortable = NewItem(this, u"itmPortable"_s, u"Portable mode"_s, true);
    m_itmConfirmation1 = NewItem(this, u"itmConfirmation1"_s, u"Show confirmation window"_s, true);
    m_itmAutoStart = NewItem(this, u"itmAutoStart"_s, AutoStartCaption, true);
    m_itmKeepAwake = NewItem(this, u"itmKeepAwake"_s, u"Keep the computer awake while waiting"_s, true);
    m_itmSelectFolder = NewItem(this, u"itmSelectFolder"_s, u"C&onfigurations location folder:"_s);
    m_itmUpdate = NewItem(this, u"itmUpdate"_s, u"Chec&k for Updates..."_s);
    m_itmHomepage = NewItem(this, u"itmHomepage"_s, u"Visit Homepa&ge..."_s);
    m_itmContact = NewItem(this, u"itmContact"_s, u"Have a Question?"_s);
    m_itmAbout = NewItem(this, u"itmAbout"_s, u"&About..."_s);

    m_popOptions->addMenu(m_themesMenu);
    m_popOptions->addMenu(m_sbmLanguage);
    m_popOptions->addAction(m_itmPortable);
    m_popOptions->addAction(m_itmConfirmation1);
    m_popOptions->addAction(m_itmAutoStart);
    m_popOptions->addAction(m_itmKeepAwake);
    m_popOptions->addAction(m_itmSelectFolder);
    m_popOptions->addSeparator();
    m_popOptions->addAction(m_itmUpdate);
    m_popOptions->addAction(m_itmHomepage);
    m_popOptions->addAction(m_itmContact);
    m_webSeparator = m_popOptions->addSeparator();
    ShowWebItems();
    connect(m_popOptions, &QMenu::aboutToShow, this, &Tshutdown_manager::ShowWebItems);
    m_popOptions->addAction(m_itmAbout);
    m_btnOptions->setMenu(m_popOptions);
    FillSkinMenu(*m_themesMenu, m_context.data.SkinManager(),
                 [this](const QString &skin) { SpTBXSkinGroupItem1SkinChange(skin); });

    m_morePopupMenu = new QMenu(this);
    m_morePopupMenu->setObjectName(u"MorePopupMenu"_s);
    m_spTBXItem3 = NewItem(this, u"SpTBXItem3"_s, u"Add a additional condition"_s);
    m_itmConfirmation2 = NewItem(this, u"itmConfirmation2"_s, u"Show confirmation window"_s, true);
    m_morePopupMenu->addAction(m_spTBXItem3);
    m_morePopupMenu->addAction(m_itmConfirmation2);
    m_spTBXButton15->setMenu(m_morePopupMenu);
}

void Tshutdown_manager::CreateTrayMenu()
{
    m_popTray = new QMenu(this);
    m_popTray->setObjectName(u"popTray"_s);
    m_itmTrayStatus = NewItem(this, u"itmTrayStatus"_s, QString());
    m_itmTrayStatus->setEnabled(false);
    m_itmShow = NewItem(this, u"itmShow"_s, u"Show"_s);
    m_itmCancelList = NewItem(this, u"itmCancelList"_s, u"Cancel the list"_s);
    m_itmPostpone = NewItem(this, u"itmPostpone"_s, u"Postpone 10 min"_s);
    m_itmExit = NewItem(this, u"itmExit"_s, u"Exit"_s);
    m_popTray->addAction(m_itmTrayStatus);
    m_popTray->addAction(m_itmShow);
    m_popTray->addAction(m_itmCancelList);
    m_popTray->addAction(m_itmPostpone);
    m_popTray->addSeparator();
    m_popTray->addAction(m_itmExit);
}

void Tshutdown_manager::popOptionsPopup()
{
    m_itmPortable->setEnabled(m_context.configuration.PortableAllowed());
    m_itmPortable->setChecked(m_context.configuration.PortableMode());
    m_itmAutoStart->setChecked(AutoStart());
    m_itmKeepAwake->setChecked(m_context.settings.Values().KeepAwake);
}

void Tshutdown_manager::itmPortableClick()
{
    TConfiguration &configuration = m_context.configuration;
    const bool portable = m_itmPortable->isChecked();
    configuration.SetPortableMode(portable);
    const QString portableFile = m_context.settings.SettingsFile();
    if (!portable && !portableFile.isEmpty() && FileExistsWow64(portableFile))
        QFile::remove(portableFile);
    if (portable)
        configuration.SetConfigFolder(configuration.ProgramFolder());
    else
        configuration.GetConfigurationFolder(QString());
    m_context.settings.UpdateShutdownConfigFolder();
    SaveSettings();
}

void Tshutdown_manager::itmConfirmation2Click(QAction *item)
{
    if (!item)
        return;
    m_context.settings.Values().ShowConfirmationWindow = item->isChecked();
    SyncConfirmationItems();
    SaveSettings();
}

void Tshutdown_manager::SyncConfirmationItems()
{
    const bool show = ShowConfirmationWindow();
    m_itmConfirmation1->setChecked(show);
    m_itmConfirmation2->setChecked(show);
}

void Tshutdown_manager::itmKeepAwakeClick()
{
    m_context.settings.Values().KeepAwake = m_itmKeepAwake->isChecked();
    ShutdownScheduler().SetKeepAwake(m_itmKeepAwake->isChecked());
    SaveSettings();
}

void Tshutdown_manager::itmAutoStartClick()
{
    m_context.settings.Values().AutoStart = m_itmAutoStart->isChecked();
    m_context.settings.CheckAutoStart();
    m_trayIcon1->SetVisible(AutoStart());
}

void Tshutdown_manager::itmSelectFolderClick()
{
    if (!m_context.folderDialogs && !m_ownFolderDialogs)
        m_ownFolderDialogs = std::make_unique<WindowFolderDialogs>(this);
    ConfigurationFolderDialogs &dialogs = m_context.folderDialogs ? *m_context.folderDialogs : *m_ownFolderDialogs;
    // The settings follow the folder, so the next save lands where the next start looks.
    if (m_context.configuration.ChangeConfigurationFolderForLite(dialogs))
        m_context.settings.UpdateShutdownConfigFolder();
}

void Tshutdown_manager::ShowWebItems()
{
    // The items that open the maker's site are there only when the build names it.
    for (QAction *item : {m_itmUpdate, m_itmHomepage, m_itmContact, m_webSeparator})
        item->setVisible(HasWebHomePage());
}

void Tshutdown_manager::OpenAddress(const QString &address)
{
    if (!HasWebHomePage())
        return;
    if (m_context.openUrl)
        m_context.openUrl(address);
    else
        OpenURLinBrowser(address);
}

void Tshutdown_manager::itmUpdateClick()
{
    LogRun(u"itmUpdateClick"_s, u"check for updates"_s);
    OpenAddress(WebHomePage());
}

void Tshutdown_manager::itmHomepageClick()
{
    LogRun(u"itmHomepageClick"_s, u"home page"_s);
    OpenAddress(WebHomePage());
}

void Tshutdown_manager::itmContactClick()
{
    LogRun(u"itmContactClick"_s, u"contact"_s);
    OpenAddress(WebFeedbackGeneral(m_context.configuration.CommonSettings().UserEmail));
}

void Tshutdown_manager::itmAboutClick()
{
    if (m_context.showAbout)
        m_context.showAbout();
    else
        ShowAboutForm(m_context.data.FormContext(), this);
}

void Tshutdown_manager::SpTBXSkinGroupItem1SkinChange(const QString &)
{
    m_context.settings.SaveShutdownManagerSettings(CurrentLanguage(), CurrentSkin());
}

void Tshutdown_manager::English1Click(QAction *item)
{
    TBrixTrans &translation = m_context.data.BrixTrans1();
    if (item) {
        item->setChecked(true);
        translation.SetCurrentLang(LanguageFileOfItem(*item));
    }
    translation.TranslateConstants();
    translation.TranslateComponent(this);
    translation.TranslateComponent(&m_context.data);
    ApplyLanguageWords();
    UpdateTexts();
}

} // namespace corvane
