/*
 * Tests the confirmation countdown: FormatDelayTime's wording of seconds from a message table, the
 * window's fixed menu of delays, its flags and sizes, and the twenty-step count driven tick by
 * tick through Timer1Timer. ShowShutdownConfirmWindow is checked as the asker sees it: a non-modal
 * window whose every way out emits Answered once, logs one line and deletes the window. A tick of
 * 1h keeps the real timer from firing, so the test gives each tick itself, while 1ms and 20ms let
 * the real timer run. LogCapture counts regular-expression matches, hence the escaped parentheses
 * and the trailing $. The last test loads a German language file to show which texts are
 * translated and which stay.
 */
#include "ui/confirm_window.h"

#include "forms_test_support.h"
#include "localisation/message_table.h"
#include "localisation/translation_fixture.h"
#include "helpers/utils_test_support.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace corvane {
namespace {

// ---- FormatDelayTime ----

struct DelayCase
{
    // The delay handed to FormatDelayTime, and the exact text expected back.
    std::int32_t seconds;
    QString text;
};

class FormatDelayTimeTest : public ::testing::TestWithParam<DelayCase>
{};

TEST_P(FormatDelayTimeTest, JoinsHoursMinutesAndSecondsInEnglish)
{
    // DefaultConstantList supplies the English words "No", "sec", "min" and "hrs".
    EXPECT_EQ(FormatDelayTime(GetParam().seconds, DefaultConstantList()), GetParam().text);
}

// Zero parts are left out: 3601 is one hour, zero minutes and one second, giving "1 hrs 1 sec".
// 86400 stays "24 hrs", with no days unit, and a negative delay reads like zero.
INSTANTIATE_TEST_SUITE_P(Delays, FormatDelayTimeTest,
                         ::testing::Values(DelayCase{0, u"No"_s}, DelayCase{59, u"59 sec"_s}, DelayCase{60, u"1 min"_s},
                                           DelayCase{61, u"1 min 1 sec"_s}, DelayCase{3600, u"1 hrs"_s},
                                           DelayCase{3601, u"1 hrs 1 sec"_s}, DelayCase{3661, u"1 hrs 1 min 1 sec"_s},
                                           DelayCase{5400, u"1 hrs 30 min"_s},
                                           DelayCase{10799, u"2 hrs 59 min 59 sec"_s}, DelayCase{86400, u"24 hrs"_s},
                                           DelayCase{-5, u"No"_s}));

TEST(FormatDelayTime, NegativeDelayIsLoggedAsOneError)
{
    test::LogCapture log;
    EXPECT_EQ(FormatDelayTime(-5, DefaultConstantList()), u"No"_s);
    // The expected text is a regular expression, so the parentheses around "common" are escaped;
    // exactly one error block is expected.
    EXPECT_EQ(log.ErrorBlocks(u"Err \\(common\\): Function: FormatDelayTime Message: Incorrect delay time "
                              u"Parameters: Delay=-5"_s),
              1);
    // After a zero delay the broader pattern still counts one block, which shows that zero added
    // no error.
    FormatDelayTime(0, DefaultConstantList());
    EXPECT_EQ(log.ErrorBlocks(u"Err \\(common\\): Function: FormatDelayTime"_s), 1) << "a delay of 0 is no error";
}

TEST(FormatDelayTime, TakesItsWordsFromTheGivenMessageTable)
{
    QStringList messages = DefaultConstantList();
    // Only these four rows are replaced; the output keeps number, space, word: 3661 gives "1 h 1 m
    // 1 s".
    messages[MessageRow::No] = u"Nein"_s;
    messages[MessageRow::Sec] = u"s"_s;
    messages[MessageRow::Min] = u"m"_s;
    messages[MessageRow::Hrs] = u"h"_s;
    EXPECT_EQ(FormatDelayTime(3661, messages), u"1 h 1 m 1 s"_s);
    EXPECT_EQ(FormatDelayTime(0, messages), u"Nein"_s);
}

// ---- The window ----

QStringList MenuCaptions(const TShutdownConfirmWindow &window)
{
    QStringList captions;
    // Captions are collected in menu order, the order the answer cases below index into.
    for (const QAction *item : window.TntPopupMenu1()->actions())
        captions << item->text();
    return captions;
}

TEST(ConfirmWindow, OffersElevenDelaysAndNoZeroDelay)
{
    TShutdownConfirmWindow window({});
    // Eleven entries from 1 min to 2 hrs 30 min; none is zero, which as an answer would mean
    // postponing by zero seconds.
    EXPECT_EQ(MenuCaptions(window),
              (QStringList{u"1 min"_s, u"5 min"_s, u"10 min"_s, u"15 min"_s, u"20 min"_s, u"30 min"_s, u"45 min"_s,
                           u"1 hrs"_s, u"1 hrs 30 min"_s, u"2 hrs"_s, u"2 hrs 30 min"_s}));
}

TEST(ConfirmWindow, IsAnAlwaysOnTopToolWindowWithoutCaptionButtons)
{
    TShutdownConfirmWindow window({});
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // The window type is compared under WindowType_Mask because Tool is combined with hint flags
    // in the same value.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(window.windowTitle(), u"Corvane Shutdown"_s);
    window.show();
    EXPECT_EQ(window.ClientArea()->size(), QSize(466, 265));
    EXPECT_EQ(window.TntButton2()->size(), QSize(146, 35));
}

TEST(ConfirmWindow, CountsDownFromTwentyAndPerformsAtZero)
{
    test::LogCapture log;
    TShutdownConfirmWindow window({}, 1h); // the test gives every tick itself
    window.StartCountdown(u"Restart"_s);
    window.show();
    EXPECT_EQ(window.TntLabel4()->text(), u"Restart"_s);
    // The count starts at 20, the number of ticks before the action runs.
    EXPECT_EQ(window.TntLabel1()->text(), u"20"_s);
    // What a screen reader finds at any moment: the window named by its action, the countdown with its unit.
    EXPECT_EQ(window.accessibleName(), u"Corvane Shutdown: Restart"_s);
    EXPECT_EQ(window.TntLabel1()->accessibleName(), u"Restart: 20 sec"_s);
    // Ticks 1 to 19 leave the window open. ASSERT stops at the first wrong step instead of
    // reporting every later one.
    for (int left = 19; left >= 1; --left) {
        window.Timer1Timer();
        ASSERT_EQ(window.TntLabel1()->text(), QString::number(left));
        ASSERT_EQ(window.TntLabel1()->accessibleName(), u"Restart: "_s + QString::number(left) + u" sec"_s);
        ASSERT_TRUE(window.isVisible()) << "closed with " << left << " seconds left";
    }
    // The twentieth tick reaches 0: the window hides with result 1, the same value as "Run now!",
    // the timer stops, and one "timer expired" line is logged.
    window.Timer1Timer();
    EXPECT_EQ(window.TntLabel1()->text(), u"0"_s);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), 1);
    EXPECT_FALSE(window.Timer1()->isActive());
    EXPECT_EQ(test::LogCapture::Count(log.MainLog(), u"ShutdownConfirmWindow.Timer1Timer Parameters: timer expired$"_s),
              1);
}

