#!/usr/bin/env bash
# Checks that every tracked C++ source under src, tests, bench and fuzz is formatted as the root .clang-format
# says. Changes nothing; lists the files that differ and fails when there are any. Fix one with
# "clang-format -i FILE". Usage: scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
    echo "clang-format is not installed (Debian 12: apt-get install clang-format)" >&2
    exit 2
fi

differing=()
while IFS= read -r -d '' file; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        differing+=("$file")
    fi
done < <(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
    'fuzz/*.cpp' 'fuzz/*.h')

if [ ${#differing[@]} -gt 0 ]; then
    echo "Not formatted as .clang-format says (clang-format -i FILE fixes one):" >&2
    printf '  %s\n' "${differing[@]}" >&2
    exit 1
fi
echo "Every source is formatted."
