// The condition page: what it writes into the selected task, what a task loads back, the presets, the program
// list, the kinds this system cannot tell, and the keyboard.

#include "condition_page_fixture.h"

#include "diagnostics/user_notice.h"
#include "engine/scheduler.h"
#include "engine/task_status.h"
#include "ui/confirm_window.h"
#include "ui/controls/list_view.h"
#include "ui/controls/spin_edit.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusMessage>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

// Logind properties in which suspend is available and hibernation is not. Both hibernation tests
// pass them to StartLogind.
const QVariantMap LogindWithoutHibernation{{u"CanSuspend"_s, u"yes"_s}, {u"CanHibernate"_s, u"no"_s}};

TEST_F(ConditionPageTest, PresetSetsTheDelayAndTypedZeroSelectsNo)
{
    Tshutdown_manager &window = OpenPage();
    // Preset 9 gives 1 hour 30 minutes, so the hours, minutes and seconds fields read 1, 30 and 0.
    // The task then holds 3600 + 1800 = 5400 seconds.
    ChoosePreset(9);
    EXPECT_EQ(Fields(1, 2, 3), (QList<int>{1, 30, 0}));
    EXPECT_EQ(ConditionTexts(), QStringList{u"Delay: 1 hrs 30 min"_s});
    EXPECT_EQ(window.TaskAction(0)->Seconds, 5400);

    for (int field : {1, 2, 3})
        TypeInto(window.BrixTBXSpinEdit(field), u"0"_s);
    EXPECT_EQ(ConditionTexts(), QStringList{u"Delay: No"_s});
    EXPECT_EQ(window.TaskAction(0)->Seconds, 0);
    // Once all three fields are zero, row 0, the "No" preset, is selected again.
    EXPECT_EQ(window.DelayListBox()->currentRow(), 0);
}

TEST_F(ConditionPageTest, SpecificTimePresetWrapsPastMidnightAndIsRemembered)
{
    m_clock.Set(LocalMoment(2026, 3, 14, 23, 55, 0));
    Tshutdown_manager &window = OpenPage();
    ChooseCondition(CondExsact);
    // From 23:55, the preset lands at 00:05, so the hours wrap to 0 instead of reaching 24.
    ChoosePreset(3);
    EXPECT_EQ(Fields(8, 9, 10), (QList<int>{0, 5, 0}));
    EXPECT_EQ(ConditionTexts(), QStringList{u"Specific time: 00:05:00"_s});
    EXPECT_EQ(Settings().Values().LastExsact, 3);
    window.close();
    // The chosen preset is kept both in memory and in the settings file written when the window
    // closes.
    EXPECT_TRUE(SettingsFileLines().contains(u"LastExsact=3"_s));
}

TEST_F(ConditionPageTest, OtherConditionsWriteTheirValuesAndTexts)
{
    Tshutdown_manager &window = OpenPage();
    window.SpTBXCheckBox1()->setChecked(true);
    ChooseCondition(CondCpu);
    // 10799 seconds is 2 h 59 min 59 s, spread over the hours, minutes and seconds fields.
    SetTimeToEdit(10799, window.BrixTBXSpinEdit(4), window.BrixTBXSpinEdit(5), window.BrixTBXSpinEdit(6));
    window.BrixTBXSpinEdit(7)->setValue(27);
    EXPECT_EQ(ConditionTexts(), QStringList{u"CPU usage: 27% (2 hrs 59 min 59 sec)"_s});
    const TShutdownAction &cpu = *window.TaskAction(0);
    EXPECT_EQ(cpu.Condition, CondCpu);
    EXPECT_EQ(cpu.CpuLimit, 27);
    EXPECT_EQ(cpu.Seconds, 10799);

    ChooseCondition(CondIdle);
    ChoosePreset(4);
    EXPECT_EQ(ConditionTexts(), QStringList{u"Idle time: 15 min"_s});

    ChooseCondition(CondExsact);
    for (const auto &[field, text] : {std::pair{8, u"14"_s}, std::pair{9, u"30"_s}, std::pair{10, u"0"_s}})
        TypeInto(window.BrixTBXSpinEdit(field), text);
    EXPECT_EQ(ConditionTexts(), QStringList{u"Specific time: 14:30:00"_s});
    // ExactTime is a fraction of a day. 14:30 is 52200 s, and 52200 / 86400 is about 0.604167.
    EXPECT_NEAR(window.TaskAction(0)->ExactTime, (14 * 3600 + 30 * 60) / 86400.0, 1e-9);

    // The click toggles the box, so Force must follow whatever state the box ends in.
    Click(window.SpTBXCheckBox1());
    EXPECT_EQ(window.TaskAction(0)->Force, window.SpTBXCheckBox1()->isChecked());
    EXPECT_EQ(Settings().Values().LastCondition, CondExsact);
}

