#pragma once

#include "ui/base_form.h"
#include "ui/confirm_window.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace corvane {

class Scheduler;

/// The questions the main window asks for the scheduler: the confirmation window before an action, shown without a
/// loop of its own, and the question about an action another program holds back. Every answer goes to the
/// scheduler as a call; the scheduler tells when a question is over (answered elsewhere, or no longer asked).
class TConfirmationFlow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TConfirmationFlow)

public:
    /// The form context the confirmation window is made with (the language and skin of the moment).
    using FormContextSource = std::function<TFormContext()>;
    /// Answers the question about the named action at once (1 perform, 3 cancel, else seconds to postpone by);
    /// empty shows the confirmation window.
    using Confirm = std::function<std::int32_t(const QString &actionName)>;

    /// owner is the window the question about a held-back action belongs to; tick is the countdown's interval.
    TConfirmationFlow(Scheduler &scheduler, QWidget *owner, FormContextSource formContext, Confirm confirm = {},
                      std::chrono::milliseconds tick = ConfirmTickInterval);
    ~TConfirmationFlow() override;

    /// Opens the confirmation window about the named action and returns; its answer goes to the scheduler.
    void ShowShutdownConfirmWindow(const QString &actionName, const QString &overriding);
    /// The scheduler no longer asks: the window goes without an answer.
    void CloseShutdownConfirmWindow();
    /// Gives the open confirmation window this answer as if the user had; false when none is open.
    bool AnswerOpenQuestion(std::int32_t answer);
    /// The confirmation window asking now, or null.
    TShutdownConfirmWindow *Window() const { return m_window; }

    /// Asks what to do about the named action another program holds back: do it now, cancel it, or keep waiting
    /// (also closing the question). A question still open from before goes first.
    void ShowBlockedQuestion(const QString &actionName, const QString &blockedBy);
    /// Closes the question about a held-back action, once the block is over one way or another.
    void CloseBlockedQuestion();
    /// The question about a held-back action, or null.
    QMessageBox *BlockedQuestion() const { return m_blockedQuestion; }

private:
    void Answered(const TShutdownConfirmWindow *window, std::int32_t answer);

    Scheduler &m_scheduler;
    QWidget *m_owner;
    FormContextSource m_formContext;
    Confirm m_confirm;
    std::chrono::milliseconds m_tick;
    QPointer<TShutdownConfirmWindow> m_window;
    QPointer<QMessageBox> m_blockedQuestion;
};

} // namespace corvane
