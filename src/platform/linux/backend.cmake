# The Linux backend of corvane_platform: included by src/platform/CMakeLists.txt, so paths are relative to it.
target_sources(corvane_platform PRIVATE
    # The clock, processor times, the process list, text files and thread names.
    linux/thread_name_linux.cpp
    linux/clock_linux.cpp
    linux/cpu_times_linux.cpp
    linux/processes_linux.cpp
    linux/textfile_linux.cpp
    # What a path may hold and which paths name other machines' shares.
    linux/path_rules_linux.cpp
    # Idle time from the desktop's services, and on X11 from the screen-saver extension.
    linux/idle_linux.cpp
    linux/idle_x11.h
    linux/idle_x11_linux.cpp
    # The family's notification on the session bus.
    linux/family_bus_dbus.cpp
    # Notices on the desktop's notification service.
    linux/notifications_dbus.cpp
    # User folders, accounts, the program's own file, opening an address and other processes.
    linux/environment_linux.cpp
    linux/xdg_paths.h
    # The per-user registry store (a locked, atomically replaced file) and atomic file replacement.
    linux/registry_store_linux.cpp
    linux/registry_text_linux.h
    linux/registry_text_linux.cpp
    linux/atomic_file_linux.cpp
    # Power and session operations over systemd-logind and the desktop's session manager.
    linux/power_logind.cpp
    # Exceptions: the throw hook, the stack recorded at each throw, fatal-signal handlers, and code addresses
    # mapped to procedure, line and file by elfutils' libdw.
    linux/exceptions_linux.cpp
    linux/throw_hook.h
    linux/throw_hook_linux.cpp
    linux/symbols_linux.cpp
    linux/fatal_signals_linux.cpp
    # The start-up services: the single-instance token, the session's autostart entries, the keyboard layouts and
    # the end of the session (termination signals, logind's shutdown announcement).
    linux/single_instance_linux.cpp
    linux/autostart_linux.cpp
    linux/desktop_entry.h
    linux/desktop_entry_linux.cpp
    linux/keyboard_layouts_linux.cpp
    linux/keyboard_layouts_xkb.h
    linux/session_end_linux.cpp
    # Starting a program as a process of its own (the error dialog's restart).
    linux/launch_linux.cpp
    # The installed programs' names and icons, from their desktop entries.
    linux/applications_linux.cpp
    # What the later condition kinds read: network traffic (/proc/net/dev), media players (MPRIS on the session
    # bus) and the battery (UPower on the system bus).
    linux/network_traffic_linux.cpp
    linux/media_playback_mpris.cpp
    linux/battery_upower.cpp
)

# X11 idle time: the screen-saver extension client (libXss), used only inside the idle backend.
find_package(X11 REQUIRED COMPONENTS Xss)
# libdw is opened when the first address is located, so only its headers are needed here.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
target_include_directories(corvane_platform PRIVATE ${LIBDW_INCLUDE_DIRS})

target_link_libraries(corvane_platform PRIVATE
    Qt6::Core
    Qt6::DBus
    X11::X11
    X11::Xss
    ${CMAKE_DL_LIBS})

target_compile_definitions(corvane_platform PRIVATE
    CORVANE_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}"
    # The library's ABI version, which has not changed since elfutils 0.122.
    CORVANE_LIBDW_SONAME="libdw.so.1")
