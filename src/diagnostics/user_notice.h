#pragma once

#include <functional>
#include <string>
#include <vector>

// Problems the user has to hear of, once: a file that could not be read and was set aside, a save that did not
// happen, a power request that was refused, a crash of the previous run. Any layer reports one with
// NoticeProblem; it needs no Qt and may be called from any thread. The user interface installs the one listener
// that shows them (a desktop notification where a notification server answers, else the tray icon's message,
// else a message box). Notices reported before the listener exists are held and delivered when it is set.
//
//     NoticeProblem(u"settings.ini", u"could not be saved: No space left on device");
//
// The subject (usually the file, or the refused operation) identifies the problem: a second report with the
// same subject in one session is not shown again, so a failure that repeats at every save is told once.
namespace corvane {

/// One problem as the user is told it.
struct UserNotice
{
    std::u16string subject; ///< what it is about: a file's path, an operation
    std::u16string reason;  ///< in plain words, what happened and what was done about it
};

/// Shows notices; called on the thread that reported the problem.
using UserNoticeListener = std::function<void(const UserNotice &)>;

/// Records a problem and hands it to the listener; false (nothing told) when its subject was told already.
bool NoticeProblem(std::u16string subject, std::u16string reason);

/// Records an event the user has to hear of every time it happens (an action the system did not perform) and hands
/// it to the listener, whatever was told before.
void NoticeEvent(std::u16string subject, std::u16string reason);

/// Installs the listener, or removes it when empty; notices reported before are handed to it at once, in order.
void SetUserNoticeListener(UserNoticeListener listener);

/// Every notice told in this session, in order.
std::vector<UserNotice> UserNoticesTold();

/// Forgets what was told, as at the start of a session.
void ResetUserNotices();

} // namespace corvane
