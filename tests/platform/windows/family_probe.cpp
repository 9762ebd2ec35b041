// The second process of the family bus and session-end checks. Usage:
//   family_probe monitor FILE EVENT   plays the family's monitor: publishes its window in the monitor's section,
//                                     sets the named event, writes the first registered message it receives to
//                                     FILE as "message param1 param2" and ends;
//   family_probe silent EVENT         publishes its window, sets the event and never reads its messages;
//   family_probe broadcast NAME P1 P2 broadcasts the family notification;
//   family_probe console-twice        watches the session's end and gets two console events.
// Exit status 0 when done, 4 when the monitor heard nothing within its time-out, 2 on a failure, 3 for any other
// use; a process ended by the second console event ends with STATUS_CONTROL_C_EXIT.
#include "platform/family_bus.h"
#include "platform/session_end.h"
#include "platform/windows/message_window.h"
#include "platform/windows/session_end_windows.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

namespace {

using corvane::platform::windows::MessageWindow;

constexpr std::chrono::seconds kMonitorWait{20};

std::u16string Utf16(const wchar_t *text)
{
    const std::wstring wide = text;
    return {wide.begin(), wide.end()};
}

// Publishes the window's handle, in 32 bits, in the monitor's section; the section while the process lives.
HANDLE Publish(HWND window)
{
    const HANDLE section =
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, L"CorvaneSystemMonitorSRV3");
    if (section == nullptr)
        return nullptr;
    void *view = ::MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 4);
    if (view == nullptr)
        return nullptr;
    const auto handle = static_cast<std::int32_t>(reinterpret_cast<LONG_PTR>(window));
    std::memcpy(view, &handle, sizeof(handle));
    ::UnmapViewOfFile(view);
    return section;
}

bool SetNamedEvent(const wchar_t *name)
{
    const HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
    if (event == nullptr)
        return false;
    const bool set = ::SetEvent(event) != FALSE;
    ::CloseHandle(event);
    return set;
}

int Monitor(const wchar_t *file, const wchar_t *ready)
{
    std::wstring heard;
    MessageWindow window([&heard](UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message < 0xC000 || !heard.empty())
            return std::nullopt;
        heard = std::to_wstring(message) + L" " + std::to_wstring(static_cast<std::int64_t>(wParam)) + L" " +
                std::to_wstring(static_cast<std::int64_t>(lParam));
        return 1;
    });
    if (window.Handle() == nullptr || Publish(window.Handle()) == nullptr || !SetNamedEvent(ready))
        return 2;
    if (!corvane::platform::windows::PumpMessagesUntil([&heard] { return !heard.empty(); }, kMonitorWait))
        return 4;
    FILE *out = ::_wfopen(file, L"w");
    if (out == nullptr)
        return 2;
    std::fputws(heard.c_str(), out);
    std::fclose(out);
    return 0;
}

int Silent(const wchar_t *ready)
{
    MessageWindow window([](UINT, WPARAM, LPARAM) { return std::nullopt; });
    if (window.Handle() == nullptr || Publish(window.Handle()) == nullptr || !SetNamedEvent(ready))
        return 2;
    // Reads no message until the test ends it.
    ::Sleep(INFINITE);
    return 0;
}

int Broadcast(const wchar_t *name, const wchar_t *param1, const wchar_t *param2)
{
    const auto bus = corvane::platform::CreateFamilyBus();
    return bus->Broadcast({Utf16(name), std::stoll(param1), std::stoll(param2)}) ? 0 : 2;
}

int ConsoleTwice()
{
    const auto watch = corvane::platform::WatchSessionEnd([](const corvane::platform::SessionEndRequest &) {});
    if (!watch->CatchesSignals())
        return 2;
    // The system calls the handler on a thread of its own; the first event is handed over, the second ends.
    corvane::platform::windows::OnConsoleControl(CTRL_C_EVENT);
    corvane::platform::windows::OnConsoleControl(CTRL_C_EVENT);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"monitor" && argc == 4)
        return Monitor(argv[2], argv[3]);
    if (mode == L"silent" && argc == 3)
        return Silent(argv[2]);
    if (mode == L"broadcast" && argc == 5)
        return Broadcast(argv[2], argv[3], argv[4]);
    if (mode == L"console-twice" && argc == 2)
        return ConsoleTwice();
    return 3;
}
