// The main window as a whole: its start, heights, floating panel, the "&Options" menu, closing, and the language
// menu.

#include "main_window_fixture.h"

#include "config/common_settings.h"
#include "config/family_messaging.h"
#include "engine/scheduler.h"
#include "support/registry_wrapper.h"
#include "support/files.h"
#include "ui/about_form.h"
#include "ui/controls/spin_edit.h"
#include "localisation/translator.h"
#include "ui/language_menu.h"
#include "ui/translation/widget_adapters.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

// Drives the whole shutdown manager window through the shared MainWindowTest fixture, which
// creates the window with CreateWindow and provides a fake logind on the bus, a temporary settings
// file, language files and counters for opened addresses and stops. Each fixture test arranges its
// inputs (settings text, language files, logind properties, environment) before CreateWindow,
// because the window reads them while starting. It then acts through the window's handlers,
// actions or simulated input and checks the visible state, the logind calls, the settings file and
// the main log. Parameterised suites cover the screen density heights, the start arguments, the
// close rules and the language file names.
const QVariantMap LogindAllowingAll{{u"CanSuspend"_s, u"yes"_s}, {u"CanHibernate"_s, u"yes"_s}};

// Returns the menu's action texts in menu order; a separator adds an empty string, so a caller
// that compares against names only must expect that.
QStringList MenuCaptions(const QMenu &menu)
{
    QStringList captions;
    for (const QAction *item : menu.actions())
        captions << item->text();
    return captions;
}

// ---- Heights ----

struct HeightCase
{
    // Screen density passed to WindowHeightsFor.
    double pixelsPerInch;
    // Expected heights; tests elsewhere in this file compare the first against the quick page
    // height and see the window switch to the third on the page opened by SpTBXItem3Click.
    TWindowHeights heights;
};

class WindowHeightsTest : public ::testing::TestWithParam<HeightCase>
{};

TEST_P(WindowHeightsTest, GrowOnlyAboveNinetySixPixelsPerInch)
{
    // The 72 and 96 cases both expect the base heights, so densities at or below 96 never shrink
    // the window.
    EXPECT_EQ(WindowHeightsFor(GetParam().pixelsPerInch), GetParam().heights);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowHeightsTest,
                         ::testing::Values(HeightCase{72, {300, 300, 470}}, HeightCase{96, {300, 300, 470}},
                                           // R = 25: each height grows by 85.
                                           HeightCase{120, {385, 385, 555}},
                                           // R = 50: 300 + 160 and 470 + 160.
                                           HeightCase{144, {460, 460, 630}},
                                           // R = 12.5 rounds to the even 12.
                                           HeightCase{108, {346, 346, 516}}));

TEST_F(MainWindowTest, HighDensityScreenGivesTheTallerHeightsToEveryPage)
{
    // The density must be set before CreateWindow, because the heights are chosen when the window
    // starts.
    m_pixelsPerInch = 144;
    Tshutdown_manager &window = CreateWindow();
    EXPECT_EQ(window.WindowHeight(), 460);
    // Pressing Turn off without "right now" leaves the quick page with one task, so
    // SpTBXItem3Click can switch to the page that uses the third, taller height.
    PressPanelButton(TurnOff, false);
    Window().SpTBXItem3Click();
    EXPECT_EQ(window.WindowHeight(), 630);
}

// ---- Start ----

struct StartCase
{
    // Command line handed to CreateWindow; an empty string means no argument.
    QString argument;
    bool autoStart;
    bool trayAvailable;
    // Whether the window is visible after start, minimised or not.
    bool windowShown;
    bool windowMinimised;
    // Whether the tray icon shows, which the cases tie to autostart or a start with "/startup".
    bool trayVisible;
};

class MainWindowStartTest : public MainWindowTest, public ::testing::WithParamInterface<StartCase>
{};

TEST_P(MainWindowStartTest, ShowsTheWindowOrWaitsInTheTray)
{
    const StartCase &c = GetParam();
    // Autostart comes from the settings file, so it must be written before the window reads it.
    if (c.autoStart)
        WriteSettingsFile(u"[Options]\nAutoStart=1\n"_s);
    m_trayAvailable = c.trayAvailable;
    Tshutdown_manager &window = CreateWindow(c.argument);
    EXPECT_EQ(window.isVisible(), c.windowShown);
    EXPECT_EQ(window.isMinimized(), c.windowMinimised);
    EXPECT_EQ(window.TrayIcon1()->Visible(), c.trayVisible);
    // Every start, hidden or shown, lands on the quick page at its height and marks the form
    // ready.
    EXPECT_EQ(window.ActivePage(), Tshutdown_manager::QuickPage);
    EXPECT_EQ(window.WindowHeight(), window.Heights().QuickPageHeight);
    EXPECT_TRUE(window.FormReady());
}

