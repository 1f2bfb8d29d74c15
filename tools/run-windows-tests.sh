#!/usr/bin/env bash
# Builds the Windows back end and its tests with mingw-w64 and runs them under Wine, in a Wine
# prefix of their own (made afresh, removed after) on the private display of tools/with-harness.sh.
# The test program's own summary closes the output; the exit code is the tests' verdict.
#
#   tools/run-windows-tests.sh [BUILD_FOLDER [GTEST_ARGS...]]   (default: build/windows-tests)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-build/windows-tests}"
(($#)) && shift

started=$SECONDS
cmake -S tests/windows -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    >/dev/null
cmake --build "$build" -j 2
echo "windows tests: built in $((SECONDS - started)) s"

# Debian's wine64 loader; /usr/bin/wine prefers a 32-bit Wine that isn't installed.
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[[ -x "$wineserver" ]] || wineserver=/usr/lib/wine/wineserver

prefix="$(mktemp -d /tmp/brelo-wine.XXXXXX)"
cleanup() {
    WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko to install: the tests need neither, and there is no network to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Windows-1252, the ANSI code page the text tests expect, whatever the caller's locale: Wine
# takes U.S. English for the C locale.
export LC_ALL=C.UTF-8

started=$SECONDS
"$wine64" wineboot --init >/dev/null 2>&1
"$wineserver" -w
echo "windows tests: Wine prefix made in $((SECONDS - started)) s"

started=$SECONDS
status=0
# Wine's own processes end before the display does, so nothing of theirs follows the summary.
run_tests='timeout 900 "$0" "$@"; status=$?; "$WINESERVER" -k; exit $status'
WINESERVER="$wineserver" tools/with-harness.sh bash -c "$run_tests" "$wine64" \
    "$build/brelo-windows-tests.exe" "$@" || status=$?
echo "windows tests: ran in $((SECONDS - started)) s"
exit "$status"
