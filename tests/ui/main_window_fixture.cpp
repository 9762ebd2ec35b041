/*
 * Builds the shutdown manager's main window for UI tests over a private temporary folder, so that
 * each test runs against its own program, config, proc and share trees. SetUp makes those folders
 * and fixes the clock. CreateWindow then builds the configuration, data module, settings, power
 * operations and engine, in that order, because each later object takes references to earlier
 * ones, and finally shows the window. The confirmation, yes-or-no, browser and about seams are
 * lambdas that record into the fixture's fields. The remaining helpers drive the window or read
 * back its task rows, program list and settings file.
 */
#include "main_window_fixture.h"

#include "localisation/translation_fixture.h"
#include "support/ini_file.h"
#include "ui/controls/list_view.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {

namespace {

// A Saturday morning, far from midnight unless a test moves the clock there.
constexpr int Year = 2026, Month = 3, Day = 14, Hours = 9, Minutes = 0, Seconds = 0;
const QString ProgramPath = u"/opt/corvane/bin/corvane-shutdown"_s;

} // namespace

void MainWindowTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_root = m_dir.path() + u'/';
    m_programFolder = m_root + u"program/"_s;
    // mkpath also creates the missing program folder, so one call makes both program/ and
    // program/Language.
    ASSERT_TRUE(QDir().mkpath(m_programFolder + u"Language"_s));
    ASSERT_TRUE(QDir().mkpath(m_root + u"config"_s));
    // The proc folder starts empty, so the window lists no programs until AddProcess fills it.
    ASSERT_TRUE(QDir().mkpath(m_root + u"proc"_s));
    // Set before any window exists, so every due time the engine computes is measured from this
    // moment.
    m_clock.Set(LocalMoment(Year, Month, Day, Hours, Minutes, Seconds));
    m_log = std::make_unique<LogCapture>();
}

void MainWindowTest::TearDown()
{
    // EndRun runs first, so the window and engine are destroyed while the log capture still
    // exists.
    EndRun();
    m_log.reset();
}

void MainWindowTest::EndRun()
{
    // The window refers to everything else.
    m_window.reset();
    // The window goes first, then the remaining objects in the reverse of their construction.
    // Autostart, power and the platform sources are not reset here; the next CreateWindow replaces
    // them.
    m_engine.reset();
    m_settings.reset();
    m_data.reset();
    m_configuration.reset();
}

DBusMock *MainWindowTest::StartLogind(const QVariantMap &parameters)
{
    // A fresh private system bus replaces any earlier one held by the fixture.
    m_systemBus = std::make_unique<PrivateBus>(PrivateBus::Role::System);
    DBusMock *logind = m_systemBus->StartTemplate(u"logind"_s, parameters);
    if (logind)
        logind->ClearCalls();
    return logind;
}

void MainWindowTest::AddProcess(int pid, const QString &executableName)
{
    const std::filesystem::path process = PathFromText(m_root + u"proc/"_s + QString::number(pid));
    // create_directories does not fail when the folder already exists.
    std::filesystem::create_directories(process);
    // The link target need not exist. Adding the same pid twice throws, because create_symlink
    // fails on an existing link.
    std::filesystem::create_symlink(PathFromText(u"/usr/local/bin/"_s + executableName), process / "exe");
}

void MainWindowTest::AddDesktopEntry(const QString &fileName, const QByteArray &text)
{
    const QString folder = m_root + u"share/applications/"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + fileName);
    // Truncate makes a second entry with the same file name replace the first rather than append
    // to it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

void MainWindowTest::BreakProcessList()
{
    // Takes effect only at the next CreateWindow, which then points the process lister at a
    // no-proc folder that is never created.
    m_procBroken = true;
}

