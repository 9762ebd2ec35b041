/*
 * Builds the countdown window that asks before an action is performed, and turns delays into text
 * for it and for the condition editors. ShowShutdownConfirmWindow creates a fresh window,
 * withdraws the one it made before, starts the count and shows it without a loop of its own. Every
 * way out (the timer running down, a button, a "Run in" item, Answer from elsewhere, or closing
 * the window) goes through done. done stops the timer and emits Answered only the first time it
 * runs. Withdraw closes the window without emitting anything. The menu halts the count while it is
 * open and restarts it on close unless an answer was already given.
 */
#include "ui/confirm_window.h"

#include "diagnostics/logwriter.h"
#include "engine/scheduler_questions.h"
#include "localisation/translator.h"
#include "localisation/message_table.h"
#include "support/brix_utils.h"
#include "ui/translation/widget_adapters.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr std::int32_t SecondsPerMinute = 60;
constexpr std::int32_t SecondsPerHour = 3600;

// The window's design.
constexpr QSize DesignClientSize{466, 265};
constexpr QSize ButtonSize{146, 35};
constexpr int ButtonGap = 7;
constexpr int ActionFontPoints = 15;
constexpr int CountFontPoints = 70;

const QString FormName = u"ShutdownConfirmWindow"_s;
const QString Caption = u"Corvane Shutdown"_s;
// The two labels show texts set by code; language files have no key for them.
const QString CodeLabelClass = u"TTntLabel"_s;

// The only window the last call created; a new call replaces it.
QPointer<TShutdownConfirmWindow> CurrentConfirmWindow;

// A row past the end of messages gives an empty text instead of failing, so a short message table
// just leaves the unit word out.
QString MessageText(const QStringList &messages, int row)
{
    return row < messages.size() ? messages.at(row) : QString();
}

// The font's size and weight are set on a copy of the label's own font, so its family is kept; the
// class property steers how translation treats the label.
QLabel *CentredLabel(QWidget *parent, const QString &name, int points, bool bold)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setProperty(TranslationClassProperty, CodeLabelClass);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(points);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QPushButton *DesignButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFixedSize(ButtonSize);
    return button;
}

} // namespace

// Each unit is added only when it is non-zero. For example, 3725 gives 1 hour with 125 left, then
// 2 minutes with 5 left, so the result is "1 hrs 2 min 5 sec". 3600 gives "1 hrs" alone.
QString FormatDelayTime(std::int32_t seconds, const QStringList &messages)
{
    if (seconds < 0) {
        CommonLogErrorEvent(u"FormatDelayTime"_s, u"Incorrect delay time"_s, u"Delay="_s + QString::number(seconds),
                            true, static_cast<std::uint32_t>(errno));
        // A negative delay is logged together with errno and shown as the "No" row, the same as
        // zero.
        return MessageText(messages, MessageRow::No);
    }
    QString text;
    std::int32_t rest = seconds;
    if (rest >= SecondsPerHour) {
        text += QString::number(rest / SecondsPerHour) + u' ' + MessageText(messages, MessageRow::Hrs);
        rest %= SecondsPerHour;
    }
    if (rest >= SecondsPerMinute) {
        text += u' ' + QString::number(rest / SecondsPerMinute) + u' ' + MessageText(messages, MessageRow::Min);
        rest %= SecondsPerMinute;
    }
    if (rest > 0)
        text += u' ' + QString::number(rest) + u' ' + MessageText(messages, MessageRow::Sec);
    // Without hours the text starts with a space, which Trim drops. Only 0 seconds leaves the text
    // empty and falls back to "No".
    text = Trim(text);
    return text.isEmpty() ? MessageText(messages, MessageRow::No) : text;
}

