#!/usr/bin/env bash
# Runs a command on a desktop of its own: a private display, audio server and session bus
# (tools/with-harness.sh) with a window manager (openbox) and a notification area (trayer) on it,
# as a user's desktop has them. Tests of the hotkey, the tray and window states need both, and a
# display to themselves: hotkey grabs and the pointer are the whole display's. Everything stops
# when the command ends.
#
#   tools/with-desktop.sh COMMAND [ARGS...]
#
# A test program's listing of its tests ("--gtest_list_tests") runs without a desktop, and
# without a display.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[[ $# -gt 0 ]] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
for arg in "$@"; do
    [[ "$arg" == --gtest_list_tests ]] && QT_QPA_PLATFORM=offscreen exec "$@"
done
if [[ -z "${BRELO_DESKTOP_DISPLAY:-}" ]]; then
    # Inside another harness (a whole test run), its session bus stays its own: the audio server
    # of this one would find its name there taken.
    exec env -u DBUS_SESSION_BUS_ADDRESS BRELO_DESKTOP_DISPLAY=starting "$here/with-harness.sh" \
        "$0" "$@"
fi

state="$(mktemp -d /tmp/brelo-desktop.XXXXXX)"
wm_pid=""
tray_pid=""
cleanup() {
    [[ -n "$tray_pid" ]] && kill "$tray_pid" 2>/dev/null || true
    [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits up to ten seconds for a condition, giving up early when the process it waits on died.
wait_for() {
    local pid="$1" log="$2"
    shift 2
    for _ in $(seq 100); do
        "$@" >/dev/null 2>&1 && return 0
        kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; return 1; }
        sleep 0.1
    done
    echo "desktop: gave up waiting for: $*" >&2
    cat "$log" >&2
    return 1
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
tray_running() { xdotool search --classname trayer; }

openbox --sm-disable >"$state/openbox.log" 2>&1 &
wm_pid=$!
wait_for "$wm_pid" "$state/openbox.log" wm_running
# A panel along the top edge, as wide as its icons, in the top right corner.
trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    --SetPartialStrut true --transparent false >"$state/trayer.log" 2>&1 &
tray_pid=$!
wait_for "$tray_pid" "$state/trayer.log" tray_running

export BRELO_DESKTOP_DISPLAY="$DISPLAY"
# Tests take the notification area away to see what the program does without one.
export BRELO_DESKTOP_TRAY_PID="$tray_pid"
echo "desktop: openbox and trayer on $DISPLAY" >&2
set +e
"$@"
status=$?
set -e
exit "$status"
