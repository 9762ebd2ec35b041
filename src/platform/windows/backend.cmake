# The Windows backend of corvane_platform: included by src/platform/CMakeLists.txt, so paths are relative to it.
# It is cross-built with MinGW-w64 (cmake/mingw-w64-x86_64.cmake) without Qt, and its tests run under Wine.
target_sources(corvane_platform PRIVATE
    windows/win32_text.h
    # The clock, processor times, idle time, the process list and thread names.
    windows/thread_name_windows.cpp
    windows/clock_windows.cpp
    windows/cpu_times_windows.cpp
    windows/idle_windows.cpp
    windows/processes_windows.cpp
    # The per-user registry store on HKEY_CURRENT_USER.
    windows/registry_store_windows.h
    windows/registry_store_windows.cpp
    # Power and session operations, over a seam of the Win32 calls.
    windows/power_windows.h
    windows/power_windows.cpp
    # Hidden top-level windows of the event loop's thread, which hear the end of the session, the family's
    # broadcasts, the notification area's events and the system's power events.
    windows/message_window.h
    windows/message_window.cpp
    # The end of the session and console control events; the family's monitor and broadcasts; balloon notices.
    windows/session_end_windows.h
    windows/session_end_windows.cpp
    windows/family_bus_windows.cpp
    windows/notifications_windows.h
    windows/notifications_windows.cpp
    # Characters forbidden in names, and paths that name a share of another machine.
    windows/path_rules_windows.cpp
    # The single-instance token, a named section of page-file memory.
    windows/single_instance_windows.cpp
    # Known folders, accounts, the program's own file, opening an address and other processes.
    windows/environment_windows.cpp
    # What only Windows tells: its version, WOW64, the account's security identifier.
    windows/system_info_windows.h
    windows/system_info_windows.cpp
    # The program's text files (UTF-16LE with a byte order mark) and reading any file whole.
    windows/textfile_windows.cpp
    # Replacing a file's content in one step.
    windows/atomic_file_windows.cpp
    # The programs the session starts at logon: values of the Run key.
    windows/autostart_windows.h
    windows/autostart_windows.cpp
    # The session's keyboard layouts, and starting a program as a process of its own.
    windows/keyboard_layouts_windows.cpp
    windows/launch_windows.cpp
    # No desktop entries: the installed programs' catalog is empty.
    windows/applications_windows.cpp
    # What the later condition kinds read: the interfaces' traffic and the battery.
    windows/condition_readings_windows.h
    windows/condition_readings_windows.cpp
    # Exceptions: the throw hook, the stack recorded at each throw, the unhandled-exception filter and abort(),
    # and code addresses mapped to module offsets and, through dbghelp, to procedure, line and file.
    windows/throw_hook_windows.cpp
    windows/pe_image.h
    windows/pe_image_windows.cpp
    windows/symbols_windows.cpp
    windows/fatal_errors_windows.cpp
)

target_compile_definitions(corvane_platform PUBLIC
    # Windows 7 and later, and wide-character Win32 calls only.
    _WIN32_WINNT=0x0601
    WINVER=0x0601
    UNICODE
    _UNICODE
    WIN32_LEAN_AND_MEAN
    NOMINMAX)

target_link_libraries(corvane_platform PUBLIC advapi32 iphlpapi shell32 user32)
# The throw hook: every program's references to __cxa_throw, the static libstdc++'s included, go through it. The
# hook is asked for by name, so the linker takes it from this archive before libstdc++ needs it.
target_link_options(corvane_platform INTERFACE "LINKER:--wrap=__cxa_throw" "LINKER:--undefined=__wrap___cxa_throw")