TEST(ConfirmWindow, AForcedActionShowsWhoseHoldsItCutsOffWhileItCounts)
{
    TShutdownConfirmWindow window({}, 1h);
    // The second argument is the text of what is being held, shown after the prefix "This cuts
    // off: ".
    window.StartCountdown(u"Shutdown"_s, u"Backup tool: copying files"_s);
    window.show();
    EXPECT_TRUE(window.OverridingLabel()->isVisible());
    EXPECT_EQ(window.OverridingLabel()->text(), u"This cuts off: Backup tool: copying files"_s);
    EXPECT_EQ(window.accessibleName(), u"Corvane Shutdown: Shutdown. This cuts off: Backup tool: copying files"_s);
    EXPECT_GT(window.TntLabel1()->height(), 0) << "the count keeps its place";
    // The hold label must not cover the count and must end above the "Run now!" button.
    EXPECT_LE(window.OverridingLabel()->geometry().bottom(), window.TntButton2()->geometry().top());

    // The same window asked again without holds shows none.
    window.StartCountdown(u"Shutdown"_s);
    // A new countdown without holds hides the label again and drops it from the accessible name.
    EXPECT_FALSE(window.OverridingLabel()->isVisible());
    EXPECT_EQ(window.accessibleName(), u"Corvane Shutdown: Shutdown"_s);
}

