#include "ui/shutdown_manager.h"

#include "config/configuration_folder.h"
#include "diagnostics/logwriter.h"
#include "engine/power_operations.h"
#include "engine/scheduler.h"
#include "engine/advance_warnings.h"
#include "engine/task_status.h"
#include "ui/conditions/condition_editor.h"
#include "localisation/translator.h"
#include "localisation/message_table.h"
#include "monitors/cpu_usage.h"
#include "platform/family_bus.h"
#include "support/brix_utils.h"
#include "support/files.h"
#include "ui/about_form.h"
#include "ui/confirm_window.h"
#include "ui/controls/list_view.h"
#include "ui/controls/spin_edit.h"
#include "ui/shared_resources.h"
#include "ui/language_menu.h"
#include "ui/main_window_parts.h"
#include "ui/translation/widget_adapters.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

using namespace main_window;

namespace {

constexpr char16_t ProgramIconName[] = u"corvane-shutdown";

// The frame a native caption adds to the window's outer height.
constexpr int NativeCaptionHeight = 23;
// The language file's section of the status words, and that of the window's menu items.
const QString StatusSection = u"Status"_s;
const QString MenuItemSection = u"shutdown_manager-TSpTBXItem"_s;
// The status strip over the pages while a list runs; the window grows by it.
constexpr int StatusStripHeight = 22;
// The border a skinned form draws around its title bar and client area (TBrixTntForm's).
constexpr int SkinBorderWidth = 2;

constexpr std::int32_t SecondsPerMinute = 60;
constexpr double BasePixelsPerInch = 96.0;
constexpr int ActionFontPoints = 16;
constexpr int StartFontPoints = 12;
constexpr int GrowthPerPercent = 3;
constexpr int GrowthBase = 10;

const QString ShowShutdownManagerPlace = u"ShowShutdownManager"_s;

void SetBold(QWidget *widget, int points)
{
    QFont font = widget->font();
    font.setPointSize(points);
    font.setBold(true);
    widget->setFont(font);
}

} // namespace

TWindowHeights WindowHeightsFor(double pixelsPerInch)
{
    TWindowHeights heights;
    if (!(pixelsPerInch > BasePixelsPerInch))
        return heights;
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const auto percent = static_cast<int>(std::nearbyint((pixelsPerInch / BasePixelsPerInch - 1.0) * 100.0));
    const int growth = percent * GrowthPerPercent + GrowthBase;
    heights.QuickPageHeight += growth;
    heights.SingleConditionHeight += growth;
    heights.ListPageHeight += growth;
    return heights;
}