// The argument is matched exactly: "/STARTUP" and "/startup2" behave like no argument, except that
// autostart still shows the tray icon.
INSTANTIATE_TEST_SUITE_P(
    Arguments, MainWindowStartTest,
    ::testing::Values(StartCase{u"/startup"_s, false, true, false, false, true},
                      StartCase{u"/startup"_s, true, true, false, false, true},
                      // Without a notification area the window cannot hide: it waits minimised instead.
                      StartCase{u"/startup"_s, false, false, true, true, true},
                      StartCase{u"/STARTUP"_s, false, true, true, false, false},
                      StartCase{QString(), false, true, true, false, false},
                      StartCase{QString(), true, true, true, false, true},
                      StartCase{u"/startup2"_s, true, true, true, false, true}));

TEST_F(MainWindowTest, FirstStartAppliesTheDefaultsToThePage)
{
    Tshutdown_manager &window = CreateWindow();
    // The three timing spin edit triples all start from the same default of 600 as returned by
    // GetTimeFromEdit.
    EXPECT_EQ(GetTimeFromEdit(window.BrixTBXSpinEdit(1), window.BrixTBXSpinEdit(2), window.BrixTBXSpinEdit(3)), 600);
    EXPECT_EQ(GetTimeFromEdit(window.BrixTBXSpinEdit(11), window.BrixTBXSpinEdit(12), window.BrixTBXSpinEdit(13)), 600);
    EXPECT_EQ(GetTimeFromEdit(window.BrixTBXSpinEdit(4), window.BrixTBXSpinEdit(5), window.BrixTBXSpinEdit(6)), 600);
    EXPECT_EQ(window.BrixTBXSpinEdit(7)->value(), 10);
    EXPECT_EQ(window.ConditionIndex(), CondDelay);
    // Specific time: now (09:00:00) and the preset "No".
    EXPECT_EQ(window.BrixTBXSpinEdit(8)->value(), 9);
    EXPECT_EQ(window.BrixTBXSpinEdit(9)->value(), 0);
    EXPECT_TRUE(window.itmConfirmation1()->isChecked());
    EXPECT_TRUE(window.itmConfirmation2()->isChecked());
    // Twelve preset delays, the last being "2 hrs 30 min".
    EXPECT_EQ(window.DelayListBox()->count(), 12);
    EXPECT_EQ(window.DelayListBox()->item(11)->text(), u"2 hrs 30 min"_s);
    // The action combo holds one entry per action, indexed by the same action constants as the
    // buttons.
    EXPECT_EQ(window.SpTBXComboBox1()->count(), Tshutdown_manager::ActionCount);
    EXPECT_EQ(window.SpTBXComboBox1()->itemText(LockWork), u"Lock"_s);
    EXPECT_EQ(window.itmSelectFolder()->text(), u"C&onfigurations location folder..."_s);
    EXPECT_EQ(window.StartCaption(), u"Start"_s);
}

TEST_F(MainWindowTest, SleepAndHibernateFollowWhatTheComputerOffers)
{
    // logind reports "challenge" for sleep and "na" for hibernate: only "na" disables its button,
    // so an answer needing authorisation still counts as available.
    ASSERT_NE(StartLogind({{u"CanSuspend"_s, u"challenge"_s}, {u"CanHibernate"_s, u"na"_s}}), nullptr);
    Tshutdown_manager &window = CreateWindow();
    EXPECT_TRUE(window.ActionButton(Standby)->isEnabled());
    EXPECT_FALSE(window.ActionButton(Hibernate)->isEnabled());
    EXPECT_TRUE(window.ActionButton(TurnOff)->isEnabled());
}

// ---- The floating panel ----

TEST_F(MainWindowTest, PanelCoversTheHoveredButtonAndGoesOnceThePointerLeaves)
{
    Tshutdown_manager &window = CreateWindow();
    QPushButton *lock = window.ActionButton(LockWork);
    // The hover is queued as an event; qWait(0) lets the event loop deliver it before the checks.
    QTest::mouseMove(lock);
    QTest::qWait(0);
    ASSERT_TRUE(window.FloatGroupBox()->isVisible());
    // The panel takes exactly the hovered button's geometry, so it sits over that button.
    EXPECT_EQ(window.FloatGroupBox()->geometry(), lock->geometry());
    // Timer1 is the watch that decides, at each tick, whether the pointer has left the panel.
    EXPECT_TRUE(window.Timer1()->isActive());

    // The pointer on the panel keeps it.
    QCursor::setPos(window.FloatGroupBox()->mapToGlobal(QPoint(5, 5)));
    // Calling the tick directly makes the check immediate rather than waiting for the timer.
    window.Timer1Timer();
    EXPECT_TRUE(window.FloatGroupBox()->isVisible());

    // Off the panel: gone at the next tick of the watch.
    QCursor::setPos(window.mapToGlobal(QPoint(-50, -50)));
    // Allows up to 1000 ms for the next real tick of Timer1, after which the watch stops itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.FloatGroupBox()->isVisible(); }, 1000));
    EXPECT_FALSE(window.Timer1()->isActive());
}