// The later kinds keep fields of their own: typing into them writes the task as the numbered fields do; a kind the
// system cannot tell here (no bus in the tests: no battery service, no media players) cannot be chosen and says why.
TEST_F(ConditionPageTest, TheLaterKindsWriteTheirOwnFieldsAndGreyOutWhatCannotBeTold)
{
    Tshutdown_manager &window = OpenPage();
    const auto field = [&window](const QString &name) { return window.findChild<TBrixTBXSpinEdit *>(name); };
    // Kind indexes past the numbered-field kinds. Each of these kinds has fields found by object
    // name.
    constexpr int Network = 5, Playback = 6, Battery = 7;

    ChooseCondition(Network);
    ASSERT_NE(field(u"NetworkThreshold"_s), nullptr);
    TypeInto(field(u"NetworkThreshold"_s), u"150"_s);
    SetTimeToEdit(5400, field(u"NetworkPeriodHours"_s), field(u"NetworkPeriodMinutes"_s),
                  field(u"NetworkPeriodSeconds"_s));
    EXPECT_EQ(ConditionTexts(), QStringList{u"Network traffic: 150 KB/s (1 hrs 30 min)"_s});
    EXPECT_EQ(window.TaskAction(0)->Condition, Network);
    EXPECT_EQ(window.TaskAction(0)->Threshold, 150);
    EXPECT_EQ(window.TaskAction(0)->Seconds, 5400);
    // The accessible name joins the kind's name and the unit, so a screen reader can tell the
    // three period fields apart.
    EXPECT_EQ(field(u"NetworkPeriodHours"_s)->accessibleName(), u"Network traffic hrs"_s);

    for (const auto &[kind, why] :
         {std::pair{Playback, u"no media player information"_s}, std::pair{Battery, u"no battery information"_s}}) {
        // Each kind that cannot be told must be greyed out and give its reason as a tooltip.
        QRadioButton *item = window.ConditionButton(kind);
        EXPECT_FALSE(item->isEnabled()) << kind;
        EXPECT_EQ(item->toolTip(), why);
        ChooseCondition(kind);
        // Trying to choose a greyed-out kind leaves Network chosen.
        EXPECT_EQ(window.ConditionIndex(), Network) << "a greyed-out kind is not chosen";
    }
}

// A period of nothing would be met at the first look: the list is not started and the page says why.
TEST_F(ConditionPageTest, ANetworkTaskWithoutAPeriodIsNotStartedAndThePageSaysWhy)
{
    Tshutdown_manager &window = OpenPage();
    // Kind 5 is the network kind.
    ChooseCondition(5);
    for (const QString &name : {u"NetworkPeriodHours"_s, u"NetworkPeriodMinutes"_s, u"NetworkPeriodSeconds"_s})
        TypeInto(window.findChild<TBrixTBXSpinEdit *>(name), u"0"_s);
    ASSERT_EQ(window.TaskAction(0)->Seconds, 0);
    // The click refuses to start, and the refusal is logged as "Not started". The kind's own
    // problem label explains why, not the general one.
    window.SpTBXButton14Click();
    EXPECT_FALSE(window.ShutdownStarted());
    EXPECT_TRUE(window.KindProblemLabel()->isVisible());
    EXPECT_FALSE(window.ProblemLabel()->isVisible());
    EXPECT_EQ(window.KindProblemLabel()->text(), u"Give the period at least one second, then press Start."_s);
    EXPECT_EQ(
        LogCapture::Count(m_log->MainLog(), u"SpTBXButton14Click Parameters: Not started: no period in task 0$"_s), 1);
}

