#include "ui/shutdown_manager.h"

#include "config/configuration.h"
#include "diagnostics/logwriter.h"
#include "engine/power_operations.h"
#include "engine/scheduler.h"
#include "localisation/brix_trans.h"
#include "localisation/message_table.h"
#include "monitors/cpu_usage.h"
#include "platform/clock.h"
#include "platform/family_bus.h"
#include "platform/idle.h"
#include "platform/power.h"
#include "platform/processes.h"
#include "support/brix_utils.h"
#include "support/common_files.h"
#include "ui/about_form.h"
#include "ui/confirm_window.h"
#include "ui/controls/list_view.h"
#include "ui/controls/spin_edit.h"
#include "ui/data_module.h"
#include "ui/language_menu.h"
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
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

const QString FormName = u"shutdown_manager"_s;
const QString Caption = u"Corvane Shutdown"_s;
constexpr char16_t ProgramIconName[] = u"corvane-shutdown";

// The designed client width and the frame a native caption adds to the window's outer height.
constexpr int ClientWidth = 481;
constexpr int NativeCaptionHeight = 23;
// The border a skinned form draws around its title bar and client area (TBrixTntForm's).
constexpr int SkinBorderWidth = 2;

constexpr std::int32_t SecondsPerMinute = 60;
constexpr double BasePixelsPerInch = 96.0;
constexpr int GrowthPerPercent = 3;
constexpr int GrowthBase = 10;

// The quick-action page: two columns of three action buttons, the options row below them.
constexpr int Margin = 7;
constexpr QSize ActionButtonSize{230, 69};
constexpr int ActionRowGap = 8;
constexpr int FirstActionRowTop = 8;
constexpr QSize OptionsButtonSize{230, 30};
constexpr int ActionFontPoints = 16;
constexpr int StartFontPoints = 12;
// A tick of the floating panel's watch.
constexpr int FloatPanelWatchInterval = 300;
// The dynamic property that carries a button's or the panel's tag (action kind + 1).
constexpr char TagProperty[] = "tag";

const QString ShowShutdownManagerPlace = u"ShowShutdownManager"_s;

struct ActionButtonDesign
{
    const char16_t *name;
    const char16_t *caption;
    int column;
    int row;
};

// Indexed by action kind; the tag of each button is its kind plus one.
constexpr std::array<ActionButtonDesign, Tshutdown_manager::ActionCount> ActionButtons{{
    {u"SpTBXButton17", u"Shutdown", 0, 0},
    {u"SpTBXButton25", u"Restart", 1, 0},
    {u"SpTBXButton23", u"Sleep", 0, 1},
    {u"SpTBXButton26", u"Hibernate", 1, 1},
    {u"SpTBXButton24", u"Lock", 0, 2},
    {u"SpTBXButton27", u"Log off", 1, 2},
}};

QString FromUtf16(const char16_t *text)
{
    return QString::fromUtf16(text);
}

void LogRun(const QString &handler, const QString &parameters = QString())
{
    CommonLogRunEvent(FormName + u'.' + handler, parameters);
}

QPushButton *NewButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Enter in a field must never press a button of this window: some of them turn the computer off.
    button->setAutoDefault(false);
    return button;
}

QAction *NewItem(QObject *owner, const QString &name, const QString &caption, bool checkable = false)
{
    auto *item = new QAction(caption, owner);
    item->setObjectName(name);
    item->setCheckable(checkable);
    return item;
}

void SetBold(QWidget *widget, int points)
{
    QFont font = widget->font();
    font.setPointSize(points);
    font.setBold(true);
    widget->setFont(font);
}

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

TShutdownManagerServices::TShutdownManagerServices()
    : m_powerService(platform::CreatePowerService()),
      m_power(std::make_unique<PowerOperations>(*m_powerService, platform::SystemClock())),
      m_idle(platform::CreateIdleTimeSource()), m_processes(platform::CreateProcessLister())
{}

TShutdownManagerServices::~TShutdownManagerServices() = default;

