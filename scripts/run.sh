#!/usr/bin/env bash
# Builds the program (debug build, with debug information) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target corvane-shutdown
exec ./build/dev/src/app/corvane-shutdown "$@"
