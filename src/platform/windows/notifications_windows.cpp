#include "platform/windows/notifications_windows.h"

#include "platform/windows/message_window.h"
#include "platform/windows/pe_image.h"
#include "platform/windows/win32_text.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace corvane::platform {

namespace windows {

namespace {

// The message the shell sends the window for its icons' events: wParam the icon's number, lParam the event.
constexpr UINT kIconCallback = WM_APP + 1;

// Copies text into a fixed field of the shell's structure, cut to fit without splitting a surrogate pair.
template <std::size_t Capacity> void CopyField(wchar_t (&field)[Capacity], std::u16string_view text)
{
    std::size_t length = std::min(text.size(), Capacity - 1);
    if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        --length;
    std::copy_n(text.begin(), length, field);
    field[length] = L'\0';
}

std::u16string Refusal(const wchar_t *operation, std::uint32_t error)
{
    return u"Shell_NotifyIconW(" + Utf16(operation) + u"): " + SystemMessage(error);
}

class ShellNotifyIconCalls final : public NotifyIconCalls
{
public:
    std::uint32_t NotifyIcon(DWORD message, const NOTIFYICONDATAW &data) override
    {
        ::SetLastError(ERROR_SUCCESS);
        if (::Shell_NotifyIconW(message, const_cast<NOTIFYICONDATAW *>(&data)))
            return 0;
        // The shell may refuse without leaving an error number.
        const DWORD error = ::GetLastError();
        return error != ERROR_SUCCESS ? error : static_cast<std::uint32_t>(E_FAIL);
    }
};

// Each notice is the balloon of an icon of its own in the notification area, which lives as long as the balloon:
// the icon goes when its balloon times out, is closed or clicked, or is withdrawn or replaced. A notice that
// replaces takes the place of the current one's icon rather than modifying it, so that the late events of the
// balloon it replaced cannot be taken for the new one's. Balloons have no buttons: a click on the balloon chooses
// the notice's first action. Since Windows Vista the system decides how long a balloon stays; an urgent notice
// shows as a warning.
class BalloonNotifications final : public DesktopNotifications
{
public:
    BalloonNotifications(std::u16string appName, std::unique_ptr<NotifyIconCalls> calls)
        : m_appName(std::move(appName)), m_calls(std::move(calls)),
          m_window([this](UINT message, WPARAM wParam, LPARAM lParam) { return OnMessage(message, wParam, lParam); })
    {
        if (const std::optional<std::filesystem::path> program = ModuleFile(nullptr))
            ::ExtractIconExW(program->c_str(), 0, nullptr, &m_ownIcon, 1);
    }

    ~BalloonNotifications() override
    {
        RemoveIcon(m_current);
        for (const UINT id : m_older)
            RemoveIcon(id);
        if (m_ownIcon != nullptr)
            ::DestroyIcon(m_ownIcon);
    }

    void Show(const DesktopNotice &notice, ShowDone done) override
    {
        if (m_window.Handle() == nullptr) {
            if (done)
                done(u"CreateWindowExW: " + SystemMessage(m_window.CreationError()));
            return;
        }
        if (notice.replaces)
            RemoveIcon(m_current);
        else if (m_current != 0)
            m_older.push_back(m_current);
        m_current = 0;

        NOTIFYICONDATAW data = IconData(++m_lastId);
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
        data.uCallbackMessage = kIconCallback;
        data.hIcon = m_ownIcon != nullptr ? m_ownIcon : ::LoadIconW(nullptr, IDI_APPLICATION);
        CopyField(data.szTip, m_appName);
        CopyField(data.szInfoTitle, notice.summary);
        CopyField(data.szInfo, notice.body);
        data.dwInfoFlags = notice.urgent ? NIIF_WARNING : NIIF_INFO;
        if (const std::uint32_t error = m_calls->NotifyIcon(NIM_ADD, data); error != 0) {
            if (done)
                done(Refusal(L"NIM_ADD", error));
            return;
        }
        m_current = data.uID;
        m_firstAction = notice.actions.empty() ? std::nullopt : std::optional(notice.actions.front().first);
        if (done)
            done({});
    }

    void Withdraw() override
    {
        RemoveIcon(m_current);
        m_current = 0;
    }

    bool Showing() const override { return m_current != 0; }

    void SetActionHandler(ActionHandler handler) override { m_handler = std::move(handler); }

private:
    NOTIFYICONDATAW IconData(UINT id) const
    {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = m_window.Handle();
        data.uID = id;
        return data;
    }

    void RemoveIcon(UINT id)
    {
        if (id != 0)
            m_calls->NotifyIcon(NIM_DELETE, IconData(id));
    }

    std::optional<LRESULT> OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != kIconCallback)
            return std::nullopt;
        const auto id = static_cast<UINT>(wParam);
        const auto event = static_cast<UINT>(lParam);
        if (event != NIN_BALLOONTIMEOUT && event != NIN_BALLOONHIDE && event != NIN_BALLOONUSERCLICK)
            return 0;
        if (const auto older = std::find(m_older.begin(), m_older.end(), id); older != m_older.end()) {
            m_older.erase(older);
            RemoveIcon(id);
            return 0;
        }
        if (id == 0 || id != m_current)
            return 0;
        RemoveIcon(m_current);
        m_current = 0;
        // The handler may show or withdraw a notice of its own.
        if (event == NIN_BALLOONUSERCLICK && m_firstAction && m_handler) {
            const ActionHandler handler = m_handler;
            handler(*m_firstAction);
        }
        return 0;
    }

    std::u16string m_appName;
    std::unique_ptr<NotifyIconCalls> m_calls;
    MessageWindow m_window;
    HICON m_ownIcon = nullptr;
    ActionHandler m_handler;
    /// The icon of the notice shown now; 0 when none.
    UINT m_current = 0;
    UINT m_lastId = 0;
    /// Icons of notices left beside a newer one, removed as their balloons go.
    std::vector<UINT> m_older;
    /// The key a click on the current notice's balloon reports.
    std::optional<std::u16string> m_firstAction;
};

} // namespace

std::unique_ptr<NotifyIconCalls> CreateShellNotifyIconCalls()
{
    return std::make_unique<ShellNotifyIconCalls>();
}

std::unique_ptr<DesktopNotifications> CreateDesktopNotifications(std::u16string appName,
                                                                 std::unique_ptr<NotifyIconCalls> calls)
{
    return std::make_unique<BalloonNotifications>(std::move(appName), std::move(calls));
}

} // namespace windows

std::unique_ptr<DesktopNotifications> CreateDesktopNotifications(std::u16string appName,
                                                                 std::u16string /*desktopEntry*/)
{
    // No desktop entries here: the balloon's icon is the program's own.
    return windows::CreateDesktopNotifications(std::move(appName), windows::CreateShellNotifyIconCalls());
}

} // namespace corvane::platform