TEST_F(MainWindowTest, DisabledHibernateRaisesNothingAndTakesAwayARaisedPanel)
{
    // No fake logind is started here, so hibernate is reported unavailable and its button is
    // disabled.
    Tshutdown_manager &window = CreateWindow();
    ASSERT_FALSE(window.ActionButton(Hibernate)->isEnabled());
    // Entering Turn off first raises a panel, so the next step shows that a disabled button
    // removes it rather than just raising nothing.
    window.SpTBXButton17MouseEnter(window.ActionButton(TurnOff));
    ASSERT_TRUE(window.FloatGroupBox()->isVisible());
    window.SpTBXButton17MouseEnter(window.ActionButton(Hibernate));
    EXPECT_FALSE(window.FloatGroupBox()->isVisible());
}

TEST_F(MainWindowTest, PanelRaisedFromTheKeyboardWaitsForTheKeyboard)
{
    Tshutdown_manager &window = CreateWindow();
    // The pointer is put outside the window first, so a mouse-raised panel would vanish at the
    // next tick; only the keyboard origin keeps it.
    QCursor::setPos(window.mapToGlobal(QPoint(-50, -50)));
    window.activateWindow();
    window.ActionButton(Restart)->setFocus();
    QTest::keyClick(window.ActionButton(Restart), Qt::Key_Space);
    ASSERT_TRUE(window.FloatGroupBox()->isVisible());
    // Tab moves focus inside the panel, and the panel stays while focus is in it even though the
    // pointer is away.
    QTest::keyClick(window.FloatGroupBox(), Qt::Key_Tab);
    window.Timer1Timer();
    EXPECT_TRUE(window.FloatGroupBox()->isVisible()) << "the pointer is elsewhere, the keyboard still uses the panel";
    // Esc takes it away again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window.FloatGroupBox()->isVisible());
}

TEST_F(MainWindowTest, RightNowOverRestartRebootsWithoutAskingAndEnds)
{
    // A logind that allows everything, so Restart is enabled and Reboot can be answered.
    DBusMock *logind = StartLogind(LogindAllowingAll);
    ASSERT_NE(logind, nullptr);
    Tshutdown_manager &window = CreateWindow();
    // Confirmation is on, yet the "right now" button skips the question, which m_confirmQuestions
    // later shows empty.
    ASSERT_TRUE(window.ShowConfirmationWindow());
    QSignalSpy closed(&window, &Tshutdown_manager::Closed);

    // The second argument selects the panel's "right now" button instead of "with parameters".
    PressPanelButton(Restart, true);
    // The program ends once logind has answered, which the event loop hands over.
    EXPECT_TRUE(QTest::qWaitFor([&closed] { return closed.count() > 0; }));

    EXPECT_TRUE(m_confirmQuestions.isEmpty());
    // Reboot is called once with interactive set to true, and no power off goes with it.
    EXPECT_EQ(logind->GetMethodCalls(u"Reboot"_s), QList<QVariantList>{{true}});
    EXPECT_TRUE(logind->GetMethodCalls(u"PowerOff"_s).isEmpty());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.isVisible());
    // The "$" anchors the pattern at the end of the line, so only this exact parameter text is
    // counted.
    EXPECT_EQ(LogCapture::Count(m_log->MainLog(), u"shutdown_manager.SpTBXButton18Click Parameters: "
                                                  u"Start right now: Action=1$"_s),
              1);
}

TEST_F(MainWindowTest, RightNowWithAutostartStaysInTheTrayWithAnEmptyList)
{
    DBusMock *logind = StartLogind(LogindAllowingAll);
    ASSERT_NE(logind, nullptr);
    // LockSession needs a session of this program's own; without one the lock call has nothing to
    // name.
    ASSERT_FALSE(AddOwnLogindSession(*logind, u"c1"_s).isEmpty());
    WriteSettingsFile(u"[Options]\nAutoStart=1\n"_s);
    Tshutdown_manager &window = CreateWindow();
    QSignalSpy closed(&window, &Tshutdown_manager::Closed);

    // Lock right now with autostart: the action runs and the window hides to the tray instead of
    // ending.
    PressPanelButton(LockWork, true);
    EXPECT_TRUE(QTest::qWaitFor([&logind] { return !logind->GetMethodCalls(u"LockSession"_s).isEmpty(); }));
    // Hiding happens after logind has answered, through the event loop, so the check has to wait.
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window.isVisible(); }));

    // No Closed signal: with autostart the program keeps running in the tray after the action.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.TrayIcon1()->Visible());
    // The list used for the immediate action is emptied once it has run.
    EXPECT_EQ(window.TaskCount(), 0);
    // Locking keeps the computer running: nothing was powered off or restarted.
    EXPECT_TRUE(logind->GetMethodCalls(u"PowerOff"_s).isEmpty());
    EXPECT_TRUE(logind->GetMethodCalls(u"Reboot"_s).isEmpty());
}