TShutdownManagerContext TShutdownManagerServices::Context(TConfiguration &configuration, TData &data,
                                                          TShutdownSettings &settings)
{
    return TShutdownManagerContext{.configuration = configuration,
                                   .data = data,
                                   .settings = settings,
                                   .power = *m_power,
                                   .clock = platform::SystemClock(),
                                   .cpuUsage = CurrentCpuUsage,
                                   .idle = *m_idle,
                                   .processes = *m_processes};
}

Tshutdown_manager::Tshutdown_manager(TShutdownManagerContext context, QWidget *parent)
    : TBrixTntForm(context.data.FormContext(), parent), m_context(std::move(context))
{
    setObjectName(FormName);
    SetText(Caption);
    // The program's own icon where the desktop knows it; the tray needs one in any case.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon::fromTheme(QString::fromUtf16(ProgramIconName), style()->standardIcon(QStyle::SP_ComputerIcon));
    setWindowIcon(icon);

    double pixelsPerInch = m_context.pixelsPerInch;
    if (pixelsPerInch <= 0 && QGuiApplication::primaryScreen())
        pixelsPerInch = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    m_heights = WindowHeightsFor(pixelsPerInch);
    m_windowHeight = m_heights.QuickPageHeight;

    m_scheduler = std::make_unique<Scheduler>(*this, m_context.power, m_context.clock, m_context.cpuUsage,
                                              m_context.idle, m_context.processes);

    m_tabControl1 = new QTabWidget(ClientArea());
    m_tabControl1->setObjectName(u"SpTBXTabControl1"_s);
    // The pages are switched by code only.
    m_tabControl1->tabBar()->hide();
    m_tabControl1->setDocumentMode(true);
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

    m_trayIcon1 = new TTrayIcon(m_context.trayAvailable, this);
    m_trayIcon1->setObjectName(u"TrayIcon1"_s);
    m_trayIcon1->SetIcon(windowIcon());
    m_trayIcon1->SetToolTip(Caption);
    m_trayIcon1->SetPopupMenu(m_popTray);

    ConnectHandlers();

    FinishCreate(TFormBorderStyle::Single, TBorderIcons{.systemMenu = true},
                 QSize(ClientWidth, m_heights.QuickPageHeight - NativeCaptionHeight));
    // FormCreate.
    SetActivePage(QuickPage);
    ApplyWindowHeight();
    UpdateTexts();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

Tshutdown_manager::~Tshutdown_manager()
{
    // Rows own their actions; the scheduler must not outlive them referring to any.
    m_scheduler->StopShutdown();
    // The controls go after this object's members: none of their last signals may reach a handler here.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
}

void Tshutdown_manager::CreateQuickPage(QWidget *page)
{
    for (int kind = 0; kind < ActionCount; ++kind) {
        const ActionButtonDesign &design = ActionButtons[static_cast<std::size_t>(kind)];
        QPushButton *button = NewButton(page, FromUtf16(design.name), FromUtf16(design.caption));
        button->setProperty(TagProperty, kind + 1);
        button->setGeometry(QRect(QPoint(Margin + design.column * (ActionButtonSize.width() + Margin),
                                         FirstActionRowTop + design.row * (ActionButtonSize.height() + ActionRowGap)),
                                  ActionButtonSize));
        button->installEventFilter(this);
        m_actionButtons[static_cast<std::size_t>(kind)] = button;
    }
    const int optionsTop = FirstActionRowTop + 3 * (ActionButtonSize.height() + ActionRowGap);
    m_btnConfigurations = NewButton(page, u"btnConfigurations"_s, u"Configurations"_s);
    m_btnConfigurations->setGeometry(QRect(QPoint(Margin, optionsTop), OptionsButtonSize));
    m_btnConfigurations->hide();
    m_btnOptions = NewButton(page, u"btnOptions"_s, u"&Options"_s);
    m_btnOptions->setGeometry(QRect(QPoint(2 * Margin + ActionButtonSize.width(), optionsTop), OptionsButtonSize));

    m_floatGroupBox = new QFrame(page);
    m_floatGroupBox->setObjectName(u"FloatGroupBox"_s);
    m_floatGroupBox->setFrameShape(QFrame::NoFrame);
    m_floatGroupBox->setAutoFillBackground(true);
    m_floatGroupBox->setFocusPolicy(Qt::ClickFocus);
    m_floatGroupBox->resize(ActionButtonSize);
    m_floatGroupBox->installEventFilter(this);
    const QSize half(ActionButtonSize.width() / 2, ActionButtonSize.height());
    m_spTBXButton18 = NewButton(m_floatGroupBox, u"SpTBXButton18"_s, u"Right now"_s);
    m_spTBXButton18->setGeometry(QRect(QPoint(0, 0), half));
    m_spTBXButton18->installEventFilter(this);
    m_paramsButton = NewButton(m_floatGroupBox, u"ParamsButton"_s, u"With parameters..."_s);
    m_paramsButton->setGeometry(
        QRect(QPoint(half.width(), 0), QSize(ActionButtonSize.width() - half.width(), half.height())));
    m_paramsButton->installEventFilter(this);
    m_floatGroupBox->setProperty(TagProperty, TurnOff + 1);
    m_floatGroupBox->setAccessibleName(m_actionButtons.front()->text());
    m_floatGroupBox->hide();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(u"Timer1"_s);
    m_timer1->setInterval(FloatPanelWatchInterval);
    m_timer1->start();
}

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
    m_itmAutoStart = NewItem(this, u"itmAutoStart"_s, u"Automatically start with Windows"_s, true);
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
    m_popOptions->addAction(m_itmSelectFolder);
    m_popOptions->addSeparator();
    m_popOptions->addAction(m_itmUpdate);
    m_popOptions->addAction(m_itmHomepage);
    m_popOptions->addAction(m_itmContact);
    m_popOptions->addSeparator();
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

    m_popTray = new QMenu(this);
    m_popTray->setObjectName(u"popTray"_s);
    m_itmExit = NewItem(this, u"itmExit"_s, u"Exit"_s);
    m_popTray->addAction(m_itmExit);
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
    connect(m_itmSelectFolder, &QAction::triggered, this, &Tshutdown_manager::itmSelectFolderClick);
    connect(m_itmUpdate, &QAction::triggered, this, &Tshutdown_manager::itmUpdateClick);
    connect(m_itmHomepage, &QAction::triggered, this, &Tshutdown_manager::itmHomepageClick);
    connect(m_itmContact, &QAction::triggered, this, &Tshutdown_manager::itmContactClick);
    connect(m_itmAbout, &QAction::triggered, this, &Tshutdown_manager::itmAboutClick);
    connect(m_itmEnglish, &QAction::triggered, this, [this] { English1Click(m_itmEnglish); });
    connect(m_spTBXItem3, &QAction::triggered, this, &Tshutdown_manager::SpTBXItem3Click);
    connect(m_itmExit, &QAction::triggered, this, &Tshutdown_manager::itmExitClick);
    connect(m_trayIcon1, &TTrayIcon::MouseUp, this, &Tshutdown_manager::TrayIcon1MouseUp);

    // The window's height depends on the caption a skin gives it.
    connect(&m_context.data.SkinManager(), &TSkinManager::SkinChange, this, &Tshutdown_manager::ApplyWindowHeight);

    // The family's notification that the configuration folder moved reaches the window through the family bus.
    const QPointer<Tshutdown_manager> window(this);
    m_context.configuration.Bus().Subscribe([window](const platform::FamilyNotification &notification) {
        if (window)
            window->evnApp1Message(notification);
    });

    ConnectConditionPage();
}