// The panel holds a column of labels with the three buttons side by side beneath them. The timer
// is given tick here but only starts in StartCountdown.
TShutdownConfirmWindow::TShutdownConfirmWindow(const TFormContext &context, std::chrono::milliseconds tick,
                                               QWidget *parent)
    : TBrixTntForm(context, parent)
{
    setObjectName(FormName);
    SetText(Caption);

    m_mainPanel = new QFrame(ClientArea());
    m_mainPanel->setObjectName(u"MainPanel"_s);
    ClientArea()->layout()->addWidget(m_mainPanel);
    auto *panelLayout = new QVBoxLayout(m_mainPanel);
    panelLayout->setContentsMargins(ButtonGap, ButtonGap, ButtonGap, ButtonGap);
    panelLayout->setSpacing(0);

    m_tntLabel4 = CentredLabel(m_mainPanel, u"TntLabel4"_s, ActionFontPoints, true);
    m_tntLabel1 = CentredLabel(m_mainPanel, u"TntLabel1"_s, CountFontPoints, false);
    m_overridingLabel = new QLabel(m_mainPanel);
    m_overridingLabel->setObjectName(u"OverridingLabel"_s);
    m_overridingLabel->setAlignment(Qt::AlignCenter);
    m_overridingLabel->setWordWrap(true);
    m_overridingLabel->setTextFormat(Qt::PlainText);
    m_overridingLabel->setContentsMargins(0, 0, 0, ButtonGap);
    // Hidden until StartCountdown gives it a non-empty text.
    m_overridingLabel->hide();
    panelLayout->addWidget(m_tntLabel4);
    // Stretch 1 gives the large count all the height the other rows leave over.
    panelLayout->addWidget(m_tntLabel1, 1);
    panelLayout->addWidget(m_overridingLabel);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(ButtonGap);
    m_tntButton2 = DesignButton(m_mainPanel, u"TntButton2"_s, u"Right now"_s);
    m_tntButton4 = DesignButton(m_mainPanel, u"TntButton4"_s, u"Run in"_s);
    m_tntButton1 = DesignButton(m_mainPanel, u"TntButton1"_s, u"Cancel"_s);
    // Cancel is marked as the default button, so the answer that keeps the action from running is
    // the one Enter picks.
    m_tntButton1->setDefault(true);
    SetCancelButton(m_tntButton1);
    buttons->addWidget(m_tntButton2);
    buttons->addWidget(m_tntButton4);
    buttons->addWidget(m_tntButton1);
    panelLayout->addLayout(buttons);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(u"Timer1"_s);
    // The timer repeats, so each timeout is one step of the count.
    m_timer1->setInterval(tick);
    m_tntPopupMenu1 = new QMenu(this);
    m_tntPopupMenu1->setObjectName(u"TntPopupMenu1"_s);

    connect(m_timer1, &QTimer::timeout, this, &TShutdownConfirmWindow::Timer1Timer);
    connect(m_tntButton1, &QPushButton::clicked, this, &TShutdownConfirmWindow::TntButton1Click);
    connect(m_tntButton2, &QPushButton::clicked, this, &TShutdownConfirmWindow::TntButton2Click);
    connect(m_tntButton4, &QPushButton::clicked, this, &TShutdownConfirmWindow::TntButton4Click);
    connect(m_tntPopupMenu1, &QMenu::aboutToShow, this, &TShutdownConfirmWindow::TntPopupMenu1Popup);
    connect(m_tntPopupMenu1, &QMenu::aboutToHide, this, &TShutdownConfirmWindow::TntPopupMenu1ClosePopup);

    // A tool window without caption buttons that stays above every other window.
    FinishCreate(TFormBorderStyle::ToolWindow, TBorderIcons{.systemMenu = false}, DesignClientSize,
                 Qt::WindowStaysOnTopHint);
    // Fills the "Run in" menu; nothing else in construction depends on it.
    TntFormCreate();
}

TShutdownConfirmWindow::~TShutdownConfirmWindow() = default;

void TShutdownConfirmWindow::TntFormCreate()
{
    // Menu texts come from the translation's message table when there is one, and from the
    // built-in default otherwise.
    const QStringList messages = Translation() ? Translation()->ConstantList() : DefaultConstantList();
    // Starting at 1 leaves out the zero delay. Each item keeps its index as data, which
    // SpTBXItem1Click reads back. The 12 presets give 11 items, from "1 min" to "2 hrs 30 min".
    for (std::size_t tag = 1; tag < DelayPresets.size(); ++tag) {
        QAction *item = m_tntPopupMenu1->addAction(FormatDelayTime(DelayPresets[tag] * SecondsPerMinute, messages));
        item->setData(static_cast<int>(tag));
        connect(item, &QAction::triggered, this, [this, item] { SpTBXItem1Click(item); });
    }
}

void TShutdownConfirmWindow::StartCountdown(const QString &actionName, const QString &overriding)
{
    // The count restarts at 20, and m_answered is cleared so that closing the menu resumes the
    // count again.
    m_counter = ConfirmCountdownStart;
    m_answered = false;
    m_tntLabel4->setText(actionName);
    m_overridingLabel->setText(overriding.isEmpty() ? QString() : u"This cuts off: "_s + overriding);
    m_overridingLabel->setVisible(!overriding.isEmpty());
    // A screen reader names the window by what it is about to do, and reads the countdown with its unit.
    setAccessibleName(windowTitle() + u": "_s + actionName +
                      (overriding.isEmpty() ? QString() : u". "_s + m_overridingLabel->text()));
    ShowCounter();
    // The count is shown before the timer starts, so 20 appears at once and 19 appears one tick
    // later.
    m_timer1->start();
}

void TShutdownConfirmWindow::ShowCounter()
{
    const QStringList messages = Translation() ? Translation()->ConstantList() : DefaultConstantList();
    // The accessible name joins the action's name, the count and the unit; for example, "Shutdown:
    // 7 sec".
    m_tntLabel1->setText(QString::number(m_counter));
    m_tntLabel1->setAccessibleName(m_tntLabel4->text() + u": "_s + QString::number(m_counter) + u' ' +
                                   MessageText(messages, MessageRow::Sec));
}