Tshutdown_manager::Tshutdown_manager(TShutdownManagerContext context, QWidget *parent)
    : TBrixTntForm(context.data.FormContext(), parent), m_context(std::move(context))
{
    setObjectName(FormName());
    SetText(Caption);
    m_statusTimer = new QTimer(this);
    connect(m_statusTimer, &QTimer::timeout, this, &Tshutdown_manager::RefreshStatus);
    // The program's own icon where the desktop knows it; the tray needs one in any case.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon::fromTheme(QString::fromUtf16(ProgramIconName), style()->standardIcon(QStyle::SP_ComputerIcon));
    setWindowIcon(icon);

    double pixelsPerInch = m_context.pixelsPerInch;
    if (pixelsPerInch <= 0 && QGuiApplication::primaryScreen())
        pixelsPerInch = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    m_heights = WindowHeightsFor(pixelsPerInch);
    m_clientWidth = ClientWidth;
    m_windowHeight = m_heights.QuickPageHeight;

    // What works while the program waits in the tray; the pages wait until the window is first shown.
    CreateTrayMenu();
    m_trayIcon1 = new TTrayIcon(m_context.trayAvailable, this);
    m_trayIcon1->setObjectName(u"TrayIcon1"_s);
    m_trayIcon1->SetIcon(windowIcon());
    m_trayIcon1->SetToolTip(Caption);
    m_trayIcon1->SetPopupMenu(m_popTray);
    ConnectTray();
    ConnectEngine();

    FinishCreate(TFormBorderStyle::Single, TBorderIcons{.systemMenu = true},
                 QSize(m_clientWidth, m_heights.QuickPageHeight - NativeCaptionHeight));
    // FormCreate.
    ApplyWindowHeight();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void Tshutdown_manager::CreatePages()
{
    m_tabControl1 = new QTabWidget(ClientArea());
    m_tabControl1->setObjectName(u"SpTBXTabControl1"_s);
    // The pages are switched by code only.
    m_tabControl1->tabBar()->hide();
    SkipInTabChain(*m_tabControl1);
    m_tabControl1->setDocumentMode(true);
    // Where the running list stands, over either page (and so over the task list), while it runs.
    m_statusLabel = new QLabel(ClientArea());
    m_statusLabel->setObjectName(u"lblStatus"_s);
    m_statusLabel->setFixedHeight(StatusStripHeight);
    m_statusLabel->setContentsMargins(StatusStripMargin, 0, StatusStripMargin, 0);
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setStyleSheet(u"background: #eef4fb; border-bottom: 1px solid #9bb7d9;"_s);
    m_statusLabel->hide();
    ClientArea()->layout()->addWidget(m_statusLabel);
    ClientArea()->layout()->addWidget(m_tabControl1);
    auto *quickPage = new QWidget;
    quickPage->setObjectName(u"SpTBXTabSheet1"_s);
    auto *conditionPage = new QWidget;
    conditionPage->setObjectName(u"SpTBXTabSheet2"_s);
    m_tabControl1->addTab(quickPage, u"Actions"_s);
    m_tabControl1->addTab(conditionPage, u"Conditions"_s);

    CreateQuickPage(quickPage);
    CreateConditionPage(conditionPage);
    CreateMenus();
}

void Tshutdown_manager::BuildPages()
{
    if (m_pagesBuilt)
        return;
    CreatePages();
    m_pagesBuilt = true;
    ConnectHandlers();
    SetActivePage(QuickPage);
    // The form was translated before it had pages, and a form is translated once a language: it is translated again,
    // whole, in the language of now.
    if (TBrixTrans *translation = Translation()) {
        translation->ForgetComponent(this);
        translation->TranslateComponent(this);
    }
    m_listView1->PrepareColumns(true);
    PreparePages();
    UpdateTexts();
    ShowTaskList();
    RefreshStatus();
}

void Tshutdown_manager::setVisible(bool visible)
{
    // Every way of showing the window comes through here: the tray, the bus, a start without "/startup".
    if (visible)
        BuildPages();
    TBrixTntForm::setVisible(visible);
}

Tshutdown_manager::~Tshutdown_manager()
{
    // The scheduler outlives the window: it may neither ask it nor keep running for it.
    ShutdownScheduler().SetQuestions(nullptr);
    ShutdownScheduler().StopShutdown();
    // The controls go after this object's members: none of their last signals may reach a handler here.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
}

void Tshutdown_manager::ConnectTray()
{
    connect(m_itmExit, &QAction::triggered, this, &Tshutdown_manager::itmExitClick);
    connect(m_itmShow, &QAction::triggered, this, &Tshutdown_manager::TrayLeftClick);
    connect(m_itmCancelList, &QAction::triggered, this, &Tshutdown_manager::itmCancelListClick);
    connect(m_itmPostpone, &QAction::triggered, this, &Tshutdown_manager::itmPostponeClick);
    connect(m_popTray, &QMenu::aboutToShow, this, &Tshutdown_manager::RefreshStatus);
    connect(m_trayIcon1, &TTrayIcon::MouseUp, this, &Tshutdown_manager::TrayIcon1MouseUp);

    // The window's height depends on the caption a skin gives it.
    connect(&m_context.data.SkinManager(), &TSkinManager::SkinChange, this, &Tshutdown_manager::ApplyWindowHeight);

    // The family's notification that the configuration folder moved reaches the window through the family bus.
    const QPointer<Tshutdown_manager> window(this);
    m_context.configuration.Bus().Subscribe([window](const platform::FamilyNotification &notification) {
        if (window)
            window->evnApp1Message(notification);
    });
}

void Tshutdown_manager::ConnectHandlers()
{
    for (QPushButton *button : m_actionButtons)
        connect(button, &QPushButton::clicked, this, [this, button] {
            // A click that does not come from the pointer comes from the keyboard: the panel then waits for it.
            const bool byKeyboard = !button->underMouse();
            SpTBXButton17MouseEnter(button);
            m_panelByKeyboard = byKeyboard && m_floatGroupBox->isVisible();
        });
    connect(m_timer1, &QTimer::timeout, this, &Tshutdown_manager::Timer1Timer);
    connect(m_spTBXButton18, &QPushButton::clicked, this, &Tshutdown_manager::SpTBXButton18Click);
    connect(m_paramsButton, &QPushButton::clicked, this, &Tshutdown_manager::ParamsButtonClick);

    connect(m_popOptions, &QMenu::aboutToShow, this, &Tshutdown_manager::popOptionsPopup);
    connect(m_itmPortable, &QAction::triggered, this, &Tshutdown_manager::itmPortableClick);
    connect(m_itmConfirmation1, &QAction::triggered, this, [this] { itmConfirmation2Click(m_itmConfirmation1); });
    connect(m_itmConfirmation2, &QAction::triggered, this, [this] { itmConfirmation2Click(m_itmConfirmation2); });
    connect(m_itmAutoStart, &QAction::triggered, this, &Tshutdown_manager::itmAutoStartClick);
    connect(m_itmKeepAwake, &QAction::triggered, this, &Tshutdown_manager::itmKeepAwakeClick);
    connect(m_itmSelectFolder, &QAction::triggered, this, &Tshutdown_manager::itmSelectFolderClick);
    connect(m_itmUpdate, &QAction::triggered, this, &Tshutdown_manager::itmUpdateClick);
    connect(m_itmHomepage, &QAction::triggered, this, &Tshutdown_manager::itmHomepageClick);
    connect(m_itmContact, &QAction::triggered, this, &Tshutdown_manager::itmContactClick);
    connect(m_itmAbout, &QAction::triggered, this, &Tshutdown_manager::itmAboutClick);
    connect(m_itmEnglish, &QAction::triggered, this, [this] { English1Click(m_itmEnglish); });
    connect(m_spTBXItem3, &QAction::triggered, this, &Tshutdown_manager::SpTBXItem3Click);
    ConnectConditionPage();
}

void Tshutdown_manager::InitForm()
{
    ApplyLoadedSettings(m_context.settings.LoadShutdownSettings());
    m_context.settings.CheckAutoStart();
    if (AutoStart())
        ShowTrayIcon();
    SetWindowHeight(m_heights.QuickPageHeight);
    m_formReady = true;
}

void Tshutdown_manager::PreparePages()
{
    // Filling the new pages writes into no task.
    const QScopedValueRollback filling(m_formReady, false);
    LoadEditorSettings();
    // Asked once, as the pages are made: asking logind again would wait on it at every change of language.
    PowerOperations &power = m_context.engine.Services().power;
    ActionButton(Hibernate)->setEnabled(power.HibernateAllowed());
    ActionButton(Standby)->setEnabled(power.SuspendAllowed());
    UpdateActionAvailability();
    SetBold(m_spTBXButton14, StartFontPoints);
    for (QPushButton *button : m_actionButtons)
        SetBold(button, ActionFontPoints);
    SyncConfirmationItems();
    // Without a settings file no language has been chosen yet: the user's own is offered beside English.
    UpdateLangList(
        m_context.data.BrixTrans1(), m_popOptions, *m_sbmLanguage, *m_itmEnglish,
        [this](QAction *item) { English1Click(item); },
        m_settingsFileFound ? QString() : m_context.data.BrixTrans1().OfferedLanguage());
}

void Tshutdown_manager::UpdateTexts()
{
    // Pages made later take their texts then.
    if (!m_pagesBuilt)
        return;
    const QStringList messages = m_context.data.BrixTrans1().ConstantList();
    {
        const QSignalBlocker blocker(m_delayListBox);
        const int row = m_delayListBox->currentRow();
        m_delayListBox->clear();
        for (const std::int32_t minutes : DelayPresets)
            m_delayListBox->addItem(FormatDelayTime(minutes * SecondsPerMinute, messages));
        m_delayListBox->setCurrentRow(row);
    }
    {
        const QSignalBlocker blocker(m_comboBox1);
        const int index = m_comboBox1->currentIndex();
        m_comboBox1->clear();
        for (int kind = 0; kind < ActionCount; ++kind)
            m_comboBox1->addItem(ActionCaption(kind));
        UpdateActionAvailability();
        m_comboBox1->setCurrentIndex(index);
    }

    // While the list runs the button shows "Stop"; that is not the caption to come back to.
    const QString stop = Message(MessageRow::Stop);
    if (!ShutdownStarted() || m_spTBXButton14->text() != stop)
        m_startCaption = m_spTBXButton14->text();
    if (ShutdownStarted())
        m_spTBXButton14->setText(stop);

    QString folderCaption = m_itmSelectFolder->text();
    if (folderCaption.contains(u':')) {
        folderCaption.chop(1);
        m_itmSelectFolder->setText(folderCaption + u"..."_s);
    }
    // Asked here, where the pages are made and the language changes, not at every choice of a condition: it opens the
    // kinds' sources (a call to the battery service among them).
    UpdateConditionAvailability();
    UpdateAccessibleNames();
    FitToTexts();
}

void Tshutdown_manager::FormShow()
{
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        UpdateTexts();
    }
    RefreshStatus();
    // The keyboard starts on the page's first control.
    SetComponentFocus(ActivePage() == QuickPage ? static_cast<QWidget *>(m_actionButtons.front()) : m_comboBox1);
}