TEST(ConfirmWindow, RunInMenuPausesTheCountUntilItCloses)
{
    constexpr auto Tick = 20ms;
    TShutdownConfirmWindow window({}, Tick);
    window.StartCountdown(u"Shutdown"_s);
    // The timer is stopped so that the first eight ticks are exact: 20 - 8 = 12.
    window.Timer1()->stop(); // the first eight seconds are given by hand
    window.show();
    for (int i = 0; i < 8; ++i)
        window.Timer1Timer();
    ASSERT_EQ(window.Counter(), 12);
    window.Timer1()->start();

    // TntButton4 opens the delay menu; it can appear after the click returns, so it is polled for.
    QTest::mouseClick(window.TntButton4(), Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return window.TntPopupMenu1()->isVisible(); }));
    EXPECT_FALSE(window.Timer1()->isActive());
    // Ten ticks' worth of time (200 ms) passes with the menu open, yet the count stays at 12.
    QTest::qWait(static_cast<int>(Tick.count()) * 10);
    EXPECT_EQ(window.Counter(), 12);
    EXPECT_EQ(window.TntLabel1()->text(), u"12"_s);

    // Closed without a choice: the count goes on from where it stopped.
    QTest::keyClick(window.TntPopupMenu1(), Qt::Key_Escape);
    ASSERT_TRUE(test::WaitFor([&] { return !window.TntPopupMenu1()->isVisible(); }));
    EXPECT_TRUE(window.Timer1()->isActive());
    // Once the menu closes, the real timer runs again, so the count soon drops below 12.
    ASSERT_TRUE(test::WaitFor([&] { return window.Counter() < 12; }));
    EXPECT_EQ(window.TntLabel1()->text(), QString::number(window.Counter()));
    EXPECT_TRUE(window.isVisible());
}

// ---- ShowShutdownConfirmWindow: every way out, as the asker sees it ----

const QString CancelLine = u"ShutdownConfirmWindow.TntButton1Click Parameters: Cancel$"_s;

struct AnswerCase
{
    // Used as the suffix of each test's name.
    const char *name;
    std::function<void(TShutdownConfirmWindow *)> answer;
    // The value Answered must carry: 3 for cancel, 1 for run now, otherwise the seconds to
    // postpone.
    std::int32_t result;
    QString logged; // the handler's log line
};

void PressKey(TShutdownConfirmWindow *window, Qt::Key key)
{
    // The key goes to the focused widget, as a real key press would; with no focus the window
    // takes it.
    QWidget *focus = window->focusWidget();
    QTest::keyClick(focus ? focus : window, key);
}

class ConfirmAnswerTest : public ::testing::TestWithParam<AnswerCase>
{};

