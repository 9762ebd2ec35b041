#!/usr/bin/env bash
# The program's footprint while it waits, against a minimal Qt Widgets program with a window and a tray icon measured
# the same way in the same run: for a list waiting on each kind of condition (started from the command line, so the
# program waits hidden in the tray), and for one waiting with its window shown, the wake-ups (context switches of all
# threads) per second, the processor time per minute and the memory (resident and proportional); a "Closure of a
# program" list is measured again with 3,000 processes on the machine. The time from start to a mapped main window
# is compared too.
#
# Usage: bench/idle_footprint.sh [program] [build folder of the program]
#   program   defaults to build/bench/src/app/corvane-shutdown
#   MEASURE_SECONDS (default 60) sets the length of each measurement; STARTUP_RUNS (default 7) how many starts
#   of each program the startup figure is the median of; CROWD (default 3000) how many processes the machine has
#   for the crowded measurement; KINDS (default all) which rows to measure, by their names below. With both "delay"
#   and "crowded" measured, the crowded closure's wake-ups and processor time are also given as ratios to the
#   Delay's (KINDS="delay crowded" measures just that).
#
# Both programs run under an Xvfb of their own, with a private home and a session bus of their own; the system bus
# points at nothing, so neither can reach this machine's session or its power. On that session bus python-dbusmock
# stands in for the desktop's notification area (a StatusNotifierWatcher with a host), so that both tray icons have
# somewhere to go and the program started from the command line really waits hidden: without one it would wait
# minimised, its window shown.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
program=${1:-$root/build/bench/src/app/corvane-shutdown}
program_build=${2:-$(cd "$(dirname "$program")/../.." && pwd)}
measure_seconds=${MEASURE_SECONDS:-60}
startup_runs=${STARTUP_RUNS:-7}
crowd_size=${CROWD:-3000}
kinds=${KINDS:-delay time idle cpu program any network playback battery shown crowded}
# Past the start's one-off work: the first process listing, the idle threads of Qt's pool that end after 30 s.
settle_seconds=35
map_timeout_seconds=60
no_bus=unix:path=/nonexistent/corvane-bench-no-bus
service=org.corvane.Shutdown
# Debian's interpreter, the one python3-dbusmock is installed for.
python=/usr/bin/python3