QString Tshutdown_manager::Message(int row) const
{
    return m_context.data.BrixTrans1().Const(row);
}

QString Tshutdown_manager::ActionCaption(int actionKind) const
{
    const QPushButton *button = ActionButton(actionKind);
    return button ? button->text() : QString();
}

QPushButton *Tshutdown_manager::ActionButton(int actionKind) const
{
    if (actionKind < 0 || actionKind >= ActionCount)
        return nullptr;
    return m_actionButtons[static_cast<std::size_t>(actionKind)];
}

int Tshutdown_manager::ActivePage() const
{
    return m_pagesBuilt ? m_tabControl1->currentIndex() : QuickPage;
}

void Tshutdown_manager::SetActivePage(int page)
{
    // Pages made later start on the quick-action page, the only one that can be asked for before.
    if (m_pagesBuilt)
        m_tabControl1->setCurrentIndex(page);
}

void Tshutdown_manager::SetWindowHeight(int height)
{
    m_windowHeight = height;
    ApplyWindowHeight();
}

void Tshutdown_manager::ApplyWindowHeight()
{
    // The heights are outer heights: the caption, native or skinned, is part of them.
    const int nonClient = SpTBXTitleBar() ? SpTBXTitleBar()->height() + 2 * SkinBorderWidth : NativeCaptionHeight;
    const int strip = m_statusLabel && !m_statusLabel->isHidden() ? StatusStripHeight : 0;
    SetClientSize(QSize(m_clientWidth, m_windowHeight - nonClient + strip));
}