TEST_F(ConditionPageTest, SpecificTimeOutsideAClockStaysTruthful)
{
    Tshutdown_manager &window = OpenPage();
    ChooseCondition(CondExsact);
    // 60 is past the range of the minutes and seconds fields. A later 24 is past the hours' range.
    TypeInto(window.BrixTBXSpinEdit(8), u"23"_s);
    TypeInto(window.BrixTBXSpinEdit(9), u"60"_s);
    TypeInto(window.BrixTBXSpinEdit(10), u"60"_s);
    // A typed 24 is beyond the hours' range; whatever the field keeps, the task says the time it will use.
    TypeInto(window.BrixTBXSpinEdit(8), u"24"_s);

    const TShutdownAction &action = *window.TaskAction(0);
    const TDateTime expected =
        GetDateTimeFromEdit(window.BrixTBXSpinEdit(8), window.BrixTBXSpinEdit(9), window.BrixTBXSpinEdit(10));
    // The task must hold exactly the time the fields give, and always within one day. If the
    // fields end up at 23:59:59, that is 86399 / 86400.
    EXPECT_DOUBLE_EQ(action.ExactTime, expected);
    EXPECT_GE(action.ExactTime, 0.0);
    EXPECT_LT(action.ExactTime, 1.0);
    // Rounding, not truncating, avoids losing a second to floating error. 0.6041666... × 86400 can
    // come out as 52199.999.
    const int ofDay = static_cast<int>(std::lround(expected * 86400));
    EXPECT_EQ(ConditionTexts(), QStringList{u"Specific time: "_s + QTime(0, 0).addSecs(ofDay).toString(u"HH:mm:ss"_s)});
    EXPECT_LE(window.BrixTBXSpinEdit(8)->value(), 23);
}

TEST_F(ConditionPageTest, OutOfRangeTypedValuesNeverLeaveTheTaskBehindTheFields)
{
    Tshutdown_manager &window = OpenPage();
    ChooseCondition(CondIdle);
    // 99 is past the minutes' range and -5 is below the hours' range. Whatever the fields clamp
    // to, the task and its text must match what they show.
    TypeInto(window.BrixTBXSpinEdit(12), u"99"_s);
    TypeInto(window.BrixTBXSpinEdit(11), u"-5"_s);
    const int shown =
        GetTimeFromEdit(window.BrixTBXSpinEdit(11), window.BrixTBXSpinEdit(12), window.BrixTBXSpinEdit(13));
    EXPECT_EQ(window.TaskAction(0)->Seconds, shown);
    EXPECT_EQ(ConditionTexts(),
              QStringList{u"Idle time: "_s + FormatDelayTime(shown, Data().BrixTrans1().ConstantList())});
    EXPECT_LE(window.BrixTBXSpinEdit(12)->value(), 59);
    EXPECT_GE(window.BrixTBXSpinEdit(11)->value(), 0);
}

TEST_F(ConditionPageTest, ProgramsAreStoredReversedAndComeBackInListOrder)
{
    AddProcess(101, u"Notepad.exe"_s);
    AddProcess(102, u"calc.exe"_s);
    AddProcess(103, u"bash"_s);
    // calc.exe and CALC.EXE differ only in case, so they make one entry in the list.
    AddProcess(104, u"CALC.EXE"_s);
    Tshutdown_manager &window = OpenPage();
    ChooseCondition(CondStop);
    // Sorted without regard to case, each name once.
    EXPECT_EQ(ProgramList(), (QStringList{u"bash"_s, u"calc.exe"_s, u"Notepad.exe"_s}));

    TickProgram(u"calc.exe"_s);
    TickProgram(u"Notepad.exe"_s);
    EXPECT_EQ(ConditionTexts(), QStringList{u"Closure of a program: calc.exe, Notepad.exe"_s});
    ASSERT_TRUE(window.TaskAction(0)->Programs);
    // The ticked names are stored in lower case, the latest tick first. Ticking calc.exe and then
    // Notepad.exe stores notepad.exe before calc.exe. The condition text keeps the list's
    // spelling.
    EXPECT_EQ(*window.TaskAction(0)->Programs, (QStringList{u"notepad.exe"_s, u"calc.exe"_s}));

    // Another task, then back to the first: its programs stand ticked at the top, in lower case, in list order.
    window.SpTBXItem3Click();
    ClickRow(0);
    EXPECT_EQ(window.ConditionIndex(), CondStop);
    // In ProgramList, "+" marks a ticked item. Ticked programs move to the top in list order, in
    // lower case, ahead of the unticked ones.
    EXPECT_EQ(ProgramList(), (QStringList{u"+calc.exe"_s, u"+notepad.exe"_s, u"bash"_s}));
    EXPECT_EQ(ConditionTexts().value(0), u"Closure of a program: calc.exe, Notepad.exe"_s);
}