void Tshutdown_manager::InitForm()
{
    m_context.settings.LoadShutdownSettings(*this);
    ActionButton(Hibernate)->setEnabled(m_context.power.HibernateAllowed());
    ActionButton(Standby)->setEnabled(m_context.power.SuspendAllowed());
    SetBold(m_spTBXButton14, StartFontPoints);
    for (QPushButton *button : m_actionButtons)
        SetBold(button, ActionFontPoints);
    SyncConfirmationItems();
    SetWindowHeight(m_heights.QuickPageHeight);
    UpdateLangList(m_context.data.BrixTrans1(), m_popOptions, *m_sbmLanguage, *m_itmEnglish,
                   [this](QAction *item) { English1Click(item); });
    m_formReady = true;
}

void Tshutdown_manager::UpdateTexts()
{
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
        m_comboBox1->setCurrentIndex(index);
    }
    PlaceThresholdField();

    // While the list runs the button shows "Stop"; that is not the caption to come back to.
    const QString stop = Message(MessageRow::Stop);
    if (!m_shutdownStarted || m_spTBXButton14->text() != stop)
        m_startCaption = m_spTBXButton14->text();
    if (m_shutdownStarted)
        m_spTBXButton14->setText(stop);

    QString folderCaption = m_itmSelectFolder->text();
    if (folderCaption.contains(u':')) {
        folderCaption.chop(1);
        m_itmSelectFolder->setText(folderCaption + u"..."_s);
    }
    UpdateAccessibleNames();
}