bool Tshutdown_manager::WindowShowing() const
{
    return isVisible();
}

void Tshutdown_manager::HideToTray()
{
    // Without a notification area a hidden window could never be brought back: it is minimised instead.
    if (m_trayIcon1->Available())
        hide();
    else
        showMinimized();
}

bool Tshutdown_manager::FormCloseQuery()
{
    if (!WindowShowing())
        return true;
    if (ShutdownStarted() || (AutoStart() && !m_quitRequested)) {
        m_trayIcon1->SetVisible(true);
        HideToTray();
        return false;
    }
    return true;
}

void Tshutdown_manager::FormClose()
{
    if (m_context.stopCpuWatch)
        m_context.stopCpuWatch();
    else
        StopCPUWatch();
    SaveSettings();
}

void Tshutdown_manager::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    m_trayIcon1->SetVisible(false);
    event->accept();
    Q_EMIT Closed();
}

void Tshutdown_manager::changeEvent(QEvent *event)
{
    TBrixTntForm::changeEvent(event);
    // Minimised or restored: the status refreshes as often as it is now seen.
    if (event->type() == QEvent::WindowStateChange && m_statusTimer && m_itmTrayStatus)
        RefreshStatus();
}

void Tshutdown_manager::EndSession()
{
    m_quitRequested = true;
    Tasks().SetRunning(false);
}

