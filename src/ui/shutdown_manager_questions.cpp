// What the main window does with the scheduler's questions and reports: the confirmation window, the question about
// a blocked action, and what follows a performed, cancelled or failed action.

#include "ui/shutdown_manager.h"

#include "diagnostics/user_notice.h"
#include "engine/scheduler.h"
#include "ui/confirm_window.h"
#include "ui/data_module.h"
#include "ui/main_window_parts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

using namespace main_window;

std::int32_t Tshutdown_manager::ShowShutdownConfirmWindow(std::int32_t actionKind, const QString &overriding)
{
    // The question names the action as its button does, in the window's language.
    BuildPages();
    const QString name = ActionCaption(actionKind);
    if (m_context.confirm)
        return m_context.confirm(name);
    return corvane::ShowShutdownConfirmWindow(m_context.data.FormContext(), name, ConfirmTickInterval, overriding);
}

bool Tshutdown_manager::AnswerOpenQuestion(std::int32_t answer)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *question = qobject_cast<TShutdownConfirmWindow *>(window);
        if (question && question->isVisible()) {
            question->Answer(answer);
            return true;
        }
    }
    return false;
}

void Tshutdown_manager::ActionPerformed()
{
    // The list is over: its rows go, the page leaves the running state, and the program ends unless it stays in
    // the tray for the next start.
    ClearTaskList();
    if (ShutdownStarted())
        StartStopCommand();
    if (!AutoStart()) {
        CloseMainWindow();
    } else {
        HideMainWindow();
        ShowTrayIcon();
        ClearTaskList();
    }
}

void Tshutdown_manager::ActionCancelled()
{
    // The rows stay; the window comes back so the user sees them.
    if (ShutdownStarted())
        StartStopCommand();
    TrayLeftClick();
}

namespace {

// The system's refusal in plain words, its own words after them for whoever needs the details.
QString PlainReason(const QString &reason)
{
    struct Known
    {
        const char16_t *error;
        const char16_t *words;
    };
    static constexpr Known known[] = {
        {u"org.freedesktop.DBus.Error.AccessDenied", u"it was not allowed"},
        {u"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", u"it needs an authorisation"},
        {u"org.freedesktop.DBus.Error.NoReply", u"the system did not answer"},
        {u"org.freedesktop.DBus.Error.Timeout", u"the system did not answer"},
        {u"org.freedesktop.DBus.Error.ServiceUnknown", u"the system's power service is not running"},
        {u"org.freedesktop.DBus.Error.NameHasNoOwner", u"the system's power service is not running"},
    };
    for (const Known &entry : known) {
        if (reason.startsWith(QStringView(entry.error)))
            return QString::fromUtf16(entry.words) + u" ("_s + reason + u')';
    }
    return reason;
}

} // namespace

void Tshutdown_manager::ActionFailed(std::int32_t actionKind, const QString &reason)
{
    // Nothing happened: the rows stay, the window comes back, and the user hears why.
    if (ShutdownStarted())
        StartStopCommand();
    TrayLeftClick();
    const QString subject = ActionCaption(actionKind);
    NoticeEvent(
        subject.toStdU16String(),
        QString(u"It did not happen: "_s + PlainReason(reason) + u". The task list is kept."_s).toStdU16String());
}

void Tshutdown_manager::ActionBlocked(std::int32_t actionKind, const QString &blockedBy)
{
    // The action waits for the other program; the user may force it or give it up. Closing the question leaves it
    // waiting. The question names the action as its button does.
    CloseBlockedQuestion();
    BuildPages();
    auto *question = new QMessageBox(QMessageBox::Warning, ActionCaption(actionKind),
                                     ActionCaption(actionKind) + u" waits. Blocked by "_s + blockedBy +
                                         u".\nIt is tried again every few seconds until the block is gone."_s,
                                     QMessageBox::NoButton, this);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setObjectName(u"BlockedQuestion"_s);
    QPushButton *now = question->addButton(u"Do it now"_s, QMessageBox::AcceptRole);
    QPushButton *cancel = question->addButton(u"Cancel"_s, QMessageBox::DestructiveRole);
    QPushButton *wait = question->addButton(u"Keep waiting"_s, QMessageBox::RejectRole);
    now->setObjectName(u"btnDoItNow"_s);
    cancel->setObjectName(u"btnCancelBlocked"_s);
    question->setDefaultButton(wait);
    question->setEscapeButton(wait);
    connect(question, &QMessageBox::buttonClicked, this, [this, now, cancel](QAbstractButton *button) {
        if (button == now)
            ShutdownScheduler().PerformBlockedNow();
        else if (button == cancel)
            ShutdownScheduler().CancelBlocked();
    });
    m_blockedQuestion = question;
    question->show();
}

void Tshutdown_manager::CloseBlockedQuestion()
{
    if (m_blockedQuestion)
        m_blockedQuestion->close();
}

} // namespace corvane
