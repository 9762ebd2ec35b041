// The quick-action page of the main window: the six action buttons and the floating panel over them.

#include "ui/shutdown_manager.h"

#include "engine/scheduler.h"
#include "ui/main_window_parts.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QTimer>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

using namespace main_window;

namespace {

// The quick-action page: two columns of three action buttons, the options row below them.
constexpr int Margin = 7;
constexpr QSize ActionButtonSize{230, 69};
constexpr int ActionRowGap = 8;
constexpr int FirstActionRowTop = 8;
constexpr QSize OptionsButtonSize{230, 30};
// A tick of the floating panel's watch.
constexpr int FloatPanelWatchInterval = 300;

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

} // namespace

void Tshutdown_manager::CreateQuickPage(QWidget *page)
{
    for (int kind = 0; kind < ActionCount; ++kind) {
        const ActionButtonDesign &design = ActionButtons[static_cast<std::size_t>(kind)];
        QPushButton *button = NewButton(page, QString::fromUtf16(design.name), QString::fromUtf16(design.caption));
        button->setProperty(TagProperty, kind + 1);
        button->installEventFilter(this);
        m_actionButtons[static_cast<std::size_t>(kind)] = button;
    }
    m_btnConfigurations = NewButton(page, u"btnConfigurations"_s, u"Configurations"_s);
    m_btnConfigurations->hide();
    m_btnOptions = NewButton(page, u"btnOptions"_s, u"&Options"_s);

    m_floatGroupBox = new QFrame(page);
    m_floatGroupBox->setObjectName(u"FloatGroupBox"_s);
    m_floatGroupBox->setFrameShape(QFrame::NoFrame);
    m_floatGroupBox->setAutoFillBackground(true);
    m_floatGroupBox->setFocusPolicy(Qt::ClickFocus);
    m_floatGroupBox->installEventFilter(this);
    m_spTBXButton18 = NewButton(m_floatGroupBox, u"SpTBXButton18"_s, u"Right now"_s);
    m_spTBXButton18->installEventFilter(this);
    m_paramsButton = NewButton(m_floatGroupBox, u"ParamsButton"_s, u"With parameters..."_s);
    m_paramsButton->installEventFilter(this);
    PlaceQuickPage();
    m_floatGroupBox->setProperty(TagProperty, TurnOff + 1);
    m_floatGroupBox->setAccessibleName(m_actionButtons.front()->text());
    m_floatGroupBox->hide();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(u"Timer1"_s);
    m_timer1->setInterval(FloatPanelWatchInterval);
    m_timer1->start();
}

void Tshutdown_manager::PlaceQuickPage()
{
    // Two columns share the client width as the design's two 230-pixel columns share its 481 pixels.
    const QSize buttonSize((m_clientWidth - 3 * Margin) / 2, ActionButtonSize.height());
    for (int kind = 0; kind < ActionCount; ++kind) {
        const ActionButtonDesign &design = ActionButtons[static_cast<std::size_t>(kind)];
        m_actionButtons[static_cast<std::size_t>(kind)]->setGeometry(
            QRect(QPoint(Margin + design.column * (buttonSize.width() + Margin),
                         FirstActionRowTop + design.row * (buttonSize.height() + ActionRowGap)),
                  buttonSize));
    }
    const int optionsTop = FirstActionRowTop + 3 * (ActionButtonSize.height() + ActionRowGap);
    const QSize optionsSize(buttonSize.width(), OptionsButtonSize.height());
    m_btnConfigurations->setGeometry(QRect(QPoint(Margin, optionsTop), optionsSize));
    m_btnOptions->setGeometry(QRect(QPoint(2 * Margin + buttonSize.width(), optionsTop), optionsSize));
    // The panel covers the button it was raised over.
    m_floatGroupBox->resize(buttonSize);
    if (const QPushButton *button = ActionButton(m_floatGroupBox->property(TagProperty).toInt() - 1))
        m_floatGroupBox->move(button->pos());
    const QSize half(buttonSize.width() / 2, buttonSize.height());
    m_spTBXButton18->setGeometry(QRect(QPoint(0, 0), half));
    m_paramsButton->setGeometry(
        QRect(QPoint(half.width(), 0), QSize(buttonSize.width() - half.width(), half.height())));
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
    ShutdownScheduler().ExecuteAction(action, true);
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

} // namespace corvane