void Tshutdown_manager::SaveSettings()
{
    StoreEditorSettings();
    m_context.settings.SaveShutdownSettings(WindowState());
}

void Tshutdown_manager::itmExitClick()
{
    // Leaving from the tray ends a waiting list: the user says so first. (With the window shown, Exit only hides it
    // and the list goes on.)
    const TTaskStatus status = TaskStatus(m_context.engine);
    if (status.running && !WindowShowing()) {
        const QString question = StatusWords().exitQuestion.arg(ActionNoun(status.actionKind));
        const bool yes = m_context.askYesNo
                             ? m_context.askYesNo(question)
                             : QMessageBox::question(this, Caption, question, QMessageBox::Yes | QMessageBox::No) ==
                                   QMessageBox::Yes;
        if (!yes)
            return;
    }
    m_quitRequested = true;
    close();
}

void Tshutdown_manager::evnApp1Message(const platform::FamilyNotification &notification)
{
    if (m_context.configuration.HandleFamilyNotification(notification))
        m_context.settings.UpdateShutdownConfigFolder();
}

void Tshutdown_manager::ApplyLoadedSettings(const TLoadedShutdownSettings &loaded)
{
    m_settingsFileFound = loaded.FileFound;
    if (loaded.FileFound) {
        ApplySkin(loaded.Skin);
        ApplyLanguage(loaded.Language);
    }
    if (loaded.Position)
        PlaceWindow(loaded.Position->y(), loaded.Position->x());
    if (m_pagesBuilt)
        LoadEditorSettings();
    ShutdownScheduler().SetKeepAwake(m_context.settings.Values().KeepAwake);
}

void Tshutdown_manager::LoadEditorSettings()
{
    // A copy: choosing the condition kind below may already change the in-memory values.
    const TShutdownSettingValues values = m_context.settings.Values();
    SetConditionIndex(EditorOf(values.LastCondition) ? values.LastCondition : -1);
    for (const auto &editor : m_editors)
        editor->LoadSettings(values);
    m_checkBox1->setChecked(values.LastForce);
}

TShutdownWindowState Tshutdown_manager::WindowState() const
{
    return TShutdownWindowState{pos().y(), pos().x(), CurrentSkin(), CurrentLanguage()};
}

void Tshutdown_manager::PlaceWindow(int top, int left)
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    move(ReachableWindowPosition(QRect(QPoint(left, top), frameGeometry().size()), screens));
}

void Tshutdown_manager::ApplySkin(const QString &skin)
{
    m_context.data.SkinManager().SetSkin(skin);
}

QString Tshutdown_manager::CurrentSkin() const
{
    return m_context.data.SkinManager().CurrentSkin();
}

void Tshutdown_manager::ApplyLanguage(const QString &languageFile)
{
    TBrixTrans &translation = m_context.data.BrixTrans1();
    translation.SetCurrentLang(languageFile);
    translation.TranslateConstants();
    translation.TranslateComponent(&m_context.data);
    ApplyLanguageWords();
}

