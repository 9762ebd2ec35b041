/*
 * Connects the scheduler's questions to the windows that ask them: the countdown confirmation and
 * the blocked-action message box. ShowShutdownConfirmWindow either answers at once through the
 * Confirm callback, or opens a countdown window and passes its answer to AnswerQuestion. m_window
 * marks the one window whose answer counts, so a late answer from a replaced or closed window is
 * dropped. AnswerOpenQuestion lets an answer from elsewhere close the window being shown, and the
 * destructor withdraws and deletes any window still open.
 */
#include "ui/confirmation_flow.h"

#include "engine/scheduler.h"

#include <QPushButton>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

TConfirmationFlow::TConfirmationFlow(Scheduler &scheduler, QWidget *owner, FormContextSource formContext,
                                     Confirm confirm, std::chrono::milliseconds tick)
    : m_scheduler(scheduler), m_owner(owner), m_formContext(std::move(formContext)), m_confirm(std::move(confirm)),
      m_tick(tick)
{}

TConfirmationFlow::~TConfirmationFlow()
{
    // The confirmation window belongs to no window: it must not outlive the one that asked.
    if (m_window) {
        // Disconnected first, so nothing the window emits while it goes away reaches this object
        // during destruction.
        disconnect(m_window, nullptr, this, nullptr);
        m_window->Withdraw();
        delete m_window.data();
    }
}

void TConfirmationFlow::ShowShutdownConfirmWindow(const QString &actionName, const QString &overriding)
{
    CloseShutdownConfirmWindow();
    // With a Confirm callback, no window is shown: the callback's result is the answer, given
    // before this returns.
    if (m_confirm) {
        m_scheduler.AnswerQuestion(m_confirm(actionName));
        return;
    }
    TShutdownConfirmWindow *window = corvane::ShowShutdownConfirmWindow(
        m_formContext ? m_formContext() : TFormContext{}, actionName, m_tick, overriding);
    m_window = window;
    // The window is captured so that Answered can tell which window spoke.
    connect(window, &TShutdownConfirmWindow::Answered, this,
            [this, window](std::int32_t answer) { Answered(window, answer); });
}

void TConfirmationFlow::Answered(const TShutdownConfirmWindow *window, std::int32_t answer)
{
    // A window withdrawn or replaced answers nothing.
    if (window != m_window)
        return;
    m_window = nullptr;
    m_scheduler.AnswerQuestion(answer);
}

void TConfirmationFlow::CloseShutdownConfirmWindow()
{
    // m_window is cleared before the window is withdrawn, so any answer it still delivers fails
    // the check in Answered.
    TShutdownConfirmWindow *window = std::exchange(m_window, nullptr);
    if (!window)
        return;
    window->Withdraw();
    window->deleteLater();
}

bool TConfirmationFlow::AnswerOpenQuestion(std::int32_t answer)
{
    // Only a window that is shown takes the answer; false tells the caller that no question was
    // open.
    if (!m_window || !m_window->isVisible())
        return false;
    m_window->Answer(answer);
    return true;
}

void TConfirmationFlow::ShowBlockedQuestion(const QString &actionName, const QString &blockedBy)
{
    // The action waits for the other program; the user may force it or give it up. Closing the question leaves it
    // waiting. The question names the action as its button does.
    CloseBlockedQuestion();
    auto *question = new QMessageBox(QMessageBox::Warning, actionName,
                                     actionName + u" waits. Blocked by "_s + blockedBy +
                                         u".\nIt is tried again every few seconds until the block is gone."_s,
                                     QMessageBox::NoButton, m_owner);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setObjectName(u"BlockedQuestion"_s);
    QPushButton *now = question->addButton(u"Do it now"_s, QMessageBox::AcceptRole);
    QPushButton *cancel = question->addButton(u"Cancel"_s, QMessageBox::DestructiveRole);
    QPushButton *wait = question->addButton(u"Keep waiting"_s, QMessageBox::RejectRole);
    now->setObjectName(u"btnDoItNow"_s);
    cancel->setObjectName(u"btnCancelBlocked"_s);
    // Enter and Escape both pick "Keep waiting", which the click handler passes over, so only the
    // other two buttons reach the scheduler.
    question->setDefaultButton(wait);
    question->setEscapeButton(wait);
    connect(question, &QMessageBox::buttonClicked, this, [this, now, cancel](QAbstractButton *button) {
        if (button == now)
            m_scheduler.PerformBlockedNow();
        else if (button == cancel)
            m_scheduler.CancelBlocked();
    });
    m_blockedQuestion = question;
    question->show();
}

void TConfirmationFlow::CloseBlockedQuestion()
{
    // Closing deletes the box through WA_DeleteOnClose; a box already gone is skipped.
    if (m_blockedQuestion)
        m_blockedQuestion->close();
}

} // namespace corvane