TEST_F(MainWindowTest, WithParametersOverSleepOpensTheConditionPageWithOneSleepTask)
{
    ASSERT_NE(StartLogind(LogindAllowingAll), nullptr);
    Tshutdown_manager &window = CreateWindow();
    // "With parameters" builds the task list and moves to the condition page instead of running
    // anything.
    PressPanelButton(Standby, false);

    EXPECT_EQ(window.ActivePage(), Tshutdown_manager::ConditionPage);
    EXPECT_EQ(window.SpTBXComboBox1()->currentText(), u"Sleep"_s);
    // The action index is remembered, so later pages preselect Sleep.
    EXPECT_EQ(window.LastActionIndex(), Standby);
    ASSERT_EQ(window.TaskCount(), 1);
    EXPECT_EQ(window.TaskCaption(0), u"Sleep"_s);
    EXPECT_EQ(window.TaskAction(0)->ActionKind, Standby);
    // The single condition is the default delay, matching the value 10 in spin edit 7 seen on
    // first start.
    EXPECT_EQ(ConditionTexts(), QStringList{u"Delay: 10 min"_s});
    // The condition page keeps the quick page height; only the page behind SpTBXItem3Click uses
    // the taller one.
    EXPECT_EQ(window.WindowHeight(), window.Heights().QuickPageHeight);
    EXPECT_FALSE(window.FloatGroupBox()->isVisible());
    EXPECT_FALSE(window.Timer1()->isActive());
}

// ---- The "&Options" menu ----

TEST_F(MainWindowTest, BothConfirmationItemsFollowTheOptionAndItIsSavedAtOnce)
{
    Tshutdown_manager &window = CreateWindow();
    // The two confirmation items share one option: triggering either flips the option and sets
    // both checks to match.
    window.itmConfirmation1()->trigger();
    EXPECT_FALSE(window.ShowConfirmationWindow());
    EXPECT_FALSE(window.itmConfirmation1()->isChecked());
    EXPECT_FALSE(window.itmConfirmation2()->isChecked());
    // The settings file is written right after the change, not only when the window closes.
    EXPECT_TRUE(SettingsFileLines().contains(u"ShowConfirmationWindow=0"_s));

    window.itmConfirmation2()->trigger();
    EXPECT_TRUE(window.ShowConfirmationWindow());
    EXPECT_TRUE(window.itmConfirmation1()->isChecked());
    EXPECT_TRUE(SettingsFileLines().contains(u"ShowConfirmationWindow=1"_s));
}

// While a list waits, logind holds the program's idle inhibitor, unless the option is off.
TEST_F(MainWindowTest, KeepAwakeItemHoldsTheIdleInhibitorWhileAListWaits)
{
    DBusMock *logind = StartLogind(LogindAllowingAll);
    ASSERT_NE(logind, nullptr);
    Tshutdown_manager &window = CreateWindow();
    // The inhibitor is identified by logind's listed fields joined with "|": what, who, why and
    // mode.
    const auto idleHeld = [logind] {
        return HeldInhibitors(*logind).contains(u"idle|Corvane Shutdown|Waiting to turn the computer off|block"_s);
    };
    // Opening the options popup sets the item checks from the current settings.
    window.popOptionsPopup();
    EXPECT_TRUE(window.itmKeepAwake()->isChecked());

    PressPanelButton(TurnOff, false);
    // SpTBXButton14Click starts the list here and stops it the second time it is called.
    window.SpTBXButton14Click();
    ASSERT_TRUE(window.ShutdownStarted());
    EXPECT_TRUE(idleHeld());

    window.itmKeepAwake()->trigger();
    // Releasing the inhibitor goes through the bus, so the check waits until logind has dropped
    // it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !idleHeld(); }));
    EXPECT_TRUE(SettingsFileLines().contains(u"KeepAwake=0"_s));

    window.itmKeepAwake()->trigger();
    // Turning the option back on while the list waits takes the inhibitor again.
    EXPECT_TRUE(idleHeld());
    window.SpTBXButton14Click();
    EXPECT_FALSE(window.ShutdownStarted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !idleHeld(); })) << "stopping the list gives the hold back";
}