// A screen reader ticks a program with the list item's toggle action, as a click on its box does.
TEST_F(ConditionPageTest, AProgramIsTickedThroughTheAccessibilityInterfaceAsByAClick)
{
    AddProcess(101, u"bash"_s);
    AddProcess(102, u"calc.exe"_s);
    Tshutdown_manager &window = OpenPage();
    ChooseCondition(CondStop);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(window.ProcessesListBox());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 2);
    // Child 1 is calc.exe, since the list sorts it after bash.
    QAccessibleInterface *calc = list->child(1);
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->text(QAccessible::Name), u"calc.exe"_s);
    EXPECT_TRUE(calc->state().checkable);
    EXPECT_FALSE(calc->state().checked);
    QAccessibleActionInterface *actions = calc->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    // Toggling twice shows that the action both ticks and unticks, and that the list, the item's
    // state and the task follow each time.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(ProgramList(), (QStringList{u"bash"_s, u"+calc.exe"_s}));
    EXPECT_TRUE(calc->state().checked);
    EXPECT_EQ(ConditionTexts(), QStringList{u"Closure of a program: calc.exe"_s});
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(ProgramList(), (QStringList{u"bash"_s, u"calc.exe"_s}));
    EXPECT_FALSE(calc->state().checked);
}

// A program with a desktop entry is listed under the entry's name and icon, sorted by what the list shows; the task
// still keeps and shows the executable name.
TEST_F(ConditionPageTest, AProgramWithADesktopEntryIsListedUnderItsNameButStoredByItsExecutable)
{
    const QString iconFile = m_root + u"atlas.png"_s;
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(iconFile));
    // The entry's Exec names a full path with a %U argument. The program is still matched to the
    // running process called webview.
    AddDesktopEntry(u"atlas.desktop"_s,
                    "[Desktop Entry]\nType=Application\nName=Atlas\nExec=/usr/lib/atlas/webview %U\n"
                    "Icon=" +
                        iconFile.toUtf8() + "\n");
    // The Name matches the executable name apart from case, so the program is listed only as
    // "bash".
    AddDesktopEntry(u"shell.desktop"_s, "[Desktop Entry]\nType=Application\nName=Bash\nExec=bash\n");
    AddProcess(101, u"bash"_s);
    AddProcess(102, u"webview"_s);
    AddProcess(103, u"calc.exe"_s);
    Tshutdown_manager &window = OpenPage();
    ChooseCondition(CondStop);
    // A desktop name that only repeats the executable's is not shown twice.
    EXPECT_EQ(ProgramList(), (QStringList{u"Atlas (webview)"_s, u"bash"_s, u"calc.exe"_s}));
    const QListWidgetItem *atlas = window.ProcessesListBox()->item(0);
    EXPECT_FALSE(atlas->icon().isNull());
    // Item 2, calc.exe, has no desktop entry and so no icon.
    EXPECT_TRUE(window.ProcessesListBox()->item(2)->icon().isNull());
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(window.ProcessesListBox());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->child(0), nullptr);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), u"Atlas (webview)"_s);

    TickProgram(u"webview"_s);
    ASSERT_TRUE(window.TaskAction(0)->Programs);
    EXPECT_EQ(*window.TaskAction(0)->Programs, QStringList{u"webview"_s});
    EXPECT_EQ(ConditionTexts(), QStringList{u"Closure of a program: webview"_s});

    // Loaded back, the stored name is matched against the executable, not the text.
    window.SpTBXItem3Click();
    ClickRow(0);
    // The stored "webview" is matched to the executable behind the "Atlas (webview)" entry, so
    // that item comes back ticked.
    EXPECT_EQ(ProgramList(), (QStringList{u"+Atlas (webview)"_s, u"bash"_s, u"calc.exe"_s}));
}

