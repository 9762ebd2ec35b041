#!/usr/bin/env bash
# The program's footprint while it waits with a running task list, against a minimal Qt Widgets program with a
# tray icon measured the same way in the same run: memory (resident and proportional), processor time, wake-ups
# (context switches of all threads) per second, and the time from start to a mapped main window.
#
# Usage: bench/idle_footprint.sh [program] [build folder of the program]
#   program   defaults to build/bench/src/app/corvane-shutdown
#   MEASURE_SECONDS (default 60) sets the length of each measurement; STARTUP_RUNS (default 7) how many starts
#   of each program the startup figure is the median of.
#
# Both programs run under an Xvfb of their own, with a private home and both D-Bus addresses pointed at nothing,
# so neither can reach this machine's session or its power.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
program=${1:-$root/build/bench/src/app/corvane-shutdown}
program_build=${2:-$(cd "$(dirname "$program")/../.." && pwd)}
measure_seconds=${MEASURE_SECONDS:-60}
startup_runs=${STARTUP_RUNS:-7}
settle_seconds=5
map_timeout_seconds=60
# The task list's delay: one hour, so nothing is due during the measurement.
task_delay_seconds=3600
no_bus=unix:path=/nonexistent/corvane-bench-no-bus

for tool in Xvfb xdotool xwininfo cmake; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
done
[[ -x $program ]] || { echo "no program at $program (build the corvane-shutdown target first)" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
child_pid=
cleanup() {
    [[ -n $child_pid ]] && kill "$child_pid" 2>/dev/null && wait "$child_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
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

clock_ticks=$(getconf CLK_TCK)

# Processor ticks (user + system) of the process.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Voluntary and involuntary context switches of one thread.
thread_switches() {
    awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { sum += $2 } END { print sum + 0 }' "$1" 2>/dev/null
}
memory_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/smaps_rollup"; }
now_ms() { date +%s%3N; }

# Starts a program in a fresh home and waits until its window is mapped; sets child_pid and startup_ms.
start_program() {
    local name=$1; shift
    local home=$work/home-$name
    mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
    local start
    start=$(now_ms)
    env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
        DBUS_SYSTEM_BUS_ADDRESS=$no_bus DBUS_SESSION_BUS_ADDRESS=$no_bus "$@" >"$work/$name.out" 2>&1 &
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

# Measures the running child over measure_seconds; prints "rss pss cpu_ticks switches elapsed_ms".
# Threads may end during the measurement and take their counts with them, so every thread is sampled each
# second and only its increments are added up; a thread that appears later counts from its start.
measure() {
    local pid=$1
    sleep "$settle_seconds"
    local -A last=()
    local total=0 first=1 cpu0 cpu1 start elapsed status tid count
    cpu0=$(cpu_ticks "$pid")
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
    cpu1=$(cpu_ticks "$pid")
    echo "$(memory_kb "$pid" Rss) $(memory_kb "$pid" Pss) $((cpu1 - cpu0)) $total $elapsed"
}

stop_child() {
    kill -TERM "$child_pid" 2>/dev/null || true
    wait "$child_pid" 2>/dev/null || true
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

# --- the program, with a task list running: "Delay", one hour, started from the condition page ---
program_home=$work/home-program
settings_folder="$program_home/Documents/Corvane files/Shutdown configuration"
mkdir -p "$settings_folder"
# UTF-16LE with BOM and CR LF, as the program writes the file itself.
printf '[Options]\r\nLastCondition=0\r\nLastDelay=%d\r\nShowConfirmationWindow=1\r\n' "$task_delay_seconds" |
    iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$settings_folder/settings.ini"
start_program program "$program"
# The pointer, at the places the default skin gives the controls: hovering "Shutdown" shows its panel, whose
# "With parameters..." opens the condition page with the stored delay, where "Start" runs the list. Both buses
# point at nothing, so even a stray click could not power anything off.
xdotool mousemove --window "$window" 121 42 2>/dev/null || true
sleep 0.7
xdotool mousemove --window "$window" 179 42 sleep 0.3 click 1 sleep 1 mousemove --window "$window" 399 245 \
    sleep 0.3 click 1 mousemove 0 0 2>/dev/null || true
read -r prog_rss prog_pss prog_cpu prog_sw prog_ms < <(measure "$child_pid")
stop_child
# The log is flushed at the end: it tells whether the list ran during the measurement.
task_started=no
iconv -f UTF-16LE -t UTF-8 "$program_home/Documents/Corvane files/Log/shutdown.log" 2>/dev/null |
    grep -q 'StartShutdown Parameters: Total actions=1' && task_started=yes

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.2f", a / b }'; }
percent() { awk -v t="$1" -v hz="$clock_ticks" -v ms="$2" 'BEGIN { printf "%.3f", 100 * t / hz / (ms / 1000) }'; }
per_second() { awk -v n="$1" -v ms="$2" 'BEGIN { printf "%.2f", n / (ms / 1000) }'; }

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "measured $measure_seconds s each after $settle_seconds s to settle; task list running: $task_started"
printf '%-22s %12s %12s %8s\n' "" program baseline ratio
printf '%-22s %12s %12s %8s\n' "resident (kB)" "$prog_rss" "$base_rss" "$(ratio "$prog_rss" "$base_rss")"
printf '%-22s %12s %12s %8s\n' "proportional (kB)" "$prog_pss" "$base_pss" "$(ratio "$prog_pss" "$base_pss")"
printf '%-22s %12s %12s %8s\n' "cpu (% of one core)" "$(percent "$prog_cpu" "$prog_ms")" "$(percent "$base_cpu" "$base_ms")" \
    "$(ratio "$prog_cpu" "$base_cpu")"
printf '%-22s %12s %12s %8s\n' "wake-ups per second" "$(per_second "$prog_sw" "$prog_ms")" "$(per_second "$base_sw" "$base_ms")" \
    "$(ratio "$prog_sw" "$base_sw")"
printf '%-22s %12s %12s %8s\n' "startup, median (ms)" "$program_startup" "$base_startup" \
    "$(ratio "$program_startup" "$base_startup")"
echo "startups (ms): program ${program_startups[*]}; baseline ${base_startups[*]}"
echo "targets: memory <= 1.3x, cpu < 0.1 %, wake-ups <= 3 per second, startup <= 1.5x"
