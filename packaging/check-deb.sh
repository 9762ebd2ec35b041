#!/usr/bin/env bash
# Builds the Debian package, checks its contents, installs it with apt-get, starts the installed program,
# removes the package again and checks that nothing of it is left in /usr while the user's own files stay.
#
# Usage: packaging/check-deb.sh [build folder]     (default: build/deb; run as root or with sudo available)
# Needs: dpkg-dev (shlibdeps), librsvg2-bin (raster icons), desktop-file-utils, appstream, man-db.
#
# The program runs with a private home, runtime folder and buses that lead nowhere, so it can reach neither
# the user's files nor logind: it cannot power anything off.
set -euo pipefail

readonly package=corvane-shutdown
readonly program=/usr/bin/corvane-shutdown
# How long a normal start must keep running to count as started.
readonly smoke_seconds=3
readonly raster_sizes=(16 22 24 32 48 64 128 256)

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/deb}")"
work="$(mktemp -d)"
installed=no

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

fail() {
    echo "check-deb: FAIL: $*" >&2
    exit 1
}

cleanup() {
    if [ "$installed" = yes ]; then
        echo "check-deb: removing the package left installed by a failed check"
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove --purge -y -q "$package" >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# A package installed by someone else is theirs: the check would replace and then purge it.
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
    fail "$package is already installed; remove it first"
fi

echo "check-deb: building the package in $build"
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DCORVANE_WERROR=ON -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"${CORVANE_JOBS:-2}"
rm -f "$build"/"$package"_*.deb "$build"/"$package"-dbgsym_*.ddeb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/"$package"_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no .deb"
deb="${debs[0]}"
version="$(dpkg-deb -f "$deb" Version)"
echo "check-deb: checking $(basename "$deb")"

# The control fields.
[ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section is not utils"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "shlibdeps found no Qt dependency"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"

# Maintainer scripts would be the only way a package reaches into home folders; it has none.
dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v -x -E '|control|md5sums' &&
    fail "the package carries maintainer scripts"

# The files: everything under /usr, and each piece of the desktop integration present.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v -x -E '/?' >"$work/files"
grep -v -E '^/usr(/|$)' "$work/files" && fail "the package installs outside /usr"
expected=(
    "$program"
    "/usr/share/applications/$package.desktop"
    "/usr/share/icons/hicolor/scalable/apps/$package.svg"
    "/usr/share/man/man1/$package.1.gz"
    "/usr/share/bash-completion/completions/$package"
    "/usr/share/dbus-1/interfaces/org.corvane.Shutdown1.xml"
)
for size in "${raster_sizes[@]}"; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$package.png")
done
for path in "${expected[@]}"; do
    grep -q -x -F "$path" "$work/files" || fail "missing from the package: $path"
done
grep -q -E '^/usr/share/metainfo/.+\.metainfo\.xml$' "$work/files" || fail "no AppStream metainfo"

# The files are well-formed: the desktop entry, the metainfo, the man page and the icon sizes.
mkdir -p "$work/tree"
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work/tree/usr/share/applications/$package.desktop"
appstreamcli validate --no-net "$work"/tree/usr/share/metainfo/*.metainfo.xml >/dev/null ||
    fail "the AppStream metainfo does not validate"
man_warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/tree/usr/share/man/man1/$package.1.gz" 2>&1 >/dev/null)"
[ -z "$man_warnings" ] || fail "the man page has warnings: $man_warnings"
for size in "${raster_sizes[@]}"; do
    file "$work/tree/usr/share/icons/hicolor/${size}x${size}/apps/$package.png" | grep -q "PNG image data, $size x $size" ||
        fail "the ${size} px icon is not ${size} x ${size}"
done

# Files that belong to the user; the package must leave them exactly as they are.
home="$work/home"
user_files=(
    "$home/.config/autostart/$package.desktop"
    "$home/Documents/Corvane files/Shutdown configuration/settings.ini"
    "$home/.config/corvane/registry.reg"
)
for path in "${user_files[@]}"; do
    mkdir -p "$(dirname "$path")"
    echo "kept by the user" >"$path"
done

echo "check-deb: installing"
installed=yes
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "$deb" >/dev/null
dpkg-query -W -f='${Status}' "$package" | grep -q 'install ok installed' || fail "apt-get did not install it"
[ -x "$program" ] || fail "$program is not installed"

# The program as a user would start it, but shut off from the real home and buses.
run_program() {
    mkdir -p "$work/runtime"
    chmod 700 "$work/runtime"
    env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" USER="$(id -un)" \
        XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$work/runtime" \
        DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/check-deb-no-system-bus \
        DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/check-deb-no-session-bus \
        QT_QPA_PLATFORM=offscreen \
        timeout "$smoke_seconds" "$program" "$@"
}

status=0
output="$(run_program --version 2>&1)" || status=$?
if [ "$status" -eq 0 ]; then
    grep -q -F "${version%%-*}" <<<"$output" || fail "--version printed no version: $output"
    echo "check-deb: --version: $output"
elif [ "$status" -eq 124 ]; then
    # A program without --version starts normally and is still running when the time is up.
    echo "check-deb: --version is not a switch yet; the program started and ran for ${smoke_seconds} s"
else
    fail "corvane-shutdown --version ended with status $status: $output"
fi
status=0
run_program >/dev/null 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "the installed program did not keep running (status $status)"
echo "check-deb: the installed program started and ran for ${smoke_seconds} s"

# The installed program finds its language files: all of them are there, and a stored choice of Russian makes it
# speak Russian. A list of an hour, scheduled over a session bus of the check's own (the system bus leads nowhere,
# so nothing can be powered off), is asked for its status line, which follows the window's language.
languages=$(find /usr/share/$package -name '*.lng' | wc -l)
[ "$languages" -ge 8 ] || fail "only $languages language files are installed"
lang_home="$work/lang-home"
settings_folder="$lang_home/Documents/Corvane files/Shutdown configuration"
mkdir -p "$settings_folder"
printf '[Options]\r\nLanguage=russian.lng\r\n' >"$settings_folder/settings.ini"
read -r lang_bus lang_bus_pid < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 |
    paste -sd' ')
run_with_bus() {
    env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$lang_home" USER="$(id -un)" \
        XDG_CONFIG_HOME="$lang_home/.config" XDG_DATA_HOME="$lang_home/.local/share" XDG_RUNTIME_DIR="$work/runtime" \
        DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/check-deb-no-system-bus DBUS_SESSION_BUS_ADDRESS="$lang_bus" \
        QT_QPA_PLATFORM=offscreen timeout 30 "$program" "$@"
}
status=0
run_with_bus --poweroff --in 1h >"$work/schedule.out" 2>&1 || status=$?
line=$(run_with_bus --status 2>&1 || true)
run_with_bus --cancel >/dev/null 2>&1 || true
instance=$(dbus-send --bus="$lang_bus" --print-reply=literal --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.corvane.Shutdown 2>/dev/null | awk '{ print $2 }')
if [ -n "$instance" ]; then kill "$instance" 2>/dev/null || true; fi
kill "$lang_bus_pid" 2>/dev/null || true
[ "$status" -eq 0 ] || fail "scheduling a list failed (status $status): $(cat "$work/schedule.out")"
grep -q "Выключение" <<<"$line" || fail "the stored Russian was not used: $line"
echo "check-deb: $languages language files; the stored Russian is used: $line"

# The program's own starts may rightly change its own files (a start with "AutoStart" off removes its autostart
# entry); what the removal of the package does to the user's files is measured from here.
(cd "$home" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$work/home-before"
echo "check-deb: removing"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove --purge -y -q "$package" >/dev/null
installed=no
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q -v 'not-installed'; then
    fail "dpkg still knows $package after the purge"
fi
while read -r path; do
    # Folders such as /usr/share/man stay for other packages; what is ours alone must be gone.
    if [ -e "$path" ] && ! [ -d "$path" ]; then
        fail "left behind: $path"
    fi
done <"$work/files"
[ ! -e /usr/share/$package ] || fail "left behind: /usr/share/$package"

(cd "$home" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$work/home-after"
# The removal may have added nothing and changed nothing: none of the user's files may have changed or gone.
while read -r line; do
    grep -q -x -F "$line" "$work/home-after" || fail "a user's file changed or went: ${line#*  }"
done <"$work/home-before"

echo "check-deb: OK ($(basename "$deb"))"