TEST_F(ConditionPageTest, UnreadableProcessListLeavesAnEmptyListAndATruthfulTask)
{
    BreakProcessList();
    Tshutdown_manager &window = OpenPage();
    ChooseCondition(CondStop);
    EXPECT_EQ(window.ProcessesListBox()->count(), 0);
    // The task still gets an empty list, not none, so its text and its stored programs agree.
    EXPECT_EQ(ConditionTexts(), QStringList{u"Closure of a program: "_s});
    ASSERT_TRUE(window.TaskAction(0)->Programs);
    EXPECT_TRUE(window.TaskAction(0)->Programs->isEmpty());
    // The preset list does not apply to this kind and stays hidden.
    EXPECT_FALSE(window.DelayListBox()->isVisible());
}

TEST_F(ConditionPageTest, AProgramTaskWithoutAProgramIsNotStartedAndThePageSaysWhy)
{
    AddProcess(101, u"rsync"_s);
    Tshutdown_manager &window = OpenPage();
    window.SpTBXItem3Click(); // a second task, so the program task is not the selected one
    ClickRow(0);
    ChooseCondition(CondStop);
    // The task without a program is task 0, while row 1 is selected.
    ClickRow(1);

    // Start is refused, no timer runs, and the window selects task 0 to show what is missing.
    window.SpTBXButton14Click();
    EXPECT_FALSE(window.ShutdownStarted());
    EXPECT_FALSE(window.ShutdownScheduler().TimerActive());
    EXPECT_TRUE(window.ProblemLabel()->isVisible());
    EXPECT_EQ(window.SelectedIndex(), 0) << "the task that misses its program is shown";
    EXPECT_EQ(window.ConditionIndex(), CondStop);
    EXPECT_EQ(
        LogCapture::Count(m_log->MainLog(), u"SpTBXButton14Click Parameters: Not started: no program in task 0$"_s), 1);

    // Ticking a program clears the problem label, and the next Start goes ahead.
    TickProgram(u"rsync"_s);
    EXPECT_FALSE(window.ProblemLabel()->isVisible());
    window.SpTBXButton14Click();
    EXPECT_TRUE(window.ShutdownStarted());
}

TEST_F(ConditionPageTest, UnavailableHibernationPutsThePreviousActionBack)
{
    // The assertion stops the test if no logind service was started on the bus.
    ASSERT_NE(StartLogind(LogindWithoutHibernation), nullptr);
    Tshutdown_manager &window = OpenPage();
    ChooseAction(Restart);
    const QStringList texts = ConditionTexts();
    ChooseAction(Hibernate);
    // Hibernate is rejected, and the combo box, its caption, the task's action and the remembered
    // index all return to Restart. The condition texts stay as they were.
    EXPECT_EQ(window.SpTBXComboBox1()->currentIndex(), Restart);
    EXPECT_EQ(ActionCaptions(), QStringList{u"Restart"_s});
    EXPECT_EQ(window.TaskAction(0)->ActionKind, Restart);
    EXPECT_EQ(ConditionTexts(), texts);
    EXPECT_EQ(window.LastActionIndex(), Restart);
}