TEST_F(MainWindowTest, AutostartItemKeepsTheEntryAndTheTrayIconInStep)
{
    Tshutdown_manager &window = CreateWindow();
    const QString entry = m_root + u"autostart/Corvane Shutdown.desktop"_s;
    // The item's text and check are set when the menu is about to show, so the signal is emitted
    // by hand.
    Q_EMIT window.popOptions()->aboutToShow();
    EXPECT_EQ(window.itmAutoStart()->text(), u"Automatically start with the session"_s)
        << "in the first language the item names what starts the program here";
    EXPECT_FALSE(window.itmAutoStart()->isChecked());

    // Turning autostart on writes one entry into the autostart folder and shows the tray icon so
    // the program can wait there.
    window.itmAutoStart()->trigger();
    EXPECT_TRUE(window.AutoStart());
    EXPECT_TRUE(window.TrayIcon1()->Visible());
    QDir autostart(m_root + u"autostart"_s);
    const QStringList entries = autostart.entryList(QDir::Files);
    ASSERT_EQ(entries.size(), 1);
    QFile file(autostart.filePath(entries.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The entry starts the program with "/startup", the argument that makes it start hidden in the
    // tray.
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(u"/startup"_s));

    window.itmAutoStart()->trigger();
    EXPECT_FALSE(window.AutoStart());
    EXPECT_FALSE(window.TrayIcon1()->Visible());
    // Turning autostart off removes the entry and hides the tray icon again.
    EXPECT_TRUE(autostart.entryList(QDir::Files).isEmpty());
}

TEST_F(MainWindowTest, PortableModeMovesTheSettingsBesideTheProgramAndBack)
{
    // HOME and XDG_CONFIG_HOME are pointed under the test root, so the non-portable folder is
    // created there and nowhere else.
    const ScopedEnvironmentVariable home("HOME", (m_root + u"home"_s).toUtf8());
    const ScopedEnvironmentVariable config("XDG_CONFIG_HOME", (m_root + u"home/.config"_s).toUtf8());
    Tshutdown_manager &window = CreateWindow();
    const QString portableFile = m_programFolder + u"Shutdown configuration/settings.ini"_s;

    // The handler reads the item's check state, so the check is set before calling it, as a click
    // would.
    window.itmPortable()->setChecked(true);
    window.itmPortableClick();
    EXPECT_TRUE(Configuration().PortableMode());
    // In portable mode the configuration folder is the program folder itself, and the settings
    // move into its "Shutdown configuration" folder.
    EXPECT_EQ(Configuration().ConfigFolder(), m_programFolder);
    EXPECT_TRUE(QFile::exists(portableFile));

    window.itmPortable()->setChecked(false);
    window.itmPortableClick();
    EXPECT_FALSE(Configuration().PortableMode());
    EXPECT_FALSE(QFile::exists(portableFile));
    // Leaving portable mode deletes the portable copy and writes the settings under the home
    // folder again.
    EXPECT_TRUE(Configuration().ConfigFolder().startsWith(m_root + u"home/"_s));
    EXPECT_TRUE(QFile::exists(Settings().SettingsFile()));
    EXPECT_TRUE(Settings().SettingsFile().startsWith(Configuration().ConfigFolder()));
}

TEST_F(MainWindowTest, WebItemsOpenTheirAddressesAndLogWhy)
{
    const QString built = WebHomePage();
    // The site address is replaced for this window; the built-in one is kept in "built" and put
    // back at the end.
    SetWebHomePage(u"https://www.example.org"_s);
    Tshutdown_manager &window = CreateWindow();
    for (QAction *item : {window.itmUpdate(), window.itmHomepage(), window.itmContact()})
        EXPECT_TRUE(item->isVisible()) << item->text().toStdString();
    // The user's e-mail is appended to the contact address, so it must be set before the contact
    // item is triggered.
    Configuration().CommonSettings().UserEmail = u"someone@example.org"_s;
    window.itmUpdate()->trigger();
    window.itmHomepage()->trigger();
    window.itmContact()->trigger();
    window.itmAbout()->trigger();
    // About opens a form, not an address, so the three web items give exactly three addresses.
    ASSERT_EQ(m_openedAddresses.size(), 3);
    EXPECT_EQ(m_openedAddresses[0], m_openedAddresses[1]);
    // Update and home page both open the home page; contact adds the contact page with the program
    // name and the e-mail at its end.
    EXPECT_TRUE(m_openedAddresses[2].startsWith(m_openedAddresses[0] + u"/contacts.php?program=shutdown"_s));
    EXPECT_TRUE(m_openedAddresses[2].endsWith(u"&mail=someone@example.org"_s));
    EXPECT_EQ(m_aboutShown, 1);
    const QStringList log = m_log->MainLog();
    EXPECT_EQ(LogCapture::Count(log, u"shutdown_manager.itmUpdateClick Parameters: check for updates$"_s), 1);
    EXPECT_EQ(LogCapture::Count(log, u"shutdown_manager.itmHomepageClick Parameters: home page$"_s), 1);
    EXPECT_EQ(LogCapture::Count(log, u"shutdown_manager.itmContactClick Parameters: contact$"_s), 1);
    EXPECT_EQ(m_openedAddresses[0], u"https://www.example.org"_s);
    SetWebHomePage(built);
}

TEST_F(MainWindowTest, WithoutTheSitesAddressItsItemsAreHiddenAndOpenNothing)
{
    const QString built = WebHomePage();
    // An empty site address hides the three web items.
    SetWebHomePage(QString());
    Tshutdown_manager &window = CreateWindow();
    for (QAction *item : {window.itmUpdate(), window.itmHomepage(), window.itmContact()}) {
        EXPECT_FALSE(item->isVisible()) << item->text().toStdString();
        // QAction::trigger works on hidden actions too, so this checks that the handlers
        // themselves open nothing.
        item->trigger();
    }
    EXPECT_TRUE(m_openedAddresses.isEmpty());
    // About needs no address and stays visible.
    EXPECT_TRUE(window.itmAbout()->isVisible());
    SetWebHomePage(built);
}

TEST_F(MainWindowTest, ThresholdFieldSitsInTheGapOfItsLabel)
{
    Tshutdown_manager &window = CreateWindow();
    const QLabel *label = window.SpTBXLabel8();
    // The field is placed after the width of the label's text up to its gap, measured with the
    // label's own font.
    const int head = label->fontMetrics().horizontalAdvance(u"When lower than "_s);
    EXPECT_EQ(window.BrixTBXSpinEdit(7)->x(), label->x() + head);
}

TEST_F(MainWindowTest, ThresholdFieldGoesToTheLabelsLeftEdgeWithoutAGap)
{
    // This caption has no gap for the field, so the field falls back to the label's left edge.
    WriteLanguageFile(u"french.lng"_s, u"[shutdown_manager-TSpTBXLabel]\nSpTBXLabel8=\"Sous le seuil %\"\n"_s);
    Tshutdown_manager &window = CreateWindow();
    // Item 1 is the only language file written here; English1Click serves every language item and
    // gets the chosen action.
    window.English1Click(window.sbmLanguage()->actions().value(1));
    ASSERT_EQ(window.SpTBXLabel8()->text(), u"Sous le seuil %"_s);
    EXPECT_EQ(window.BrixTBXSpinEdit(7)->x(), window.SpTBXLabel8()->x());
}

// ---- Closing ----

struct CloseCase
{
    // Test name suffix printed by the name generator passed to INSTANTIATE_TEST_SUITE_P.
    const char *name;
    bool autoStart;
    bool listRunning;
    // Set through SetQuitRequested before closing, as an explicit exit does.
    bool quitRequested;
    // Whether close ends the program, with Closed emitted and the CPU watch stopped, rather than
    // hiding to the tray.
    bool closes;
};

class MainWindowCloseTest : public MainWindowTest, public ::testing::WithParamInterface<CloseCase>
{};

TEST_P(MainWindowCloseTest, CloseBoxEndsTheProgramOrHidesTheWindowToTheTray)
{
    const CloseCase &c = GetParam();
    if (c.autoStart)
        WriteSettingsFile(u"[Options]\nAutoStart=1\n"_s);
    Tshutdown_manager &window = CreateWindow();
    // Deleting the settings file after start shows whether close, or starting the list, writes it
    // again.
    QFile::remove(Settings().SettingsFile());
    if (c.listRunning) {
        PressPanelButton(TurnOff, false);
        window.SpTBXButton14Click();
        // The list start may move the window; it is brought back to the front so close acts on a
        // visible window.
        MoveWindowToFront(&window);
        ASSERT_TRUE(window.ShutdownStarted());
    }
    window.SetQuitRequested(c.quitRequested);
    QSignalSpy closed(&window, &Tshutdown_manager::Closed);
    window.close();

    EXPECT_EQ(closed.count(), c.closes ? 1 : 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.TrayIcon1()->Visible(), !c.closes);
    // The CPU watch is stopped only when the program really ends.
    EXPECT_EQ(m_cpuWatchStops, c.closes ? 1 : 0);
    // The settings are written when the window really closes (and when the list starts).
    EXPECT_EQ(QFile::exists(Settings().SettingsFile()), c.closes || c.listRunning);
}

// A running list keeps the program alive even when exit is requested; without a list, autostart
// hides to the tray unless exit is requested.
INSTANTIATE_TEST_SUITE_P(Rules, MainWindowCloseTest,
                         ::testing::Values(CloseCase{"Plain", false, false, false, true},
                                           CloseCase{"Autostart", true, false, false, false},
                                           CloseCase{"AutostartExit", true, false, true, true},
                                           CloseCase{"Running", false, true, false, false},
                                           CloseCase{"RunningExit", false, true, true, false}),
                         [](const ::testing::TestParamInfo<CloseCase> &info) { return info.param.name; });

TEST_F(MainWindowTest, EndOfTheSessionClosesEvenARunningListAndSaves)
{
    Tshutdown_manager &window = CreateWindow();
    PressPanelButton(TurnOff, false);
    window.SpTBXButton14Click();
    MoveWindowToFront(&window);
    QFile::remove(Settings().SettingsFile());
    QSignalSpy closed(&window, &Tshutdown_manager::Closed);

    // EndSession marks quit as requested, so the following close ends the program even with a
    // running list.
    window.EndSession();
    window.close();

    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(window.QuitRequested());
    // Ending the session stops the running list and writes the settings file that was deleted
    // above.
    EXPECT_FALSE(window.ShutdownStarted());
    EXPECT_TRUE(QFile::exists(Settings().SettingsFile()));
}

// ---- Languages ----

TEST_F(MainWindowTest, LanguageMenuListsTheOfferedFilesOnly)
{
    // Only names that IsLangAvailable accepts are listed: german.lng is not offered, ".lng" has no
    // name and English.lng is not added beside the built-in English.
    for (const QString &name : {u"English.lng"_s, u"Russian.lng"_s, u"german.lng"_s, u"german_new.lng"_s, u".lng"_s})
        WriteLanguageFile(name, u"[Data-const]\n162=Stop\n"_s);
    // A file without the ".lng" extension in the Language folder is ignored.
    QFile readme(m_programFolder + u"Language/readme.txt"_s);
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    Tshutdown_manager &window = CreateWindow();

    QStringList captions = MenuCaptions(*window.sbmLanguage());
    ASSERT_FALSE(captions.isEmpty());
    // The built-in English item always comes first; the order of the rest is not fixed, hence the
    // sort.
    EXPECT_EQ(captions.takeFirst(), u"English"_s);
    captions.sort();
    // Captions are the file names without extension, in their original case.
    EXPECT_EQ(captions, (QStringList{u"Russian"_s, u"german_new"_s}));
    EXPECT_TRUE(window.itmEnglish()->isChecked());
}

// While no language has been chosen the user's own is offered above English, in its own words; choosing the offer
// chooses that language's item.
TEST_F(MainWindowTest, TheUsersLanguageIsOfferedAboveEnglishInItsOwnWords)
{
    WriteLanguageFile(u"russian.lng"_s, u"[Data-const]\n162=Стоп\n"_s);
    // The registry path points to a file that does not exist, so no language is stored and the
    // Russian locale decides the offer.
    TBrixTrans russianUser(MakeWidgetAdapters(), TBrixTransEnvironment{m_programFolder, QString(),
                                                                       QString(m_root + u"no-registry"_s).toStdString(),
                                                                       QLocale(QLocale::Russian, QLocale::Russia)});
    LoadBrixTrans1Properties(russianUser);
    // The offer is the lowercase file name matching the user's locale.
    ASSERT_EQ(russianUser.OfferedLanguage(), u"russian.lng"_s);

    QMenu menu;
    QAction english(u"English"_s);
    menu.addAction(&english);
    QStringList chosen;
    // The callback records which file the triggered item stands for.
    UpdateLangList(
        russianUser, &menu, menu, english, [&chosen](QAction *item) { chosen.append(LanguageFileOfItem(*item)); },
        russianUser.OfferedLanguage());
    const QList<QAction *> items = menu.actions();
    // At least the offer, a separator, English and the listed Russian item follow.
    ASSERT_GE(items.size(), 4);
    // The offer is captioned with the language's own name, not the file name.
    EXPECT_EQ(items[0]->text(), u"Русский"_s);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2], &english);
    items[0]->trigger();
    // Triggering the offer chooses the same file as the listed Russian item.
    EXPECT_EQ(chosen, QStringList{u"russian.lng"_s});

    QMenu plain;
    QAction plainEnglish(u"English"_s);
    plain.addAction(&plainEnglish);
    // With an empty offer nothing is added above English.
    UpdateLangList(russianUser, &plain, plain, plainEnglish, {});
    EXPECT_EQ(plain.actions().first(), &plainEnglish) << "nothing offered once a language is chosen";
}

