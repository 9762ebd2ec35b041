#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while on its seed corpus (fuzz/corpus/<name>).
# Usage: fuzz/run.sh [seconds per target, default 60] [target ...]     (default: every target)
#        fuzz/run.sh --build [target ...]    only builds them
#        fuzz/run.sh --corpus [target ...]   runs each once over every input of its stored corpus, no fuzzing: a
#                                            check of seconds that the targets still build and still hold (CI)
# The targets are those fuzz/CMakeLists.txt adds (corvane_add_fuzzer); each has its seed corpus.
# New inputs that add coverage go to <build>/corpus/<name>; an input that breaks something is saved under
# <build>/artifacts/<name>/ and the script fails. Build folder: $CORVANE_FUZZ_BUILD_DIR, default build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$PWD"

mode=fuzz
case "${1:-}" in
--build) mode=build; shift ;;
--corpus) mode=corpus; shift ;;
*)
    seconds="${1:-60}"
    [ $# -gt 0 ] && shift
    ;;
esac
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    mapfile -t targets < <(sed -n 's/^corvane_add_fuzzer(\([a-z0-9_]*\) .*/\1/p' fuzz/CMakeLists.txt)
fi
for target in "${targets[@]}"; do
    [ -d "fuzz/corpus/${target#fuzz_}" ] || { echo "no seed corpus fuzz/corpus/${target#fuzz_} for $target" >&2; exit 2; }
done
build="${CORVANE_FUZZ_BUILD_DIR:-build/fuzz}"
case "$build" in /*) ;; *) build="$source_dir/$build" ;; esac

bash scripts/install-deps.sh fuzz
mkdir -p "$build"
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
    >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target "${targets[@]}" -j2
[ "$mode" = build ] && exit 0

# Files the targets write go to memory where there is a tmpfs; the folder goes when the script ends.
scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root="$build"
scratch="$(mktemp -d "$scratch_root/corvane-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home/.config" "$scratch/home/runtime"

# The same isolation as the tests: a private home, and no bus that could reach logind or the desktop.
export CORVANE_FUZZ_SCRATCH="$scratch"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_RUNTIME_DIR="$scratch/home/runtime"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/corvane-fuzz-no-system-bus
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/corvane-fuzz-no-session-bus
export LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
# A smaller quarantine than the default 256 MB halves the cost of the widget target's allocations.
export ASAN_OPTIONS="quarantine_size_mb=16:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$source_dir/tests/sanitizers/lsan.supp:print_suppressions=0"

failed=()
for target in "${targets[@]}"; do
    name="${target#fuzz_}"
    corpus="$build/corpus/$name"
    artifacts="$build/artifacts/$name/"
    log="$build/logs/$name.log"
    mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
    dict=()
    [ -f "fuzz/dict/$name.dict" ] && dict=(-dict="fuzz/dict/$name.dict")
    status=0
    if [ "$mode" = corpus ]; then
        # Every stored input once, and nothing else.
        "$build/$target" -runs=0 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$artifacts" "fuzz/corpus/$name" >"$log" 2>&1 || status=$?
    else
        "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$artifacts" "${dict[@]}" "$corpus" "fuzz/corpus/$name" >"$log" 2>&1 || status=$?
    fi
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
    if [ "$status" -eq 0 ]; then
        printf '%-24s ok      %8s runs  %6s/s\n' "$target" "${runs:-?}" "${speed:-?}"
    else
        printf '%-24s FAILED  see %s and %s\n' "$target" "$log" "$artifacts"
        grep -E '^(BROKEN PROPERTY|SUMMARY|==[0-9]+==ERROR)' "$log" | head -5 || true
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzz targets that found a fault: ${failed[*]}" >&2
    exit 1
fi