TEST_P(ConfirmAnswerTest, ReturnsTheAnswerOnceAndLogsIt)
{
    test::LogCapture log;
    const AnswerCase &c = GetParam();
    // The count runs, but far too slowly to end within the test.
    const QPointer<TShutdownConfirmWindow> window = ShowShutdownConfirmWindow({}, u"Shutdown"_s, 1h);
    // The QPointer turns null when the window is deleted, which the end of the test waits for.
    ASSERT_TRUE(window);
    // It is shown and returned at once: no loop of its own, nothing modal.
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Because Cancel has the focus, Enter and keypad Enter answer 3 in the cases below.
    EXPECT_EQ(window->focusWidget(), window->TntButton1()) << "the focus starts on Cancel";
    std::vector<std::int32_t> answers;
    // The window is the context, so the connection ends when the window is deleted.
    QObject::connect(window, &TShutdownConfirmWindow::Answered, window,
                     [&answers](std::int32_t answer) { answers.push_back(answer); });

    c.answer(window);
    // The answer can arrive through the event loop, so it is polled for rather than read at once.
    ASSERT_TRUE(test::WaitFor([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<std::int32_t>{c.result});
    const QStringList lines = log.MainLog();
    EXPECT_EQ(test::LogCapture::Count(lines, u"ShowShutdownConfirmWindow Parameters: begin$"_s), 1);
    EXPECT_EQ(test::LogCapture::Count(lines, c.logged), 1) << lines.join(u'\n').toStdString();
    // Answered, the window goes.
    EXPECT_TRUE(test::WaitFor([&] {
        // The window is deleted later, so deferred deletions are flushed on each poll.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }));
    // Deleting the window adds no second answer.
    EXPECT_EQ(answers.size(), 1U);
}

TEST(ShowShutdownConfirmWindow, WithoutAnswerPerformsWhenTheCountEnds)
{
    test::LogCapture log;
    std::vector<std::int32_t> answers;
    // A 1ms tick lets the real timer run all twenty steps, ending in answer 1.
    const QPointer<TShutdownConfirmWindow> window = ShowShutdownConfirmWindow({}, u"Shutdown"_s, 1ms);
    QObject::connect(window, &TShutdownConfirmWindow::Answered, window,
                     [&answers](std::int32_t answer) { answers.push_back(answer); });
    ASSERT_TRUE(test::WaitFor([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<std::int32_t>{1});
    EXPECT_EQ(test::LogCapture::Count(log.MainLog(), u"ShutdownConfirmWindow.Timer1Timer Parameters: timer expired$"_s),
              1);
}

// A question asked again replaces the window: the first goes without an answer and without a logged Cancel.
TEST(ShowShutdownConfirmWindow, ANewQuestionWithdrawsTheOpenWindowUnanswered)
{
    test::LogCapture log;
    std::vector<std::int32_t> answers;
    const QPointer<TShutdownConfirmWindow> first = ShowShutdownConfirmWindow({}, u"Shutdown"_s, 1h);
    QObject::connect(first, &TShutdownConfirmWindow::Answered, first,
                     [&answers](std::int32_t answer) { answers.push_back(answer); });
    const QPointer<TShutdownConfirmWindow> second = ShowShutdownConfirmWindow({}, u"Restart"_s, 1h);
    // The first window is no longer visible, or is already gone, the moment the second is shown.
    EXPECT_FALSE(first && first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->TntLabel4()->text(), u"Restart"_s);
    // The replaced window's deletion is deferred, so it is flushed before checking that it is
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(test::LogCapture::Count(log.MainLog(), CancelLine), 0);
    // The second window is withdrawn and deleted here so that it does not outlast the test.
    second->Withdraw();
    delete second.data();
}

// Enter, keypad Enter, Esc, the Cancel button and a window manager's close all give 3 and log
// Cancel; the other cases answer with their own value and line.
INSTANTIATE_TEST_SUITE_P(
    Answers, ConfirmAnswerTest,
    ::testing::Values(
        AnswerCase{"Enter", [](TShutdownConfirmWindow *w) { PressKey(w, Qt::Key_Return); }, 3, CancelLine},
        AnswerCase{"KeypadEnter", [](TShutdownConfirmWindow *w) { PressKey(w, Qt::Key_Enter); }, 3, CancelLine},
        AnswerCase{"Esc", [](TShutdownConfirmWindow *w) { PressKey(w, Qt::Key_Escape); }, 3, CancelLine},
        AnswerCase{"CancelButton",
                   [](TShutdownConfirmWindow *w) { QTest::mouseClick(w->TntButton1(), Qt::LeftButton); }, 3,
                   CancelLine},
        // A window manager's close (Alt+F4) must not come back as 0, which would mean "postpone by 0 seconds".
        AnswerCase{"ClosedByWindowManager", [](TShutdownConfirmWindow *w) { w->close(); }, 3, CancelLine},
        AnswerCase{"RightNow", [](TShutdownConfirmWindow *w) { QTest::mouseClick(w->TntButton2(), Qt::LeftButton); }, 1,
                   u"ShutdownConfirmWindow.TntButton2Click Parameters: Run now!$"_s},
        AnswerCase{"RunInOneHourThirty",
                   [](TShutdownConfirmWindow *w) {
                       // Item 8 of the eleven is 90 minutes, 5400 seconds; its caption is checked
                       // before it is triggered.
                       QTest::mouseClick(w->TntButton4(), Qt::LeftButton);
                       const QList<QAction *> items = w->TntPopupMenu1()->actions();
                       EXPECT_EQ(items.at(8)->text(), u"1 hrs 30 min"_s);
                       items.at(8)->trigger();
                   },
                   5400, u"ShutdownConfirmWindow.SpTBXItem1Click Parameters: Run in click=5400$"_s},
        AnswerCase{"RunInOneMinute",
                   [](TShutdownConfirmWindow *w) {
                       QTest::mouseClick(w->TntButton4(), Qt::LeftButton);
                       // Item 0 is 1 min, so the answer is 60.
                       w->TntPopupMenu1()->actions().at(0)->trigger();
                   },
                   60, u"ShutdownConfirmWindow.SpTBXItem1Click Parameters: Run in click=60$"_s},
        // Answered from a desktop notification's button.
        AnswerCase{"AnsweredElsewhere", [](TShutdownConfirmWindow *w) { w->Answer(600); }, 600,
                   u"ShutdownConfirmWindow.Answer Parameters: 600$"_s}),
    [](const ::testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

// ---- Translated ----

class ConfirmWindowTranslation : public test::TranslationFixture
{};

TEST_F(ConfirmWindowTranslation, CancelComesFromTheMessageTableAndTheCaptionStays)
{
    // The file gives 161 as Cancel's caption and 27 as the minute word. Its TntLabel1, TntLabel4
    // and window name are overridden by the count, the action and the fixed title below.
    WriteLanguageFile(u"german.lng"_s, u"[Data-const]\n"
                                       u"161=Abbrechen\n"
                                       u"27=Min.\n"
                                       u"[ShutdownConfirmWindow]\n"
                                       u"ShutdownConfirmWindow-name=Bestätigung\n"
                                       u"[ShutdownConfirmWindow-TSpTBXButton]\n"
                                       u"TntButton4=Später\n"
                                       u"[ShutdownConfirmWindow-TSpTBXLabel]\n"
                                       u"TntLabel1=99\n"
                                       u"TntLabel4=Etwas\n"_s);
    Trans().SetCurrentLang(u"german.lng"_s);
    // The message table is translated before the window is built, since the menu captions and
    // Cancel are taken from it.
    Trans().TranslateConstants();

    TShutdownConfirmWindow window({.translation = &Trans()});
    window.StartCountdown(u"Neustart"_s);
    window.show();
    EXPECT_EQ(window.TntButton1()->text(), u"Abbrechen"_s);
    EXPECT_EQ(window.TntButton4()->text(), u"Später"_s);
    EXPECT_EQ(window.windowTitle(), u"Corvane Shutdown"_s);
    EXPECT_EQ(window.TntLabel1()->text(), u"20"_s);
    EXPECT_EQ(window.TntLabel4()->text(), u"Neustart"_s);
    // Item 1, five minutes, is worded with the translated minute word.
    EXPECT_EQ(window.TntPopupMenu1()->actions().at(1)->text(), u"5 Min."_s);
}

} // namespace
} // namespace corvane