TEST_F(MainWindowTest, ChoosingALanguageTranslatesAtOnceAndIsSavedWithTheSettings)
{
    // The file gives the Turn off and Start captions and several common words; each is checked in
    // its place below.
    WriteLanguageFile(u"Russian.lng"_s,
                      u"[shutdown_manager-TSpTBXButton]\nSpTBXButton17=Выключение\nSpTBXButton14=Пуск\n"
                      u"[Data-const]\n22=Нет\n27=мин\n162=Стоп\n"_s);
    Tshutdown_manager &window = CreateWindow();
    // Index 0 is the built-in English item, so the only language file is at index 1.
    QAction *russian = window.sbmLanguage()->actions().value(1);
    ASSERT_NE(russian, nullptr);
    ASSERT_EQ(russian->text(), u"Russian"_s);

    russian->trigger();

    // The current language is stored as the lowercase file name.
    EXPECT_EQ(Data().BrixTrans1().CurrentLang(), u"russian.lng"_s);
    EXPECT_TRUE(russian->isChecked());
    EXPECT_FALSE(window.itmEnglish()->isChecked());
    EXPECT_EQ(window.ActionButton(TurnOff)->text(), u"Выключение"_s);
    EXPECT_EQ(window.SpTBXComboBox1()->itemText(TurnOff), u"Выключение"_s);
    EXPECT_EQ(window.DelayListBox()->item(0)->text(), u"Нет"_s);
    // The delay presets are rebuilt with the translated unit, not only the "No" entry.
    EXPECT_EQ(window.DelayListBox()->item(1)->text(), u"1 мин"_s);
    EXPECT_EQ(window.StartCaption(), u"Пуск"_s);

    // Closing writes the chosen language into the settings file.
    window.close();
    EXPECT_TRUE(SettingsFileLines().contains(u"Language=russian.lng"_s));
}

