#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the program.
# Already installed packages are skipped, so running it again costs almost nothing.
# Usage: scripts/install-deps.sh [fuzz] [windows]
#   fuzz:    also clang and libFuzzer, which fuzz/run.sh needs;
#   windows: also the MinGW-w64 cross-compiler and Wine, which the windows-wine preset needs.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang-format
    qt6-base-dev qt6-base-dev-tools libqt6dbus6 qt6-qpa-plugins
    libx11-dev libxss-dev libdw-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    dbus-daemon python3 python3-dbusmock tzdata
    xvfb xauth xdotool
    at-spi2-core python3-pyatspi gir1.2-atspi-2.0
    # Chinese characters, drawn and measured as a Chinese desktop has them.
    fonts-wqy-microhei
)
for set in "$@"; do
    case "$set" in
    fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
    # wine gives the commands, wine64 the 64-bit loader; GoogleTest is built from its sources with the
    # cross-compiler.
    windows) packages+=(g++-mingw-w64-x86-64-posix wine wine64 googletest) ;;
    *) echo "unknown set of packages: $set" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
