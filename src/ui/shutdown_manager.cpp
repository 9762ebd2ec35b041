#include "ui/shutdown_manager.h"

#include "config/configuration_folder.h"
#include "diagnostics/logwriter.h"
#include "engine/advance_warnings.h"
#include "engine/scheduler.h"
#include "engine/task_status.h"
#include "localisation/translator.h"
#include "localisation/message_table.h"
#include "monitors/cpu_usage.h"
#include "platform/family_bus.h"
#include "support/brix_utils.h"
#include "ui/conditions/condition_editor.h"
#include "ui/confirm_window.h"
#include "ui/confirmation_flow.h"
#include "ui/controls/list_view.h"
#include "ui/shared_resources.h"
#include "ui/language_menu.h"
#include "ui/main_window_parts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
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
// The border a skinned form draws around its title bar and client area (TBrixTntForm's).
constexpr int SkinBorderWidth = 2;

constexpr std::int32_t SecondsPerMinute = 60;
constexpr double BasePixelsPerInch = 96.0;
constexpr int StartFontPoints = 12;
constexpr int VisibleRefreshMilliseconds = 1000;
constexpr int HiddenRefreshMilliseconds = 60000;
constexpr int GrowthPerPercent = 3;
constexpr int GrowthBase = 10;

const QString ShowShutdownManagerPlace = u"ShowShutdownManager"_s;
// Between the status and the program's name in the title while a list runs.
const QString TitleSeparator = u" \u2014 "_s;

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
    : TBrixTntForm(context.data.FormContext(), parent), m_context(std::move(context)),
      m_confirmation(std::make_unique<TConfirmationFlow>(
          m_context.engine.ShutdownScheduler(), this, [data = &m_context.data] { return data->FormContext(); },
          m_context.confirm))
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
    m_tray = new TTrayView(m_context.engine, m_context.trayAvailable, windowIcon(), this);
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
    m_statusStrip = new TStatusStrip(m_context.engine, ClientArea());
    m_statusStrip->SetWidth(m_clientWidth);
    connect(m_statusStrip, &TStatusStrip::ShownChanged, this, &Tshutdown_manager::ApplyWindowHeight);
    ClientArea()->layout()->addWidget(m_statusStrip->Label());
    ClientArea()->layout()->addWidget(m_tabControl1);
    auto *quickPage = new QWidget;
    quickPage->setObjectName(u"SpTBXTabSheet1"_s);
    auto *conditionPage = new QWidget;
    conditionPage->setObjectName(u"SpTBXTabSheet2"_s);
    m_tabControl1->addTab(quickPage, u"Actions"_s);
    m_tabControl1->addTab(conditionPage, u"Conditions"_s);

    m_quickPage = new TQuickPage(ShutdownScheduler(), quickPage);
    m_quickPage->Place(m_clientWidth);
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
    connect(m_tray, &TTrayView::ExitRequested, this, &Tshutdown_manager::itmExitClick);
    connect(m_tray, &TTrayView::ShowRequested, this, &Tshutdown_manager::TrayLeftClick);
    connect(m_tray, &TTrayView::CancelListRequested, this, &Tshutdown_manager::itmCancelListClick);
    connect(m_tray->Icon(), &TTrayIcon::MouseUp, this, &Tshutdown_manager::TrayIcon1MouseUp);
    // The strip over the pages and the title follow every change of state, once the change is complete; the tray
    // follows it by itself.
    connect(&ShutdownScheduler(), &Scheduler::StateChanged, this, &Tshutdown_manager::ShowStatus, Qt::QueuedConnection);
    connect(&Tasks(), &TTaskListModel::RunningChanged, this, &Tshutdown_manager::ShowStatus, Qt::QueuedConnection);

    // The window's height depends on the caption a skin gives it.
    connect(&m_context.data.SkinManager(), &TSkinManager::SkinChange, this, &Tshutdown_manager::ApplyWindowHeight);

    // The family's notification that the configuration folder moved reaches the window through the family bus.
    const QPointer<Tshutdown_manager> window(this);
    m_context.configuration.Bus().Subscribe([window](const platform::FamilyNotification &notification) {
        if (window)
            window->evnApp1Message(notification);
    });
}

void Tshutdown_manager::CreateMenus()
{
    m_menus = new TOptionsMenu(m_context, this);
    m_quickPage->Options()->setMenu(m_menus->Options());
    m_spTBXButton15->setMenu(m_menus->More());
}

void Tshutdown_manager::ConnectHandlers()
{
    connect(m_quickPage, &TQuickPage::Leaving, this, &Tshutdown_manager::HideMainWindow);
    connect(m_quickPage, &TQuickPage::ParametersRequested, this, &Tshutdown_manager::OpenConditionPageFor);
    connect(m_menus, &TOptionsMenu::SaveRequested, this, &Tshutdown_manager::SaveSettings);
    connect(m_menus, &TOptionsMenu::AutoStartChanged, m_tray->Icon(), &TTrayIcon::SetVisible);
    connect(m_menus, &TOptionsMenu::LanguageChosen, this, &Tshutdown_manager::English1Click);
    connect(m_menus, &TOptionsMenu::SkinChosen, this, &Tshutdown_manager::SpTBXSkinGroupItem1SkinChange);
    connect(m_menus, &TOptionsMenu::AddConditionRequested, this, &Tshutdown_manager::SpTBXItem3Click);
    ConnectConditionPage();
}

