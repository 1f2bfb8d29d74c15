#!/usr/bin/env bash
# Builds the Windows program against the cross-built Qt (tools/windows-sdk.sh), lays out its
# folder to ship, and drives it under Wine on the private display of tools/with-harness.sh, as a
# user would: from outside, through the keyboard and mouse (xdotool), screenshots read back as
# text (tesseract) and the files it writes (tests/windows_program/checks.sh). The program runs
# from a folder its user can't write, as from C:\Program Files, with a small ffmpeg.exe beside it
# (tools/build-windows-ffmpeg.sh), in a Wine prefix made afresh and removed after.
#
#   tools/run-windows-program-tests.sh [BUILD_FOLDER]     (default: build-windows)
#
# BRELO_WINDOWS_SDK, when set, names the Qt for Windows to build against (for example the
# prefix of tools/build-windows-sdk.sh while the ready copy is there too); otherwise
# tools/windows-sdk.sh chooses.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-build-windows}"

started=$SECONDS
if [[ -z "${BRELO_WINDOWS_SDK:-}" ]]; then
    BRELO_WINDOWS_SDK="$(tools/windows-sdk.sh)"
fi
export BRELO_WINDOWS_SDK
echo "windows program: Qt for Windows in $BRELO_WINDOWS_SDK, ready in $((SECONDS - started)) s"

started=$SECONDS
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" -j 2
tools/windows-folder.sh "$build" "$build/folder" >/dev/null
echo "windows program: built and laid out in $build/folder in $((SECONDS - started)) s"

started=$SECONDS
ffmpeg="$(tools/build-windows-ffmpeg.sh)"
echo "windows program: test encoder ready in $((SECONDS - started)) s"

wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[[ -x "$wineserver" ]] || wineserver=/usr/lib/wine/wineserver

# The user who runs the program: root can write everywhere, so root lets "nobody" run it.
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
work="$(mktemp -d /tmp/brelo-winprog.XXXXXX)"
chmod 755 "$work"
cleanup() {
    # The screenshots stay for a look after a failure.
    rm -rf "$build/shots"
    cp -r "$work/shots" "$build/shots" 2>/dev/null || true
    "${as_user[@]}" env WINEPREFIX="$work/prefix" "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
program="$work/Brelo Screen Recorder"
cp -r "$build/folder" "$program"
cp "$ffmpeg" "$program/ffmpeg.exe"
chmod -R a+rX,a-w "$program"
# The helper that presses the hotkey through SendInput: tools/run-windows-tests.sh's build, or
# made here.
helper="${BRELO_WINDOWS_HELPER:-}"
if [[ -z "$helper" ]]; then
    cmake -S tests/windows -B "$build/helper" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
    cmake --build "$build/helper" -j 2 --target brelo-windows-helper >/dev/null
    helper="$build/helper/brelo-windows-helper.exe"
fi
cp "$helper" "$work/brelo-windows-helper.exe"
chmod a+rx "$work/brelo-windows-helper.exe"
export BRELO_WINDOWS_HELPER="$work/brelo-windows-helper.exe"
mkdir -p "$work/prefix" "$work/home" "$work/shots"
[[ ${#as_user[@]} -eq 0 ]] || chown 65534:65534 "$work/prefix" "$work/home"

export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all HOME="$work/home"
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
started=$SECONDS
"${as_user[@]}" env HOME="$HOME" "$wine64" wineboot --init >/dev/null 2>&1
"${as_user[@]}" env HOME="$HOME" "$wineserver" -w
echo "windows program: Wine prefix made in $((SECONDS - started)) s"

started=$SECONDS
status=0
BRELO_WINE="$wine64" BRELO_WINESERVER="$wineserver" BRELO_AS_USER="${as_user[*]}" \
    timeout 1200 tools/with-harness.sh --size 1280x720 \
    "$root/tests/windows_program/checks.sh" "$program" "$work" || status=$?
echo "windows program: checks ran in $((SECONDS - started)) s"
exit "$status"
