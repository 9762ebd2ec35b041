#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh [preset]   (dev, ci, asan-ubsan, tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
