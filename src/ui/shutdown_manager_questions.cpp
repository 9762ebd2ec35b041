// What the main window does with the scheduler's questions and reports: the confirmation window, the question about
// a blocked action, and what follows a performed, cancelled or failed action.

#include "ui/shutdown_manager.h"

#include "diagnostics/user_notice.h"
#include "engine/scheduler.h"
#include "ui/confirmation_flow.h"
#include "ui/shared_resources.h"
#include "ui/main_window_parts.h"

using namespace Qt::Literals::StringLiterals;

namespace corvane {

using namespace main_window;

void Tshutdown_manager::ShowShutdownConfirmWindow(std::int32_t actionKind, const QString &overriding)
{
    // The question names the action as its button does, in the window's language.
    BuildPages();
    m_confirmation->ShowShutdownConfirmWindow(ActionCaption(actionKind), overriding);
}

void Tshutdown_manager::CloseShutdownConfirmWindow()
{
    m_confirmation->CloseShutdownConfirmWindow();
}

bool Tshutdown_manager::AnswerOpenQuestion(std::int32_t answer)
{
    return m_confirmation->AnswerOpenQuestion(answer);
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
    BuildPages();
    m_confirmation->ShowBlockedQuestion(ActionCaption(actionKind), blockedBy);
}

void Tshutdown_manager::CloseBlockedQuestion()
{
    m_confirmation->CloseBlockedQuestion();
}

} // namespace corvane