void Tshutdown_manager::OpenConditionPageFor(int actionKind)
{
    SetWindowHeight(m_heights.QuickPageHeight);
    m_lastActionIndex = actionKind;
    AddCondition(actionKind);
    FillCondition();
    SetActivePage(ConditionPage);
    SetComponentFocus(m_comboBox1);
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
    m_quickPage->ApplyAvailability(m_context.engine.Services().power);
    UpdateActionAvailability();
    SetBold(m_spTBXButton14, StartFontPoints);
    m_menus->SyncConfirmationItems();
    // Without a settings file no language has been chosen yet: the user's own is offered beside English.
    m_menus->FillLanguages(m_settingsFileFound ? QString() : m_context.data.BrixTrans1().OfferedLanguage());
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

    m_menus->UpdateTexts();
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
    SetComponentFocus(ActivePage() == QuickPage ? static_cast<QWidget *>(ActionButton(TurnOff)) : m_comboBox1);
}

QString Tshutdown_manager::Message(int row) const
{
    return m_context.data.BrixTrans1().Const(row);
}

QString Tshutdown_manager::ActionCaption(int actionKind) const
{
    return m_quickPage ? m_quickPage->ActionCaption(actionKind) : QString();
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
    const int strip = m_statusStrip && !m_statusStrip->Label()->isHidden() ? TStatusStrip::Height : 0;
    if (m_statusStrip)
        m_statusStrip->SetWidth(m_clientWidth);
    SetClientSize(QSize(m_clientWidth, m_windowHeight - nonClient + strip));
    if (m_pagesBuilt)
        KeepTabInView(m_windowHeight - nonClient);
}

bool Tshutdown_manager::WindowShowing() const
{
    return isVisible();
}

void Tshutdown_manager::HideToTray()
{
    // Without a notification area a hidden window could never be brought back: it is minimised instead.
    if (m_tray->Icon()->Available())
        hide();
    else
        showMinimized();
}

bool Tshutdown_manager::FormCloseQuery()
{
    if (!WindowShowing())
        return true;
    if (ShutdownStarted() || (AutoStart() && !m_quitRequested)) {
        ShowTrayIcon();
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
    m_tray->Icon()->SetVisible(false);
    event->accept();
    Q_EMIT Closed();
}

void Tshutdown_manager::changeEvent(QEvent *event)
{
    TBrixTntForm::changeEvent(event);
    // Minimised or restored: the status refreshes as often as it is now seen.
    if (event->type() == QEvent::WindowStateChange && m_statusTimer && m_tray)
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
        const QAction *item = m_tray->PostponeItem();
        const QString postpone = translation.LanguageText(MenuItemSection, item->objectName());
        m_context.warnings->SetLabels({Message(MessageRow::Cancel), postpone.isEmpty() ? item->text() : postpone});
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

// The tray, the status and the window's title.

void Tshutdown_manager::TrayIcon1MouseUp(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        return;
    LogRun(u"TrayIcon1MouseDown"_s, u"click"_s);
    // A list handed in from outside (the command line, the bus) runs while the quick page shows; stopping it here
    // would leave it reading as running while it never fires.
    if (ActivePage() == QuickPage && !Tasks().Running())
        ShutdownScheduler().StopShutdown();
    if (!AutoStart())
        m_tray->Icon()->SetVisible(false);
    MoveWindowToFront(this);
}

void Tshutdown_manager::itmCancelListClick()
{
    CommonLogRunEvent(FormName() + u".itmCancelListClick"_s);
    if (ShutdownStarted())
        StartStopCommand();
    else
        ShutdownScheduler().StopShutdown();
    RefreshStatus();
}

void Tshutdown_manager::itmPostponeClick()
{
    m_tray->Postpone();
    ShowStatus();
}

void Tshutdown_manager::RefreshStatus()
{
    m_tray->Refresh();
    // The strip is made with the pages, which show the status from then on.
    if (m_statusStrip)
        m_statusStrip->Refresh();
    ShowStatus();
}

void Tshutdown_manager::ShowStatus()
{
    const TTaskStatus status = TaskStatus(m_context.engine);
    const QStringList lines = StatusLines(status);
    if (!status.running) {
        if (m_plainTitle)
            SetText(*std::exchange(m_plainTitle, std::nullopt));
        m_statusTimer->stop();
        return;
    }
    if (!m_plainTitle)
        m_plainTitle = Text();
    // A hidden window's title is seen by nobody, and each change is a round of the display server's events: it
    // follows again when the window is shown. The status comes first and the program's name last, as window
    // systems name a window by what it shows: a platform that adds the program's name leaves a title ending in it.
    if (isVisible())
        SetText(lines.value(0) + TitleSeparator + *m_plainTitle);
    // Nobody looks at a hidden or minimised window: once a minute is enough for the tool tip and the task bar.
    const int interval = isVisible() && !isMinimized() ? VisibleRefreshMilliseconds : HiddenRefreshMilliseconds;
    if (!m_statusTimer->isActive() || m_statusTimer->interval() != interval)
        m_statusTimer->start(interval);
}

void Tshutdown_manager::ShowTrayIcon()
{
    m_tray->Icon()->SetVisible(true);
}

void Tshutdown_manager::TrayLeftClick()
{
    TrayIcon1MouseUp(Qt::LeftButton);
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
