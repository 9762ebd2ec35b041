#!/usr/bin/env bash
# Builds and runs every test. Usage: scripts/test.sh [preset | all]
#   dev (the default), core, ci, asan-ubsan, asan-ubsan-core or tsan: that preset's build and all its tests;
#   windows-wine: the platform layer cross-built for Windows and its tests run under Wine;
#   fuzz: the fuzz targets built with clang and each run once over its stored corpus (fuzz/run.sh --corpus);
#   all: what CI runs (.ci/run): first the format check (scripts/check-format.sh), then the ci preset (the
#        whole suite), then AddressSanitizer with UndefinedBehaviorSanitizer and then ThreadSanitizer over the
#        layers below the user interface (built without Qt Gui and Widgets, as the core preset; ThreadSanitizer
#        only the tests marked THREADS, whose code runs more than one thread), then
#        windows-wine (the platform layer for Windows under Wine), and last the fuzz targets (fuzz/run.sh, with
#        clang), each run once over its stored corpus: a check that no target has fallen behind the code it tests.
#        Each stage's tests run while the next stage builds at the lowest priority, so the tests still get the
#        processor whenever they want it; any failure fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"

if [ "$preset" = all ]; then
    bash scripts/install-deps.sh windows fuzz
elif [ "$preset" = windows-wine ] || [ "$preset" = fuzz ]; then
    bash scripts/install-deps.sh "$preset"
else
    bash scripts/install-deps.sh
fi

build() {
    if [ "$1" = fuzz ]; then
        bash fuzz/run.sh --build
        return
    fi
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
}

# The tests of a stage: its preset's suite, or the fuzz targets over their stored corpora.
run_tests() {
    if [ "$1" = fuzz ]; then
        bash fuzz/run.sh --corpus
    else
        ctest --preset "$1"
    fi
}

if [ "$preset" != all ]; then
    build "$preset"
    run_tests "$preset"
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
for p in ci asan-ubsan-core tsan windows-wine fuzz; do
    start=$SECONDS
    "${priority[@]}" bash -c "$(declare -f build); build $p"
    echo "== $p: built in $((SECONDS - start)) s"
    finish_tests
    testing_preset=$p
    testing_start=$SECONDS
    run_tests "$p" >"$logs/$p.log" 2>&1 &
    testing_pid=$!
    priority=(nice -n 19)
done
finish_tests
