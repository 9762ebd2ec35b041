#!/usr/bin/env bash
# Builds and runs every test. Usage: scripts/test.sh [preset | all]
#   dev (the default), core, ci, asan-ubsan, asan-ubsan-core or tsan: that preset's build and all its tests;
#   windows-wine: the platform layer cross-built for Windows and its tests run under Wine;
#   all: what CI runs (.ci/run): first the format check (scripts/check-format.sh), then the ci preset (the
#        whole suite), then AddressSanitizer with UndefinedBehaviorSanitizer and then ThreadSanitizer over the
#        layers below the user interface (built without Qt Gui and Widgets, as the core preset; ThreadSanitizer
#        only the tests marked THREADS, whose code runs more than one thread), then
#        windows-wine (the platform layer for Windows under Wine). Each preset's tests run while the next preset builds at the lowest priority,
#        so the tests still get the processor whenever they want it; any failure fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"

if [ "$preset" = windows-wine ] || [ "$preset" = all ]; then
    bash scripts/install-deps.sh windows
else
    bash scripts/install-deps.sh
fi

build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
}

if [ "$preset" != all ]; then
    build "$preset"
    ctest --preset "$preset"
    exit
fi

bash scripts/check-format.sh

logs=$(mktemp -d)
testing_pid=
testing_preset=
testing_start=
cleanup() {
    [ -z "$testing_pid" ] || kill "$testing_pid" 2>/dev/null || true
    rm -rf "$logs"
}
trap cleanup EXIT

# Waits for the tests started in the background, shows what they printed, and stops at a failure.
finish_tests() {
    [ -n "$testing_pid" ] || return 0
    local status=0
    wait "$testing_pid" || status=$?
    testing_pid=
    cat "$logs/$testing_preset.log"
    echo "== $testing_preset: tests ended after $((SECONDS - testing_start)) s with status $status"
    [ "$status" -eq 0 ] || exit "$status"
}

priority=()
for p in ci asan-ubsan-core tsan windows-wine; do
    start=$SECONDS
    "${priority[@]}" bash -c "$(declare -f build); build $p"
    echo "== $p: built in $((SECONDS - start)) s"
    finish_tests
    testing_preset=$p
    testing_start=$SECONDS
    ctest --preset "$p" >"$logs/$p.log" 2>&1 &
    testing_pid=$!
    priority=(nice -n 19)
done
finish_tests