for tool in Xvfb xdotool xwininfo cmake dbus-daemon dbus-send; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
done
"$python" -c 'import dbus, dbusmock' 2>/dev/null || { echo "missing: python3-dbusmock" >&2; exit 2; }
[[ -x $program ]] || { echo "no program at $program (build the corvane-shutdown target first)" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
child_pid=
bus_pid=
watcher_pid=
crowd_pids=()
peer_pids=()
system_bus=
sleeper_pid=
# Every step on its own: one that finds its process already gone must not keep the others from running.
cleanup() {
    set +e
    if [[ -n $child_pid ]]; then kill "$child_pid" 2>/dev/null; wait "$child_pid" 2>/dev/null; fi
    if [[ -n $sleeper_pid ]]; then kill "$sleeper_pid" 2>/dev/null; fi
    if ((${#crowd_pids[@]})); then kill "${crowd_pids[@]}" 2>/dev/null; fi
    if ((${#peer_pids[@]})); then kill "${peer_pids[@]}" 2>/dev/null; fi
    if [[ -n $watcher_pid ]]; then kill "$watcher_pid" 2>/dev/null; fi
    if [[ -n $bus_pid ]]; then kill "$bus_pid" 2>/dev/null; fi
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
    rm -rf "$work"
}
trap cleanup EXIT

# The baseline, with the same compiler and build type as the program.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$program_build/CMakeCache.txt" 2>/dev/null || true)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$program_build/CMakeCache.txt" 2>/dev/null || true)
cmake -S "$here/baseline" -B "$work/baseline" -G Ninja -DCMAKE_CXX_COMPILER="${compiler:-c++}" \
    -DCMAKE_BUILD_TYPE="${build_type:-Release}" >"$work/baseline.log" 2>&1 &&
    cmake --build "$work/baseline" >>"$work/baseline.log" 2>&1 || { cat "$work/baseline.log" >&2; exit 2; }
baseline=$work/baseline/minimal_tray

# A display of our own: Xvfb picks a free number and tells it through the descriptor.
mkfifo "$work/display"
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 display_number <"$work/display" || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 2; }
export DISPLAY=:$display_number

# A session bus of our own: the command line reaches the program through it.
read -r session_bus bus_pid < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | paste -sd' ')
[[ -n $session_bus ]] || { echo "no session bus" >&2; exit 2; }

# A notification area on that bus: the watcher that icons register with, saying that a host shows them.
DBUS_SESSION_BUS_ADDRESS=$session_bus "$python" -m dbusmock --session org.kde.StatusNotifierWatcher \
    /StatusNotifierWatcher org.kde.StatusNotifierWatcher >"$work/watcher.log" 2>&1 &
watcher_pid=$!
"$python" - "$session_bus" <<'EOF_PY' || { echo "no notification area" >&2; cat "$work/watcher.log" >&2; exit 2; }
import sys, time, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
name = 'org.kde.StatusNotifierWatcher'
deadline = time.monotonic() + 30
while not bus.name_has_owner(name):
    if time.monotonic() > deadline:
        sys.exit(1)
    time.sleep(0.05)
mock = dbus.Interface(bus.get_object(name, '/StatusNotifierWatcher'), 'org.freedesktop.DBus.Mock')
mock.AddMethod('', 'RegisterStatusNotifierItem', 's', '', '')
mock.AddMethod('', 'RegisterStatusNotifierHost', 's', '', '')
mock.AddProperties(name, {'IsStatusNotifierHostRegistered': True, 'ProtocolVersion': dbus.Int32(0),
                          'RegisteredStatusNotifierItems': dbus.Array([], signature='s')})
EOF_PY


# Waits until a name is owned on a bus.
wait_for_name() {
    local deadline=$(($(date +%s) + 30))
    until dbus-send --bus="$1" --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetNameOwner \
        "string:$2" >/dev/null 2>&1; do
        [[ $(date +%s) -lt $deadline ]] || { echo "no $2 on the bus" >&2; exit 1; }
        sleep 0.1
    done
}

# Processor ticks (user + system) of the process.
# Processor time of the process in microseconds: the scheduler's own count of every thread (schedstat, in ns), far
# finer than the clock ticks of stat.
cpu_us() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%d", sum / 1000 }'; }
# Voluntary and involuntary context switches of one thread.
thread_switches() {
    awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { sum += $2 } END { print sum + 0 }' "$1" 2>/dev/null
}
memory_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/smaps_rollup"; }
now_ms() { date +%s%3N; }

# Replaces the (sub)shell with a command in a clean environment: the given home, the private display and session
# bus, no system bus. Call it in a subshell; started in the background, $! is then the command's process.
run_in() {
    local home=$1; shift
    mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
    exec env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
        DBUS_SYSTEM_BUS_ADDRESS=${system_bus:-$no_bus} DBUS_SESSION_BUS_ADDRESS=$session_bus "$@"
}

# Starts a program in a fresh home and waits until its window is mapped; sets child_pid and startup_ms.
start_program() {
    local name=$1; shift
    local start
    start=$(now_ms)
    (run_in "$work/home-$name" "$@") >"$work/$name.out" 2>&1 &
    child_pid=$!
    local deadline=$(($(now_ms) + map_timeout_seconds * 1000))
    window=
    while [[ -z $window ]]; do
        window=$(xdotool search --onlyvisible --pid "$child_pid" 2>/dev/null | head -n 1 || true)
        if [[ $(now_ms) -gt $deadline ]] || ! kill -0 "$child_pid" 2>/dev/null; then
            echo "$name: no window mapped" >&2; cat "$work/$name.out" >&2; exit 1
        fi
        [[ -z $window ]] && sleep 0.01
    done
    startup_ms=$(($(now_ms) - start))
}

# Schedules a list from the command line in a fresh home: the program starts hidden in the tray holding it. Sets
# child_pid to the program's process, as the session bus knows it.
schedule_hidden() {
    local name=$1; shift
    (run_in "$work/home-$name" "$program" "$@") >"$work/$name.out" 2>&1 ||
        { echo "$name: the command line failed" >&2; cat "$work/$name.out" >&2; exit 1; }
    child_pid=$(dbus-send --bus="$session_bus" --print-reply=literal --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:$service" | awk '{ print $2 }')
    [[ -n $child_pid ]] || { echo "$name: no program on the bus" >&2; exit 1; }
    if xdotool search --onlyvisible --pid "$child_pid" >/dev/null 2>&1; then
        echo "$name: the program shows a window instead of waiting in the tray" >&2; exit 1
    fi
}

# Whether the program of the fresh home named still has a list running.
list_runs() {
    (run_in "$work/home-$1" "$program" --status) >/dev/null 2>&1
}

# Measures the running child over measure_seconds; prints "rss pss cpu_us switches elapsed_ms".
# Threads may end during the measurement and take their counts with them, so every thread is sampled each
# second and only its increments are added up; a thread that appears later counts from its start.
measure() {
    local pid=$1
    sleep "$settle_seconds"
    local -A last=()
    local total=0 first=1 cpu0 cpu1 start elapsed status tid count
    cpu0=$(cpu_us "$pid")
    start=$(now_ms)
    while :; do
        for status in /proc/"$pid"/task/*/status; do
            tid=${status#/proc/"$pid"/task/}
            tid=${tid%/status}
            count=$(thread_switches "$status") || continue
            [[ -z $count ]] && continue
            if [[ -n ${last[$tid]:-} ]]; then
                total=$((total + count - last[$tid]))
            elif [[ $first -eq 0 ]]; then
                total=$((total + count))
            fi
            last[$tid]=$count
        done
        first=0
        elapsed=$(($(now_ms) - start))
        [[ $elapsed -ge $((measure_seconds * 1000)) ]] && break
        sleep 1
    done
    cpu1=$(cpu_us "$pid")
    echo "$(memory_kb "$pid" Rss) $(memory_kb "$pid" Pss) $((cpu1 - cpu0)) $total $elapsed"
}

stop_child() {
    kill -TERM "$child_pid" 2>/dev/null || true
    wait "$child_pid" 2>/dev/null || true
    # A program started by the command line is not this shell's child: wait until it is gone.
    local deadline=$(($(now_ms) + 10000))
    while kill -0 "$child_pid" 2>/dev/null && [[ $(now_ms) -lt $deadline ]]; do sleep 0.05; done
    child_pid=
}

# One start of each first, so that neither startup figure pays for cold file and font caches alone.
start_program baseline-warm-up "$baseline"
stop_child
start_program program-warm-up "$program"
stop_child

# Startup: the median of startup_runs starts of each, taken in turns so that both see the same machine.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
base_startups=()
program_startups=()
for ((run = 1; run <= startup_runs; run++)); do
    start_program "baseline-start-$run" "$baseline"
    base_startups+=("$startup_ms")
    stop_child
    start_program "program-start-$run" "$program"
    program_startups+=("$startup_ms")
    stop_child
done
base_startup=$(median "${base_startups[@]}")
program_startup=$(median "${program_startups[@]}")

# --- the baseline ---
start_program baseline "$baseline"
read -r base_rss base_pss base_cpu base_sw base_ms < <(measure "$child_pid")
stop_child

# A program for the "Closure of a program" lists to wait for; it runs through every measurement.
sleeper=$work/corvane-bench-sleeper
cp /bin/sleep "$sleeper"
"$sleeper" 86400 &
sleeper_pid=$!
later=$(date -d '+2 hours' +%H:%M)

# The rows: a name, what it waits on, and the command line that schedules it (every condition an hour or more away).
declare -A caption=(
    [delay]="Delay (1 hour)" [time]="Specific time ($later)" [idle]="Idle (1 hour)"
    [cpu]="Processor below 50 % (1 h)" [program]="Closure of a program" [any]="all five, Or"
    [network]="Network below 1 KB/s (1 h)" [playback]="Playback stopped (1 h), playing"
    [battery]="Battery at 5 %, on battery at 80"
    [shown]="Delay, window shown" [crowded]="Closure, $crowd_size processes")
declare -A arguments=(
    [delay]="--in 1h" [time]="--at $later" [idle]="--idle 1h" [cpu]="--cpu-below 50 --for 1h"
    [program]="--after-exit corvane-bench-sleeper"
    [any]="--in 1h --at $later --idle 1h --cpu-below 50 --for 1h --after-exit corvane-bench-sleeper --any"
    [network]="--net-below 1 --for 1h" [playback]="--after-playback 1h" [battery]="--battery-below 5"
    [shown]="--in 1h" [crowded]="--after-exit corvane-bench-sleeper")

declare -A rss pss cpu switches elapsed ran
for kind in $kinds; do
    if [[ $kind == crowded ]]; then
        # Processes that do nothing until the machine has crowd_size of them.
        have=$(find /proc -maxdepth 1 -name '[0-9]*' | wc -l)
        for ((i = have; i < crowd_size; i++)); do sleep 86400 & crowd_pids+=($!); done
    fi
    # The peers the later kinds read: a media player that plays, on the session bus; a battery service on a system
    # bus of the row's own, telling of a battery at 80 % that discharges.
    if [[ $kind == playback ]]; then
        DBUS_SESSION_BUS_ADDRESS=$session_bus "$python" -m dbusmock --session org.mpris.MediaPlayer2.bench /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2 \
            >"$work/player.log" 2>&1 &
        peer_pids+=($!)
        wait_for_name "$session_bus" org.mpris.MediaPlayer2.bench
        dbus-send --bus="$session_bus" --print-reply --dest=org.mpris.MediaPlayer2.bench /org/mpris/MediaPlayer2 \
            org.freedesktop.DBus.Mock.AddProperty string:org.mpris.MediaPlayer2.Player string:PlaybackStatus \
            variant:string:Playing >/dev/null
    elif [[ $kind == battery ]]; then
        read -r system_bus system_bus_pid < <(dbus-daemon --session --fork --nopidfile --print-address=1 \
            --print-pid=1 | paste -sd' ')
        peer_pids+=("$system_bus_pid")
        DBUS_SYSTEM_BUS_ADDRESS=$system_bus "$python" -m dbusmock --template upower >"$work/upower.log" 2>&1 &
        peer_pids+=($!)
        wait_for_name "$system_bus" org.freedesktop.UPower
        dbus-send --bus="$system_bus" --print-reply --dest=org.freedesktop.UPower /org/freedesktop/UPower \
            org.freedesktop.DBus.Mock.SetupDisplayDevice uint32:2 uint32:2 double:80 double:40 double:50 \
            double:5 int64:3600 int64:0 boolean:true string:battery uint32:1 >/dev/null
    fi
    # shellcheck disable=SC2086 # the arguments are words
    schedule_hidden "$kind" --poweroff ${arguments[$kind]} --no-confirm
    [[ $kind == shown ]] && (run_in "$work/home-$kind" "$program" --show) >/dev/null 2>&1
    read -r "rss[$kind]" "pss[$kind]" "cpu[$kind]" "switches[$kind]" "elapsed[$kind]" < <(measure "$child_pid")
    ran[$kind]=no
    list_runs "$kind" && ran[$kind]=yes
    stop_child
    if ((${#crowd_pids[@]})); then
        kill "${crowd_pids[@]}" 2>/dev/null || true
        wait "${crowd_pids[@]}" 2>/dev/null || true
        crowd_pids=()
    fi
    if ((${#peer_pids[@]})); then
        kill "${peer_pids[@]}" 2>/dev/null || true
        peer_pids=()
        system_bus=
    fi
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.2f", a / b }'; }
per_second() { awk -v n="$1" -v ms="$2" 'BEGIN { printf "%.2f", n / (ms / 1000) }'; }
ms_per_minute() { awk -v us="$1" -v ms="$2" 'BEGIN { printf "%.1f", us / 1000 / (ms / 60000) }'; }

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "measured $measure_seconds s each after $settle_seconds s to settle"
printf '%-32s %10s %10s %12s %8s %5s\n' "waiting on" "wake-ups/s" "cpu ms/min" "resident kB" "x base" "list"
printf '%-32s %10s %10s %12s %8s %5s\n' "minimal Qt program (baseline)" "$(per_second "$base_sw" "$base_ms")" \
    "$(ms_per_minute "$base_cpu" "$base_ms")" "$base_rss" "1.00" "-"
for kind in $kinds; do
    printf '%-32s %10s %10s %12s %8s %5s\n' "${caption[$kind]}" "$(per_second "${switches[$kind]}" "${elapsed[$kind]}")" \
        "$(ms_per_minute "${cpu[$kind]}" "${elapsed[$kind]}")" "${rss[$kind]}" "$(ratio "${rss[$kind]}" "$base_rss")" \
        "${ran[$kind]}"
done
# The crowded closure against the Delay of the same run: what the process list costs beyond a plain wait.
if [[ -n ${cpu[crowded]:-} && -n ${cpu[delay]:-} ]]; then
    printf '%-32s %10s %10s\n' "closure among $crowd_size / Delay" \
        "$(ratio "$(per_second "${switches[crowded]}" "${elapsed[crowded]}")" \
            "$(per_second "${switches[delay]}" "${elapsed[delay]}")")" \
        "$(ratio "$(ms_per_minute "${cpu[crowded]}" "${elapsed[crowded]}")" \
            "$(ms_per_minute "${cpu[delay]}" "${elapsed[delay]}")")"
fi
printf '%-32s %10s %10s %8s\n' "" program baseline ratio
printf '%-32s %10s %10s %8s\n' "startup to a mapped window (ms)" "$program_startup" "$base_startup" \
    "$(ratio "$program_startup" "$base_startup")"
echo "startups (ms): program ${program_startups[*]}; baseline ${base_startups[*]}"
echo "targets: each kind <= 0.5 wake-ups/s, Delay and Specific time <= 0.1, <= 20 ms cpu a minute;"
echo "         the crowded closure <= 60 ms a minute; resident memory in the tray <= 1.2x the baseline"