void Tshutdown_manager::FormShow()
{
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        UpdateTexts();
    }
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
    return m_tabControl1->currentIndex();
}

void Tshutdown_manager::SetActivePage(int page)
{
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
    SetClientSize(QSize(ClientWidth, m_windowHeight - nonClient));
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

void Tshutdown_manager::SpTBXButton17MouseEnter(QPushButton *button)
{
    m_floatGroupBox->hide();
    m_panelByKeyboard = false;
    if (!button || !button->isEnabled())
        return;
    m_floatGroupBox->move(button->pos());
    m_floatGroupBox->setProperty(TagProperty, button->property(TagProperty));
    // A screen reader hears which action the two buttons are for.
    m_floatGroupBox->setAccessibleName(button->text());
    m_floatGroupBox->show();
    m_floatGroupBox->raise();
    m_floatGroupBox->setFocus();
    m_timer1->start();
}

bool Tshutdown_manager::PointerOverPanel() const
{
    return m_floatGroupBox->isVisible() &&
           m_floatGroupBox->rect().contains(m_floatGroupBox->mapFromGlobal(QCursor::pos()));
}

void Tshutdown_manager::Timer1Timer()
{
    if (PointerOverPanel())
        return;
    const QWidget *focus = QApplication::focusWidget();
    if (m_panelByKeyboard && m_floatGroupBox->isVisible() && focus &&
        (focus == m_floatGroupBox || m_floatGroupBox->isAncestorOf(focus)))
        return;
    m_floatGroupBox->hide();
    m_panelByKeyboard = false;
    m_timer1->stop();
}

void Tshutdown_manager::SpTBXButton18Click()
{
    const int kind = m_floatGroupBox->property(TagProperty).toInt() - 1;
    LogRun(u"SpTBXButton18Click"_s, u"Start right now: Action="_s + QString::number(kind));
    HideMainWindow();
    TShutdownAction action;
    action.ActionKind = kind;
    m_scheduler->ExecuteAction(action, true);
}

void Tshutdown_manager::ParamsButtonClick()
{
    const int kind = m_floatGroupBox->property(TagProperty).toInt() - 1;
    LogRun(u"ParamsButtonClick"_s, u"Action="_s + QString::number(kind));
    m_timer1->stop();
    SetWindowHeight(m_heights.QuickPageHeight);
    m_lastActionIndex = kind;
    AddCondition(kind);
    FillCondition();
    m_floatGroupBox->hide();
    m_panelByKeyboard = false;
    SetActivePage(ConditionPage);
    SetComponentFocus(m_comboBox1);
}

void Tshutdown_manager::popOptionsPopup()
{
    m_itmPortable->setEnabled(m_context.configuration.PortableAllowed());
    m_itmPortable->setChecked(m_context.configuration.PortableMode());
    m_itmAutoStart->setChecked(AutoStart());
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

void Tshutdown_manager::OpenAddress(const QString &address)
{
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
    m_context.settings.SaveShutdownManagerSettings(*this);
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
    UpdateTexts();
}

bool Tshutdown_manager::FormCloseQuery()
{
    if (!WindowShowing())
        return true;
    if (m_shutdownStarted || (AutoStart() && !m_quitRequested)) {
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

void Tshutdown_manager::EndSession()
{
    m_quitRequested = true;
    m_shutdownStarted = false;
}

void Tshutdown_manager::SaveSettings()
{
    m_context.settings.SaveShutdownSettings(*this);
}

void Tshutdown_manager::TrayIcon1MouseUp(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        return;
    LogRun(u"TrayIcon1MouseDown"_s, u"click"_s);
    if (ActivePage() == QuickPage)
        m_scheduler->StopShutdown();
    if (!AutoStart())
        m_trayIcon1->SetVisible(false);
    MoveWindowToFront(this);
}

void Tshutdown_manager::itmExitClick()
{
    m_quitRequested = true;
    close();
}

void Tshutdown_manager::evnApp1Message(const platform::FamilyNotification &notification)
{
    if (m_context.configuration.HandleFamilyNotification(notification))
        m_context.settings.UpdateShutdownConfigFolder();
}

bool Tshutdown_manager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        for (QPushButton *button : m_actionButtons) {
            if (watched == button)
                SpTBXButton17MouseEnter(button);
        }
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
               (watched == m_floatGroupBox || watched == m_spTBXButton18 || watched == m_paramsButton)) {
        // Esc takes the panel away and the keyboard back to its action button.
        m_floatGroupBox->hide();
        m_panelByKeyboard = false;
        if (QPushButton *button = ActionButton(m_floatGroupBox->property(TagProperty).toInt() - 1))
            button->setFocus();
        return true;
    }
    return TBrixTntForm::eventFilter(watched, event);
}

ShutdownEditorValues Tshutdown_manager::EditorValues() const
{
    ShutdownEditorValues values;
    values.ConditionIndex = ConditionIndex();
    values.DelaySeconds = GetTimeFromEdit(BrixTBXSpinEdit(1), BrixTBXSpinEdit(2), BrixTBXSpinEdit(3));
    values.SpecificTimePreset = m_context.settings.Values().LastExsact;
    values.IdleSeconds = GetTimeFromEdit(BrixTBXSpinEdit(11), BrixTBXSpinEdit(12), BrixTBXSpinEdit(13));
    values.CpuSeconds = GetTimeFromEdit(BrixTBXSpinEdit(4), BrixTBXSpinEdit(5), BrixTBXSpinEdit(6));
    values.CpuThreshold = BrixTBXSpinEdit(7)->value();
    values.Force = m_checkBox1->isChecked();
    return values;
}

void Tshutdown_manager::PlaceWindow(int top, int left)
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    move(ReachableWindowPosition(QRect(QPoint(left, top), frameGeometry().size()), screens));
    m_positioned = true;
}

int Tshutdown_manager::WindowTop() const
{
    return pos().y();
}

int Tshutdown_manager::WindowLeft() const
{
    return pos().x();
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

std::int32_t Tshutdown_manager::ShowShutdownConfirmWindow(std::int32_t actionKind)
{
    const QString name = ActionCaption(actionKind);
    if (m_context.confirm)
        return m_context.confirm(name);
    return corvane::ShowShutdownConfirmWindow(m_context.data.FormContext(), name);
}

void Tshutdown_manager::CloseMainWindow()
{
    close();
}

void Tshutdown_manager::HideMainWindow()
{
    HideToTray();
}

void Tshutdown_manager::ShowTrayIcon()
{
    m_trayIcon1->SetVisible(true);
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
        window->BrixTntListView1()->PrepareColumns(true);
        window->InitForm();
    }
    // A time of day that passes after this moment, less a margin, is due at once rather than tomorrow.
    constexpr int StartMarginSeconds = 10;
    const TDateTime now = Now(context.clock);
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
