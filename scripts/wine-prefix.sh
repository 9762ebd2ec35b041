#!/usr/bin/env bash
# The Wine prefix the Windows tests run in, kept inside the build tree.
# Usage: scripts/wine-prefix.sh start|stop BUILD_DIR
#   start: makes the prefix on first use (a scratch home, no crash dialog, no display needed) and leaves a
#          persistent wineserver running, so the tests do not each pay Wine's start-up;
#   stop:  ends that wineserver.
set -euo pipefail
action="$1"
build="$(cd "$2" && pwd)"

export WINEPREFIX="$build/wine/prefix"
export HOME="$build/wine/home"
export WINEARCH=win64
export WINEDEBUG=-all
export DISPLAY=
unset WAYLAND_DISPLAY

case "$action" in
start)
    mkdir -p "$HOME"
    if [ ! -f "$WINEPREFIX/.corvane-ready" ]; then
        rm -rf "$WINEPREFIX"
        wineboot -i </dev/null >/dev/null 2>&1
        # A crashing test must fail at once instead of waiting in a debugger or a dialog.
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d false /f
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f
        # No display: hidden windows go to the null graphics driver.
        wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f
        wineserver -w
        touch "$WINEPREFIX/.corvane-ready"
    fi
    # Persistent until "stop"; a server that is already running for this prefix is kept. It must not hold the
    # test runner's output open, or the runner waits for it.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    # The first program of a session starts Wine's services, which live as long as the server: start them here,
    # away from the output of any test.
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
    ;;
*)
    echo "usage: $0 start|stop BUILD_DIR" >&2
    exit 2
    ;;
esac
