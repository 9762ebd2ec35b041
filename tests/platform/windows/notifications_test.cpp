// Notices as balloons of the notification area: what the shell is asked, and the shell's events driven through
// the icon's window as the shell sends them.
#include "platform/windows/notifications_windows.h"

#include "platform/windows/message_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::platform {
namespace {

// Builds a notice with the given texts and actions, leaving urgent and replaces at their defaults.
DesktopNotice Notice(std::u16string summary, std::u16string body,
                     std::vector<std::pair<std::u16string, std::u16string>> actions = {})
{
    DesktopNotice notice;
    notice.summary = std::move(summary);
    notice.body = std::move(body);
    notice.actions = std::move(actions);
    return notice;
}

DesktopNotice Urgent(DesktopNotice notice, bool urgent)
{
    notice.urgent = urgent;
    return notice;
}

struct ShellCall
{
    DWORD message;
    // A copy of the data taken at call time, so later calls cannot change what was recorded.
    NOTIFYICONDATAW data;
};

// Records every call; refuses NIM_ADD with the error the test sets.
class RecordingShell final : public windows::NotifyIconCalls
{
public:
    // The refusal is held by reference, so a test can set it after the notifications exist.
    RecordingShell(std::vector<ShellCall> &calls, const std::uint32_t &refusal) : m_calls(calls), m_refusal(refusal) {}

    std::uint32_t NotifyIcon(DWORD message, const NOTIFYICONDATAW &data) override
    {
        m_calls.push_back({message, data});
        // Only NIM_ADD can be refused; every other message answers 0.
        return message == NIM_ADD ? m_refusal : 0;
    }

private:
    std::vector<ShellCall> &m_calls;
    const std::uint32_t &m_refusal;
};

class BalloonTest : public ::testing::Test
{
protected:
    // m_calls and m_refusal are declared before m_notices, so they exist before it is built and
    // after it is destroyed, when it deletes its icons.
    BalloonTest()
        : m_notices(windows::CreateDesktopNotifications(u"Corvane Shutdown",
                                                        std::make_unique<RecordingShell>(m_calls, m_refusal)))
    {
        m_notices->SetActionHandler([this](const std::u16string &key) { m_chosen.push_back(key); });
    }

    // Shows the notice; what its done was told.
    std::optional<std::u16string> Show(const DesktopNotice &notice)
    {
        std::optional<std::u16string> told;
        int calls = 0;
        // done must be called exactly once; an empty string means the notice was shown.
        m_notices->Show(notice, [&told, &calls](const std::u16string &error) {
            told = error;
            ++calls;
        });
        EXPECT_EQ(calls, 1);
        return told;
    }

    // The icon the last NIM_ADD made.
    const NOTIFYICONDATAW &LastAdded() const
    {
        // Searches from the newest call backwards, so the most recent NIM_ADD wins.
        for (auto call = m_calls.rbegin(); call != m_calls.rend(); ++call) {
            if (call->message == NIM_ADD)
                return call->data;
        }
        throw std::logic_error("no icon added");
    }

    // The shell tells the icon's window of a balloon event, as it does for icons of the classic version.
    static void ShellEvent(const NOTIFYICONDATAW &icon, UINT event)
    {
        ::SendMessageW(icon.hWnd, icon.uCallbackMessage, icon.uID, event);
    }

    // The ids of every NIM_DELETE, in the order the calls were made.
    std::vector<UINT> Deleted() const
    {
        std::vector<UINT> ids;
        for (const ShellCall &call : m_calls) {
            if (call.message == NIM_DELETE)
                ids.push_back(call.data.uID);
        }
        return ids;
    }