void TShutdownConfirmWindow::FormShow()
{
    // Centres the window on the free area of its screen; without a screen, the position is left as
    // it is.
    if (const QScreen *desktop = screen()) {
        const QRect area = desktop->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    SetComponentFocus(m_tntButton1);
    raise();
    activateWindow();
    // Some compositors ignore the stay-on-top hint; asking for attention still gets the user's eye.
    QTimer::singleShot(0, this, [this] { QApplication::alert(this); });
}

// With a start of 20 and a one-second tick, the window closes with ConfirmPerform after the 20th
// tick. The check uses <= so a count already at or below zero also ends it.
void TShutdownConfirmWindow::Timer1Timer()
{
    --m_counter;
    ShowCounter();
    if (m_counter <= 0) {
        CommonLogRunEvent(u"ShutdownConfirmWindow.Timer1Timer"_s, u"timer expired"_s);
        done(SchedulerQuestions::ConfirmPerform);
    }
}

void TShutdownConfirmWindow::TntButton1Click()
{
    CommonLogRunEvent(u"ShutdownConfirmWindow.TntButton1Click"_s, u"Cancel"_s);
    done(SchedulerQuestions::ConfirmCancel);
}

void TShutdownConfirmWindow::TntButton2Click()
{
    CommonLogRunEvent(u"ShutdownConfirmWindow.TntButton2Click"_s, u"Run now!"_s);
    done(SchedulerQuestions::ConfirmPerform);
}

// A null item, or a tag outside 1 to 11, gives no answer and leaves the window open. Tag 4 is 15
// minutes, so the window closes with 900.
void TShutdownConfirmWindow::SpTBXItem1Click(QAction *item)
{
    const int tag = item ? item->data().toInt() : 0;
    if (tag < 1 || tag >= static_cast<int>(DelayPresets.size()))
        return;
    const std::int32_t seconds = DelayPresets[static_cast<std::size_t>(tag)] * SecondsPerMinute;
    CommonLogRunEvent(u"ShutdownConfirmWindow.SpTBXItem1Click"_s, u"Run in click="_s + QString::number(seconds));
    done(seconds);
}

void TShutdownConfirmWindow::TntButton4Click()
{
    // The menu opens under the button's lower-left corner; its aboutToShow stops the count first.
    m_tntPopupMenu1->popup(m_tntButton4->mapToGlobal(QPoint(0, m_tntButton4->height())));
}

void TShutdownConfirmWindow::TntPopupMenu1Popup()
{
    m_timer1->stop();
}

// m_answered is true once done or Withdraw has run, so a menu hidden while the window closes does
// not restart the timer.
void TShutdownConfirmWindow::TntPopupMenu1ClosePopup()
{
    if (!m_answered)
        m_timer1->start();
}

// Goes through done, so Answered fires just as it does for a click.
void TShutdownConfirmWindow::Answer(std::int32_t answer)
{
    CommonLogRunEvent(u"ShutdownConfirmWindow.Answer"_s, QString::number(answer));
    done(answer);
}

// m_answered is set, and the base class's done is called directly, skipping this class's done. As
// a result, a withdrawn window never emits Answered.
void TShutdownConfirmWindow::Withdraw()
{
    m_timer1->stop();
    m_answered = true;
    TBrixTntForm::done(QDialog::Rejected);
}

void TShutdownConfirmWindow::done(int result)
{
    m_timer1->stop();
    // std::exchange returns the old flag, so first is true only on the first call. Later calls
    // still close the window but emit nothing.
    const bool first = !std::exchange(m_answered, true);
    TBrixTntForm::done(result);
    if (first)
        Q_EMIT Answered(result);
}

// Routes closing by other means through the Cancel handler, so it is logged and answered with 3.
void TShutdownConfirmWindow::reject()
{
    TntButton1Click();
}

TShutdownConfirmWindow *ShowShutdownConfirmWindow(const TFormContext &context, const QString &actionName,
                                                  std::chrono::milliseconds tick, const QString &overriding)
{
    CommonLogRunEvent(u"ShowShutdownConfirmWindow"_s, u"begin"_s);
    // The guarded pointer is null once the earlier window has been deleted, so only a live window
    // is withdrawn.
    if (CurrentConfirmWindow) {
        // The earlier question is no longer asked: its window goes without an answer.
        CurrentConfirmWindow->Withdraw();
        CurrentConfirmWindow->deleteLater();
    }
    // Created without a parent; the Answered connection below, or the next call, is what deletes
    // it.
    auto *window = new TShutdownConfirmWindow(context, tick);
    CurrentConfirmWindow = window;
    // Each question gets a fresh window; none stays hidden for the rest of the run.
    QObject::connect(window, &TShutdownConfirmWindow::Answered, window, &QObject::deleteLater);
    window->StartCountdown(actionName, overriding);
    window->show();
    return window;
}

} // namespace corvane