TEST_F(ConditionPageTest, ArrowKeysMoveThroughEveryPresetAndEveryAvailableAction)
{
    ASSERT_NE(StartLogind(LogindWithoutHibernation), nullptr);
    // A fixed clock keeps the specific-time presets the same from run to run.
    m_clock.Set(LocalMoment(2026, 3, 14, 12, 0, 0));
    Tshutdown_manager &window = OpenPage();
    window.show();
    // Key presses reach the focused widget only once the window is shown on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The specific time's presets: each Down moves one row further, and the time follows.
    ChooseCondition(CondExsact);
    QListWidget *presets = window.DelayListBox();
    presets->setFocus();
    const int start = presets->currentRow();
    for (int step = 1; step <= 3; ++step) {
        QTest::keyClick(presets, Qt::Key_Down);
        EXPECT_EQ(presets->currentRow(), start + step);
        // Each move through the presets is remembered at once, not only when the window closes.
        EXPECT_EQ(Settings().Values().LastExsact, start + step);
    }
    QTest::keyClick(presets, Qt::Key_Up);
    EXPECT_EQ(presets->currentRow(), start + 2);

    // The action list: Down from Standby passes over the unavailable Hibernate to the next action, and Up comes back.
    QComboBox *actions = window.SpTBXComboBox1();
    ChooseAction(Standby);
    actions->setFocus();
    QTest::keyClick(actions, Qt::Key_Down);
    // Hibernate comes right after Standby, so one Down from Standby lands on Hibernate + 1.
    EXPECT_EQ(actions->currentIndex(), Hibernate + 1);
    EXPECT_EQ(window.TaskAction(0)->ActionKind, Hibernate + 1);
    QTest::keyClick(actions, Qt::Key_Up);
    EXPECT_EQ(actions->currentIndex(), Standby);
    EXPECT_EQ(window.TaskAction(0)->ActionKind, Standby);
}

TEST_F(ConditionPageTest, ListsAreNamedForWhatTheyHold)
{
    Tshutdown_manager &window = OpenPage();
    EXPECT_EQ(window.DelayListBox()->accessibleName(), u"Delay"_s);
    EXPECT_EQ(window.BrixTntListView1()->accessibleName(), u"Conditions"_s);
    ChooseCondition(CondExsact);
    // The preset list's accessible name follows the chosen kind.
    EXPECT_EQ(window.DelayListBox()->accessibleName(), u"Specific time"_s);
}

TEST_F(ConditionPageTest, TabAndShiftTabReachEveryControlOfBothPagesAndComeRound)
{
    Tshutdown_manager &window = CreateWindow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Making the window active lets Tab key events move focus inside it.
    QApplication::setActiveWindow(&window);

    // Every control the user can work right now: shown, enabled and taking focus from the keyboard.
    const auto reachable = [&window] {
        QSet<QWidget *> controls;
        for (QWidget *widget : window.findChildren<QWidget *>()) {
            // A widget with a focus proxy passes its focus on, so only the proxy counts. Widgets
            // in other windows, such as popups, are left out.
            if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
                !widget->focusProxy() && widget->window() == &window)
                controls.insert(widget);
        }
        return controls;
    };
    // Radio buttons of one group share one stop (the arrows move within it): the checked one stands for the group.
    const auto stops = [&reachable] {
        QSet<QWidget *> result;
        for (QWidget *widget : reachable()) {
            auto *radio = qobject_cast<QRadioButton *>(widget);
            if (!radio || radio->isChecked())
                result.insert(widget);
        }
        return result;
    };
    const auto walk = [&window](Qt::KeyboardModifiers modifiers, int presses) {
        QSet<QWidget *> seen;
        for (int i = 0; i < presses; ++i) {
            QWidget *focus = QApplication::focusWidget();
            // Tab is sent to the current focus widget, or to the window when nothing has focus
            // yet.
            QTest::keyClick(focus ? focus : &window, Qt::Key_Tab, modifiers);
            if (QApplication::focusWidget())
                seen.insert(QApplication::focusWidget());
        }
        return seen;
    };

    for (const bool conditionPage : {false, true}) {
        SCOPED_TRACE(conditionPage ? "condition page" : "quick page");
        if (conditionPage)
            PressPanelButton(TurnOff, false);
        const QSet<QWidget *> expected = stops();
        ASSERT_GT(expected.size(), 2);
        // Twice the number of stops, plus two, covers a full round from any starting point. For
        // example, 10 stops take 22 presses.
        const int presses = static_cast<int>(expected.size()) * 2 + 2;
        for (const Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
            // The visited widgets form a set, so only reaching each stop is checked, not the order
            // of the stops.
            const QSet<QWidget *> seen = walk(modifiers, presses);
            for (QWidget *control : expected) {
                EXPECT_TRUE(seen.contains(control))
                    << (modifiers ? "Shift+Tab" : "Tab") << " never reaches " << control->metaObject()->className()
                    << " " << control->objectName().toStdString() << " " << control->accessibleName().toStdString();
            }
        }
    }
}

} // namespace
} // namespace corvane::test