TEST_F(MainWindowTest, LanguageStoredInTheSettingsIsTickedAtTheNextStart)
{
    WriteLanguageFile(u"spanish.lng"_s, u"[Data-const]\n162=Parar\n"_s);
    WriteSettingsFile(u"[Options]\nLanguage=spanish.lng\n"_s);
    Tshutdown_manager &window = CreateWindow();
    const QList<QAction *> items = window.sbmLanguage()->actions();
    // English plus the one offered file.
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(window.itmEnglish()->isChecked());
}

TEST_F(MainWindowTest, LanguageThatIsNotOfferedTicksNothing)
{
    WriteLanguageFile(u"german.lng"_s, u"[Data-const]\n162=Halt\n"_s);
    WriteSettingsFile(u"[Options]\nLanguage=german.lng\n"_s);
    Tshutdown_manager &window = CreateWindow();
    // A stored language that is not offered is still loaded, but no item is checked, English
    // included.
    EXPECT_EQ(Data().BrixTrans1().CurrentLang(), u"german.lng"_s);
    for (const QAction *item : window.sbmLanguage()->actions())
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
}

struct OfferedCase
{
    QString name;
    bool offered;
};

class IsLangAvailableTest : public ::testing::TestWithParam<OfferedCase>
{};

TEST_P(IsLangAvailableTest, OffersThisProgramsLanguagesAndTranslationsInProgress)
{
    // Matching is case-sensitive and needs the exact ".lng" ending: "Russian.lng" and
    // "russian.lng.bak" are refused, while "german_new.lng" is accepted although "german.lng" is
    // not.
    EXPECT_EQ(IsLangAvailable(GetParam().name), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(Names, IsLangAvailableTest,
                         ::testing::Values(OfferedCase{u"russian.lng"_s, true},
                                           OfferedCase{u"portuguese-br.lng"_s, true},
                                           OfferedCase{u"german.lng"_s, false}, OfferedCase{u"german_new.lng"_s, true},
                                           OfferedCase{u"newari.lng"_s, true}, OfferedCase{u"russian.lng.bak"_s, false},
                                           OfferedCase{u"Russian.lng"_s, false}));

// ---- The family's notification ----

TEST_F(MainWindowTest, MovedConfigurationFolderIsFollowedOnTheFamilysNotification)
{
    Tshutdown_manager &window = CreateWindow();
    // The window only has to exist to receive the bus message; the cast silences the unused
    // variable.
    static_cast<void>(window);
    const QString moved = m_root + u"moved/"_s;
    {
        // The new folder is written under the shared key, and the block closes the registry before
        // the message is delivered.
        TBrixRegistry registry(PathFromText(m_root + u"registry.reg"_s));
        ASSERT_TRUE(registry.OpenKey(QString::fromUtf16(SharedRegistryKey), true));
        registry.WriteString(u"SaveDir"_s, moved);
        registry.CloseKey();
    }
    const QString before = Configuration().ConfigFolder();

    // A message with another command leaves the configuration folder as it was.
    m_bus.Deliver({std::u16string(MonitorCommandMessageName), 1, 0});
    EXPECT_EQ(Configuration().ConfigFolder(), before);

    // The folder changed command makes the window read SaveDir again and move its configuration
    // there.
    m_bus.Deliver({std::u16string(MonitorCommandMessageName), MonitorCommandFolderChanged, 0});
    EXPECT_EQ(Configuration().ConfigFolder(), moved);
    // The shutdown configuration folder follows as a subfolder of the moved folder.
    EXPECT_EQ(Settings().ShutdownConfigFolder(), moved + u"Shutdown configuration/"_s);
}

} // namespace
} // namespace corvane::test

namespace corvane::test {
namespace {

// ---- Accessibility ----

TEST_F(MainWindowTest, EveryControlTheKeyboardReachesIsNamedForScreenReaders)
{
    Tshutdown_manager &window = CreateWindow();
    QStringList unnamed;
    // Every descendant widget of the window is checked, including those inside pages.
    for (QWidget *control : window.findChildren<QWidget *>()) {
        // Parts of a control (a spin box's editor, a list's viewport) speak for the control they belong to.
        if (control->focusPolicy() == Qt::NoFocus || control->focusProxy() ||
            control->parentWidget()->focusProxy() == control)
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        // A control counts as unnamed when it has no accessible interface or its name is blank
        // after trimming.
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << control->objectName() + u' ' + QString::fromLatin1(control->metaObject()->className());
    }
    // The failure message lists each unnamed control by object name and class.
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u", "_s).toStdString();
}

} // namespace
} // namespace corvane::test
