#include "platform/family_bus.h"

#include "platform/windows/message_window.h"
#include "platform/windows/win32_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace corvane::platform {

namespace {

// The family's background monitor publishes its window's handle in this section of page-file memory.
constexpr wchar_t kMonitorSection[] = L"CorvaneSystemMonitorSRV3";
constexpr DWORD kMonitorSectionSize = 4;
// Registered window messages are numbered from here up to 0xFFFF.
constexpr UINT kFirstRegisteredMessage = 0xC000;
// Atom names are at most 255 characters.
constexpr int kMessageNameCapacity = 256;

std::u16string CallFailed(const wchar_t *call, DWORD error)
{
    return windows::Utf16(call) + u": " + windows::SystemMessage(error);
}

class WindowsFamilyBus;

// Broadcasts reach every top-level window, this process's own included. The notifications this process sent are
// noted with each of its subscribers, which pass over the same notification when it comes back. Posted messages
// carry no sender, so one from another process with the same number and parameters, arriving first, is the one
// passed over; the handler hears of the same notification all the same.
std::mutex subscribersLock;
std::vector<WindowsFamilyBus *> subscribers;

class WindowsFamilyBus final : public FamilyBus
{
public:
    ~WindowsFamilyBus() override
    {
        const std::lock_guard lock(subscribersLock);
        std::erase(subscribers, this);
    }

    MonitorDelivery SendToMonitor(std::uint32_t message, std::int64_t param1, std::int64_t param2,
                                  std::chrono::milliseconds timeout) override
    {
        m_lastError.clear();
        const HANDLE section = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                    kMonitorSectionSize, kMonitorSection);
        const DWORD created = ::GetLastError();
        if (section == nullptr) {
            m_lastError = CallFailed(L"CreateFileMapping", created);
            return MonitorDelivery::Unreachable;
        }
        // Made by this call: no monitor published a window; the section goes with its only handle.
        if (created != ERROR_ALREADY_EXISTS) {
            ::CloseHandle(section);
            return MonitorDelivery::NotRunning;
        }
        const void *view = ::MapViewOfFile(section, FILE_MAP_READ, 0, 0, kMonitorSectionSize);
        if (view == nullptr) {
            m_lastError = CallFailed(L"MapViewOfFile", ::GetLastError());
            ::CloseHandle(section);
            return MonitorDelivery::Unreadable;
        }
        // The monitor writes its handle in 32 bits, as window handles are shared between 32- and 64-bit
        // processes; widening sign-extends it.
        std::int32_t published = 0;
        std::memcpy(&published, view, sizeof(published));
        ::UnmapViewOfFile(view);
        ::CloseHandle(section);
        const HWND monitor = reinterpret_cast<HWND>(static_cast<LONG_PTR>(published));
        const auto wParam = static_cast<WPARAM>(param1);
        const auto lParam = static_cast<LPARAM>(param2);

        if (timeout.count() <= 0) {
            if (::PostMessageW(monitor, message, wParam, lParam))
                return MonitorDelivery::Delivered;
            m_lastError = CallFailed(L"PostMessage", ::GetLastError());
            return MonitorDelivery::Failed;
        }
        DWORD_PTR answer = 0;
        const auto waitMilliseconds =
            static_cast<UINT>(std::min<std::chrono::milliseconds::rep>(timeout.count(), MAXDWORD - 1));
        // SMTO_ABORTIFHUNG: a monitor the system already knows as hung is not waited for; SMTO_BLOCK: this thread
        // handles nothing else meanwhile, so no other message runs inside the caller.
        if (::SendMessageTimeoutW(monitor, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, waitMilliseconds,
                                  &answer) != 0)
            return MonitorDelivery::Delivered;
        const DWORD error = ::GetLastError();
        // A hung window fails with no error number: it did not answer in time either.
        if (error == ERROR_TIMEOUT || error == ERROR_SUCCESS) {
            m_lastError = CallFailed(L"SendMessageTimeout", ERROR_TIMEOUT);
            return MonitorDelivery::TimedOut;
        }
        m_lastError = CallFailed(L"SendMessageTimeout", error);
        return MonitorDelivery::Failed;
    }

    std::u16string LastError() const override { return m_lastError; }

    bool Broadcast(const FamilyNotification &notification) override
    {
        const std::uint32_t message = RegisterMessageName(notification.message);
        if (message == 0)
            return false;
        const Sent sent{message, notification.param1, notification.param2};
        {
            const std::lock_guard lock(subscribersLock);
            for (WindowsFamilyBus *subscriber : subscribers)
                subscriber->m_ownBroadcasts.push_back(sent);
        }
        if (::PostMessageW(HWND_BROADCAST, message, static_cast<WPARAM>(notification.param1),
                           static_cast<LPARAM>(notification.param2)))
            return true;
        const std::lock_guard lock(subscribersLock);
        for (WindowsFamilyBus *subscriber : subscribers)
            subscriber->ForgetOwn(sent);
        return false;
    }

    bool Subscribe(std::function<void(const FamilyNotification &)> handler) override
    {
        m_handler = std::move(handler);
        if (!m_window) {
            m_window = std::make_unique<windows::MessageWindow>(
                [this](UINT message, WPARAM wParam, LPARAM lParam) { return OnMessage(message, wParam, lParam); });
            if (m_window->Handle() == nullptr) {
                m_window.reset();
                return false;
            }
            const std::lock_guard lock(subscribersLock);
            subscribers.push_back(this);
        }
        return true;
    }

private:
    using Sent = std::tuple<UINT, std::int64_t, std::int64_t>;

    std::optional<LRESULT> OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message < kFirstRegisteredMessage || !m_handler)
            return std::nullopt;
        const auto param1 = static_cast<std::int64_t>(wParam);
        const auto param2 = static_cast<std::int64_t>(lParam);
        {
            const std::lock_guard lock(subscribersLock);
            if (ForgetOwn({message, param1, param2}))
                return std::nullopt;
        }
        // Registered messages and clipboard formats share one atom table, so the format's name is the message's.
        std::array<wchar_t, kMessageNameCapacity> name{};
        const int length = ::GetClipboardFormatNameW(message, name.data(), static_cast<int>(name.size()));
        if (length <= 0)
            return std::nullopt;
        const auto handler = m_handler;
        handler(FamilyNotification{windows::Utf16({name.data(), static_cast<std::size_t>(length)}), param1, param2});
        return std::nullopt;
    }

    // Takes one noted broadcast of this process off the list; whether it was there. Called with the lock held.
    bool ForgetOwn(const Sent &sent)
    {
        const auto found = std::find(m_ownBroadcasts.begin(), m_ownBroadcasts.end(), sent);
        if (found == m_ownBroadcasts.end())
            return false;
        m_ownBroadcasts.erase(found);
        return true;
    }

    std::u16string m_lastError;
    std::function<void(const FamilyNotification &)> m_handler;
    std::unique_ptr<windows::MessageWindow> m_window;
    std::vector<Sent> m_ownBroadcasts;
};

} // namespace

std::unique_ptr<FamilyBus> CreateFamilyBus()
{
    return std::make_unique<WindowsFamilyBus>();
}

std::uint32_t RegisterMessageName(const std::u16string &name)
{
    // The same name gives the same number in every process of the session; 0 when the system refused.
    return ::RegisterWindowMessageW(windows::Wide(name).c_str());
}

} // namespace corvane::platform