void Tshutdown_manager::ApplyLanguageWords()
{
    const TBrixTrans &translation = m_context.data.BrixTrans1();
    // The status and the warnings speak the language even while the window has never been shown.
    TStatusWords words;
    for (const TStatusWordKey &word : StatusWordKeys()) {
        const QString text = translation.LanguageText(StatusSection, QString::fromUtf16(word.key));
        if (!text.isEmpty())
            words.*word.member = text;
    }
    for (const TConditionKind *kind : ConditionKinds()) {
        for (const TKindWord &word : kind->Words()) {
            const QString text = translation.LanguageText(StatusSection, QString::fromUtf16(word.key));
            if (!text.isEmpty())
                words.kindWords[QString::fromUtf16(word.key)] = text;
        }
    }
    SetStatusWords(words);
    if (m_context.warnings) {
        const QString postpone = translation.LanguageText(MenuItemSection, m_itmPostpone->objectName());
        m_context.warnings->SetLabels(
            {Message(MessageRow::Cancel), postpone.isEmpty() ? m_itmPostpone->text() : postpone});
    }
    if (m_statusTimer)
        RefreshStatus();
}

QString Tshutdown_manager::CurrentLanguage() const
{
    const TBrixTrans &translation = m_context.data.BrixTrans1();
    return translation.CurrentLang().isEmpty() ? translation.DefaultLang() : translation.CurrentLang();
}

bool Tshutdown_manager::ShowConfirmationWindow() const
{
    return m_context.settings.Values().ShowConfirmationWindow;
}

bool Tshutdown_manager::AutoStart() const
{
    return m_context.settings.Values().AutoStart;
}

std::int32_t Tshutdown_manager::ShowShutdownConfirmWindow(std::int32_t actionKind, const QString &overriding)
{
    // The question names the action as its button does, in the window's language.
    BuildPages();
    const QString name = ActionCaption(actionKind);
    if (m_context.confirm)
        return m_context.confirm(name);
    return corvane::ShowShutdownConfirmWindow(m_context.data.FormContext(), name, ConfirmTickInterval, overriding);
}

bool Tshutdown_manager::AnswerOpenQuestion(std::int32_t answer)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *question = qobject_cast<TShutdownConfirmWindow *>(window);
        if (question && question->isVisible()) {
            question->Answer(answer);
            return true;
        }
    }
    return false;
}

void Tshutdown_manager::SetStartTimeOfDay(TDateTime timeOfDay)
{
    ShutdownScheduler().SetStartTimeOfDay(timeOfDay);
}

TDateTime Tshutdown_manager::StartTimeOfDay() const
{
    return ShutdownScheduler().StartTimeOfDay();
}

void Tshutdown_manager::CloseMainWindow()
{
    close();
}

void Tshutdown_manager::HideMainWindow()
{
    HideToTray();
}

Tshutdown_manager &ShowShutdownManager(std::unique_ptr<Tshutdown_manager> &window,
                                       const TShutdownManagerContext &context, const QString &firstArgument)
{
    CommonLogRunEvent(ShowShutdownManagerPlace, u"begin: "_s + context.configuration.LogFolder());
    if (!window) {
        // The main window's close ends the program, not the last window closed: the window may wait in the tray
        // while a confirmation window comes and goes.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        TSkinManager &skins = context.data.SkinManager();
        skins.SetNativeCaption(context.configuration.CommonSettings().IsNativeCaption());
        skins.SetSkin(context.configuration.DefaultSkin());
        window = std::make_unique<Tshutdown_manager>(context);
        window->SetQuitRequested(false);
        window->InitForm();
        // Without a stored choice the language is found now (the first start's locale); the status follows it.
        context.data.BrixTrans1().TranslateConstants();
        window->ApplyLanguageWords();
    }
    // A time of day that passes after this moment, less a margin, is due at once rather than tomorrow.
    constexpr int StartMarginSeconds = 10;
    const TDateTime now = Now(context.engine.Services().clock);
    window->SetStartTimeOfDay(now - std::floor(now) - StartMarginSeconds * OneSecond);

    if (firstArgument == QStringView(StartupArgument)) {
        window->ShowTrayIcon();
        if (!window->TrayIcon1()->Available())
            window->HideToTray();
    } else {
        window->TrayIcon1()->SetVisible(window->AutoStart());
        window->show();
    }
    window->UpdateTexts();
    return *window;
}

} // namespace corvane
