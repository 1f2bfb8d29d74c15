#!/usr/bin/env bash
# Runs a command on a display of its own inside the harness (tools/with-harness.sh): a fresh Xvfb
# of the harness display's size, while the sound server and the session bus stay the harness's.
# The keyboard focus, the pointer and what the screen shows are the whole display's: two window
# tests that ran at once on one display took each other's focus, and each recorded the other's
# windows.
#
#   tools/with-display.sh COMMAND [ARGS...]
#
# A test program's listing of its tests ("--gtest_list_tests") runs without a display; outside a
# harness the command runs as it is (the window tests then say that the harness is missing).
set -euo pipefail
[[ $# -gt 0 ]] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
for arg in "$@"; do
    [[ "$arg" == --gtest_list_tests ]] && QT_QPA_PLATFORM=offscreen exec "$@"
done
[[ -n "${BRELO_HARNESS_DISPLAY:-}" && -n "${DISPLAY:-}" ]] || exec "$@"

size="$(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p' | head -n1)"
[[ -n "$size" ]] || { echo "with-display: the harness display $DISPLAY does not answer" >&2; exit 1; }

state="$(mktemp -d /tmp/brelo-display.XXXXXX)"
xvfb_pid=""
cleanup() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

source "$(dirname "$0")/xvfb.sh"
start_xvfb "$state" "$size"
export DISPLAY="$display"
export BRELO_HARNESS_DISPLAY="$DISPLAY"
set +e
"$@"
status=$?
set -e
exit "$status"