    std::vector<ShellCall> m_calls;
    std::uint32_t m_refusal = 0;
    std::vector<std::u16string> m_chosen;
    std::unique_ptr<DesktopNotifications> m_notices;
};

TEST_F(BalloonTest, ANoticeIsABalloonWithItsTextsAndUrgency)
{
    struct Case
    {
        bool urgent;
        DWORD flags;
    };
    // An urgent notice gets the warning icon, any other the information icon.
    for (const Case c : {Case{false, NIIF_INFO}, Case{true, NIIF_WARNING}}) {
        EXPECT_EQ(Show(Urgent(Notice(u"Power off in 5 minutes", u"Save <your> work & \"files\""), c.urgent)), u"");
        const NOTIFYICONDATAW &icon = LastAdded();
        EXPECT_EQ(icon.cbSize, sizeof(NOTIFYICONDATAW));
        EXPECT_NE(icon.hWnd, nullptr);
        EXPECT_NE(icon.hIcon, nullptr);
        // Only these four flags are checked; others may be set as well.
        EXPECT_EQ(icon.uFlags & (NIF_INFO | NIF_MESSAGE | NIF_ICON | NIF_TIP),
                  UINT{NIF_INFO | NIF_MESSAGE | NIF_ICON | NIF_TIP});
        EXPECT_EQ(std::wstring(icon.szInfoTitle), L"Power off in 5 minutes");
        EXPECT_EQ(std::wstring(icon.szInfo), L"Save <your> work & \"files\"") << "a balloon reads no markup";
        EXPECT_EQ(std::wstring(icon.szTip), L"Corvane Shutdown");
        EXPECT_EQ(icon.dwInfoFlags, c.flags);
        EXPECT_TRUE(m_notices->Showing());
    }
}

// szInfoTitle holds 64 wide characters and szInfo 256, each with its terminator, so at most 63 and
// 255 characters fit.
TEST_F(BalloonTest, LongTextsAreCutToTheShellsFieldsWithoutSplittingACharacter)
{
    // The body's cut falls inside a surrogate pair: the high half goes with its low half.
    std::u16string body(254, u'x');
    body += u"\U0001F600tail";
    // The title of 100 characters is cut to 63; in the body, character 255 would be the emoji's
    // high surrogate, so the cut drops the whole pair and leaves the 254 x.
    Show(Notice(std::u16string(100, u's'), body));
    const NOTIFYICONDATAW &icon = LastAdded();
    EXPECT_EQ(std::wstring(icon.szInfoTitle), std::wstring(63, L's'));
    EXPECT_EQ(std::wstring(icon.szInfo), std::wstring(254, L'x'));
}

TEST_F(BalloonTest, ANoticeReplacesTheCurrentOneOrStaysBesideIt)
{
    Show(Notice(u"first", u""));
    // Each notice gets an icon id of its own.
    const UINT first = LastAdded().uID;
    Show(Notice(u"second", u""));
    const UINT second = LastAdded().uID;
    EXPECT_NE(second, first);
    EXPECT_EQ(Deleted(), std::vector<UINT>{first}) << "replaced: its icon and balloon went";

    DesktopNotice beside = Notice(u"third", u"");
    beside.replaces = false;
    Show(beside);
    const UINT third = LastAdded().uID;
    EXPECT_EQ(Deleted(), std::vector<UINT>{first}) << "the second stays beside the third";
    EXPECT_TRUE(m_notices->Showing());

    // The one left beside goes with its balloon; it does not touch the current one.
    NOTIFYICONDATAW secondIcon = LastAdded();
    // Same window and callback message as the third icon, but the second one's id, so the event is
    // aimed at the second.
    secondIcon.uID = second;
    ShellEvent(secondIcon, NIN_BALLOONTIMEOUT);
    EXPECT_EQ(Deleted(), (std::vector<UINT>{first, second}));
    EXPECT_TRUE(m_notices->Showing());

    // Withdraw deletes the current icon, and a second Withdraw finds nothing to delete.
    m_notices->Withdraw();
    EXPECT_EQ(Deleted(), (std::vector<UINT>{first, second, third}));
    EXPECT_FALSE(m_notices->Showing());
    m_notices->Withdraw();
    EXPECT_EQ(Deleted().size(), 3u) << "nothing to withdraw twice";
}

TEST_F(BalloonTest, TheBalloonsEndClosesTheNoticeAndAClickChoosesTheFirstAction)
{
    struct Case
    {
        UINT event;
        std::vector<std::pair<std::u16string, std::u16string>> actions;
        std::vector<std::u16string> chosen;
    };
    // A click chooses the first action's key, or nothing when there are no actions; a time-out or
    // hide chooses nothing; in every case the icon is deleted.
    const std::vector<Case> cases = {
        {NIN_BALLOONUSERCLICK, {{u"postpone", u"Postpone"}, {u"cancel", u"Cancel"}}, {u"postpone"}},
        {NIN_BALLOONUSERCLICK, {}, {}},
        {NIN_BALLOONTIMEOUT, {{u"postpone", u"Postpone"}}, {}},
        {NIN_BALLOONHIDE, {{u"postpone", u"Postpone"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        m_chosen.clear();
        Show(Notice(u"Power off", u"soon", c.actions));
        const NOTIFYICONDATAW icon = LastAdded();
        ShellEvent(icon, c.event);
        EXPECT_EQ(m_chosen, c.chosen);
        EXPECT_FALSE(m_notices->Showing());
        EXPECT_EQ(Deleted().back(), icon.uID) << "the icon goes with its balloon";
        // A late event of the balloon that went reports nothing more.
        ShellEvent(icon, NIN_BALLOONUSERCLICK);
        EXPECT_EQ(m_chosen, c.chosen);
    }
}

TEST_F(BalloonTest, AClickOnANoticeThatIsNoLongerCurrentChoosesNothing)
{
    DesktopNotice older = Notice(u"older", u"", {{u"old", u"Old"}});
    Show(older);
    const NOTIFYICONDATAW olderIcon = LastAdded();
    DesktopNotice newer = Notice(u"newer", u"", {{u"new", u"New"}});
    newer.replaces = false;
    Show(newer);
    // A click on the older icon, still shown beside the newer one, chooses nothing because that
    // notice is no longer current.
    ShellEvent(olderIcon, NIN_BALLOONUSERCLICK);
    EXPECT_TRUE(m_chosen.empty());
    EXPECT_TRUE(m_notices->Showing());
    ShellEvent(LastAdded(), NIN_BALLOONUSERCLICK);
    EXPECT_EQ(m_chosen, std::vector<std::u16string>{u"new"});
}

TEST_F(BalloonTest, TheShellsRefusalIsToldInWords)
{
    // E_FAIL makes the recording shell refuse the next NIM_ADD.
    m_refusal = static_cast<std::uint32_t>(E_FAIL);
    const std::optional<std::u16string> told = Show(Notice(u"Power off", u"soon"));
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->rfind(u"Shell_NotifyIconW(NIM_ADD): ", 0), 0u);
    // Words must follow the prefix, not just the call's name.
    EXPECT_GT(told->size(), std::u16string(u"Shell_NotifyIconW(NIM_ADD): ").size());
    EXPECT_FALSE(m_notices->Showing());
}

TEST_F(BalloonTest, TheIconsGoWithThePlace)
{
    Show(Notice(u"first", u""));
    DesktopNotice beside = Notice(u"second", u"");
    beside.replaces = false;
    Show(beside);
    const UINT second = LastAdded().uID;
    m_notices.reset();
    // Destroying the notifications deletes both remaining icons, the newer one first.
    ASSERT_EQ(Deleted().size(), 2u);
    EXPECT_EQ(Deleted().front(), second);
}

TEST(BalloonShell, TheShellsAnswerDecidesWhetherTheNoticeShows)
{
    // Under a desktop without a notification area the shell refuses; with one it takes the notice.
    const auto notices = CreateDesktopNotifications(u"Corvane Shutdown", u"corvane-shutdown");
    std::vector<std::u16string> told;
    notices->Show(Notice(u"Corvane Shutdown", u"A test notice"),
                  [&told](const std::u16string &error) { told.push_back(error); });
    ASSERT_EQ(told.size(), 1u);
    // The notice counts as showing exactly when done was told an empty error.
    EXPECT_EQ(notices->Showing(), told[0].empty());
    notices->Withdraw();
    EXPECT_FALSE(notices->Showing());
}

} // namespace
} // namespace corvane::platform