void MainWindowTest::WriteLanguageFile(const QString &name, const QString &text) const
{
    QFile file(m_programFolder + u"Language/"_s + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(Utf16LeFile(text));
}

void MainWindowTest::WriteSettingsFile(const QString &text) const
{
    // SetUp creates only config/, not this subfolder, so it is made here.
    ASSERT_TRUE(QDir().mkpath(SettingsFolder()));
    QFile file(SettingsFolder() + u"settings.ini"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

Tshutdown_manager &MainWindowTest::CreateWindow(const QString &firstArgument)
{
    const std::filesystem::path registry = PathFromText(m_root + u"registry.reg"_s);
    m_configuration = std::make_unique<TConfiguration>(ConfigurationServices{m_programFolder, registry, &m_bus});
    m_configuration->SetConfigFolder(m_root + u"config/"_s);
    m_data =
        std::make_unique<TData>(TBrixTransEnvironment{m_programFolder, QString(), registry, QLocale(QLocale::English)});
    m_autostart = platform::OpenAutostartEntries(PathFromText(m_root + u"autostart"_s));
    m_settings =
        std::make_unique<TShutdownSettings>(*m_configuration, *m_autostart, StartupCommand(PathFromText(ProgramPath)));
    m_powerService = platform::CreatePowerService();
    m_power = std::make_unique<PowerOperations>(*m_powerService, m_clock);
    m_idle = platform::CreateIdleTimeSource();
    // With the flag set, the lister gets a path that does not exist, which stands for an
    // unreadable process list.
    m_processes = platform::CreateProcessLister(PathFromText(m_root + (m_procBroken ? u"no-proc"_s : u"proc"_s)));
    m_applications = platform::CreateApplicationCatalog({PathFromText(m_root + u"share"_s)});
    m_engine = std::make_unique<TShutdownEngine>(TEngineServices{*m_power, m_clock, m_cpuUsage, *m_idle, *m_processes});

    // Each call records the action name and consumes one queued answer. For example, with {300}
    // queued, the first question gets 300 and every later one gets ConfirmCancel.
    std::function<std::int32_t(const QString &)> confirm = [this](const QString &actionName) {
        m_confirmQuestions << actionName;
        if (m_confirmAnswers.empty())
            return SchedulerQuestions::ConfirmCancel;
        const std::int32_t answer = m_confirmAnswers.front();
        m_confirmAnswers.pop_front();
        return answer;
    };
    if (m_showConfirmationWindow)
        confirm = {};
    TShutdownManagerContext context{.configuration = *m_configuration,
                                    .data = *m_data,
                                    .settings = *m_settings,
                                    .engine = *m_engine,
                                    .trayAvailable = [this] { return m_trayAvailable; },
                                    .askYesNo =
                                        [this](const QString &question) {
                                            m_yesNoQuestions << question;
                                            return m_yesNoAnswer;
                                        },
                                    .openUrl =
                                        [this](const QString &address) {
                                            m_openedAddresses << address;
                                            return true;
                                        },
                                    .confirm = confirm,
                                    .folderDialogs = nullptr,
                                    .showAbout = [this] { ++m_aboutShown; },
                                    .stopCpuWatch = [this] { ++m_cpuWatchStops; },
                                    .pixelsPerInch = m_pixelsPerInch,
                                    .applications = m_applications.get()};
    Tshutdown_manager &window = ShowShutdownManager(m_window, context, firstArgument);
    // Pointer and keyboard events reach a window only once it is on screen and active.
    if (window.isVisible() && !window.isMinimized()) {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    return window;
}

void MainWindowTest::ChooseAction(int kind)
{
    QComboBox *actions = Window().SpTBXComboBox1();
    actions->setCurrentIndex(kind);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so it
    // is emitted here to run the same handlers.
    Q_EMIT actions->activated(kind);
}

void MainWindowTest::Click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

void MainWindowTest::PressPanelButton(int actionKind, bool rightNow)
{
    // The mouse-enter handler is called directly to raise the panel over that action's button,
    // because no real pointer movement happens.
    Window().SpTBXButton17MouseEnter(Window().ActionButton(actionKind));
    Click(rightNow ? Window().SpTBXButton18() : Window().ParamsButton());
}

void MainWindowTest::TypeInto(QWidget *field, const QString &text)
{
    field->setFocus();
    // Ctrl+A selects the current contents, so the typed text replaces it instead of being
    // inserted.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    // Dropping focus lets handlers that react to the field losing focus see the new text.
    field->clearFocus();
}

QStringList MainWindowTest::ConditionTexts() const
{
    QStringList texts;
    const QTreeWidget *list = m_window->BrixTntListView1();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(1);
    return texts;
}

QStringList MainWindowTest::ActionCaptions() const
{
    QStringList captions;
    const QTreeWidget *list = m_window->BrixTntListView1();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        captions << list->topLevelItem(i)->text(0);
    return captions;
}

QStringList MainWindowTest::ProgramList() const
{
    QStringList names;
    const QListWidget *list = m_window->ProcessesListBox();
    for (int i = 0; i < list->count(); ++i)
        names << (list->item(i)->checkState() == Qt::Checked ? u"+"_s : QString()) + list->item(i)->text();
    return names;
}

void MainWindowTest::TickProgram(const QString &name, bool ticked)
{
    QListWidget *list = m_window->ProcessesListBox();
    QList<QListWidgetItem *> found;
    for (int i = 0; i < list->count(); ++i) {
        // Matches on the UserRole data, which holds the executable name, not on the displayed
        // text.
        if (list->item(i)->data(Qt::UserRole).toString() == name)
            found << list->item(i);
    }
    // Requires exactly one match. On failure, ASSERT_EQ returns from this helper without ticking
    // anything.
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    found.front()->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

QStringList MainWindowTest::SettingsFileLines() const
{
    QStringList result;
    // A missing or unreadable settings file yields an empty list.
    if (const auto lines = platform::ReadTextLines(PathFromText(SettingsFolder() + u"settings.ini"_s))) {
        for (const auto &line : *lines)
            result << QString::fromStdU16String(line);
    }
    return result;
}

} // namespace corvane::test
