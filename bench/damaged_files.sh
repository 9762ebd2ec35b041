#!/usr/bin/env bash
# Start-up and exit of the real program with each of its files damaged before the start: the settings file, the
# registry store and the language file, each as random bytes (200 kB, and 1 MB), cut short, Latin-1 text, 200 MB of
# sparse zeros, without read permission and as a folder. Prints one line per case: the time from start to a mapped main window,
# the time from SIGTERM to the end of the process, its exit status, and what became of the file.
#
# Usage: bench/damaged_files.sh [program]
#   program   defaults to build/dev/src/app/corvane-shutdown
#
# Every run has an Xvfb of its own, a private home and both D-Bus addresses pointed at nothing, so the program can
# reach neither this machine's session nor its power.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
program=${1:-$root/build/dev/src/app/corvane-shutdown}
map_timeout_seconds=120
exit_timeout_seconds=120
no_bus=unix:path=/nonexistent/corvane-bench-no-bus

for tool in Xvfb xdotool python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
done
[[ -x $program ]] || { echo "no program at $program (build the corvane-shutdown target first)" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
child_pid=
cleanup() {
    [[ -n $child_pid ]] && kill -KILL "$child_pid" 2>/dev/null && wait "$child_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    chmod -R u+rwx "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 display_number <"$work/display" || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 2; }
export DISPLAY=:$display_number

now_ms() { date +%s%3N; }

# Puts the damage in place of one file.
damage() {
    local file=$1 kind=$2
    mkdir -p "$(dirname "$file")"
    rm -rf "$file"
    case $kind in
        random) head -c 200000 /dev/urandom >"$file" ;;
        random-1mb) head -c 1048000 /dev/urandom >"$file" ;;
        truncated) printf '\xff\xfe[\x00O\x00p\x00t\x00i\x00o\x00n\x00s\x00]\x00\r\x00\n\x00L\x00a' >"$file" ;;
        latin1) printf '[Options]\r\nLastDelay=1234\r\n[Notes]\r\nmy=caf\xe9 cr\xe8me\r\n' >"$file" ;;
        sparse) printf '\xff\xfe' >"$file" && truncate -s 200M "$file" ;;
        unreadable) printf '[Options]\r\n' >"$file" && chmod 000 "$file" ;;
        folder) mkdir -p "$file" ;;
        none) ;;
    esac
}

printf '%-10s %-11s %10s %9s %5s  %s\n' file damage start_ms exit_ms code outcome
for target in settings registry language; do
    for kind in none random random-1mb truncated latin1 sparse unreadable folder; do
        [[ $target != settings && $kind == none ]] && continue
        home=$work/home-$target-$kind
        bin=$work/program-$target-$kind
        mkdir -p "$home/runtime" "$home/Documents" "$bin/Language" && chmod 700 "$home/runtime"
        cp "$program" "$bin/corvane-shutdown"
        cp "$root"/lang/*.lng "$bin/Language/"
        case $target in
            settings) file="$home/Documents/Corvane files/Shutdown configuration/settings.ini" ;;
            registry) file="$home/.config/corvane/registry.reg" ;;
            language) file="$bin/Language/english.lng" ;;
        esac
        damage "$file" "$kind"
        start=$(now_ms)
        env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
            XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
            DBUS_SYSTEM_BUS_ADDRESS=$no_bus DBUS_SESSION_BUS_ADDRESS=$no_bus \
            "$bin/corvane-shutdown" >"$work/out" 2>&1 &
        child_pid=$!
        deadline=$(($(now_ms) + map_timeout_seconds * 1000))
        window=
        while [[ -z $window ]]; do
            window=$(xdotool search --onlyvisible --pid "$child_pid" 2>/dev/null | head -n 1 || true)
            if [[ $(now_ms) -gt $deadline ]] || ! kill -0 "$child_pid" 2>/dev/null; then
                break
            fi
            [[ -z $window ]] && sleep 0.01
        done
        startup_ms=$(($(now_ms) - start))
        [[ -z $window ]] && startup_ms="none"
        stop=$(now_ms)
        kill -TERM "$child_pid" 2>/dev/null || true
        code=0
        # Polled every 10 ms: tail --pid and the like look only once a second.
        deadline=$(($(now_ms) + exit_timeout_seconds * 1000))
        while kill -0 "$child_pid" 2>/dev/null && [[ $(now_ms) -lt $deadline ]]; do
            sleep 0.01
        done
        kill -KILL "$child_pid" 2>/dev/null || true
        wait "$child_pid" || code=$?
        child_pid=
        exit_ms=$(($(now_ms) - stop))
        folder=$(dirname "$file")
        kept=$(find "$folder" -maxdepth 1 -name "$(basename "$file").damaged-*" 2>/dev/null | wc -l)
        leftovers=$(find "$folder" -maxdepth 1 -name "*.tmp-*" 2>/dev/null | wc -l)
        size=$(stat -c %s "$file" 2>/dev/null || echo "-")
        printf '%-10s %-11s %10s %9s %5s  size=%s damaged-copies=%s temporaries=%s\n' \
            "$target" "$kind" "$startup_ms" "$exit_ms" "$code" "$size" "$kept" "$leftovers"
    done
done
