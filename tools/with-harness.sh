#!/usr/bin/env bash
# Runs a command inside a private test environment: an Xvfb display, a PulseAudio server with a
# null sink as default output and a sine source as microphone, and a D-Bus session bus on which
# no desktop service answers. Nothing touches the developer's own display, sound or desktop
# (a recording's notification stays on the private bus). All stop when the command ends.
#
#   tools/with-harness.sh [--size WxH] COMMAND [ARGS...]
set -euo pipefail

size="${BRELO_HARNESS_SIZE:-1280x720}"
if [[ "${1:-}" == "--size" ]]; then
    size="$2"
    shift 2
fi
[[ $# -gt 0 ]] || { echo "usage: $0 [--size WxH] COMMAND [ARGS...]" >&2; exit 2; }

here="$(cd "$(dirname "$0")" && pwd)"
state="$(mktemp -d /tmp/brelo-harness.XXXXXX)"
xvfb_pid=""
pulse_pid=""
bus_pid=""
cleanup() {
    [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null || true
    [[ -n "$pulse_pid" ]] && kill "$pulse_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display number nobody uses: Xvfb picks a free one and writes it to the given descriptor.
exec {dispfd}>"$state/display"
Xvfb -displayfd "$dispfd" -screen 0 "${size}x24" -nolisten tcp -noreset \
    >"$state/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$state/display" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$state/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
exec {dispfd}>&-
display=":$(head -n1 "$state/display")"
[[ "$display" != ":" ]] || { echo "Xvfb did not report a display" >&2; exit 1; }

mkdir -p "$state/pulse"
cat >"$state/pulse/default.pa" <<PA
load-module module-native-protocol-unix socket=$state/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=brelo_speakers sink_properties=device.description=Speakers
set-default-sink brelo_speakers
load-module module-sine-source source_name=brelo_mic frequency=440
set-default-source brelo_mic
PA
export PULSE_RUNTIME_PATH="$state/pulse"
export PULSE_STATE_PATH="$state/pulse"
export PULSE_CONFIG_PATH="$state/pulse"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --system=false -F "$state/pulse/default.pa" >"$state/pulse.log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER="unix:$state/pulse/native"
for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    kill -0 "$pulse_pid" 2>/dev/null || { cat "$state/pulse.log" >&2; exit 1; }
    sleep 0.1
done
pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start" >&2; cat "$state/pulse.log" >&2; exit 1; }

# The daemon forks away; it prints its address and its process id first.
dbus-daemon --config-file="$here/private-session-bus.conf" --fork --print-address=1 \
    --print-pid=1 >"$state/bus" 2>"$state/bus.log" || { cat "$state/bus.log" >&2; exit 1; }
bus_pid="$(sed -n 2p "$state/bus")"
export DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p "$state/bus")"

export DISPLAY="$display"
export XAUTHORITY=/dev/null
export QT_QPA_PLATFORM=xcb
export BRELO_HARNESS_DISPLAY="$display"
echo "harness: display $display (${size}), audio $PULSE_SERVER, bus $DBUS_SESSION_BUS_ADDRESS" >&2
set +e
"$@"
status=$?
set -e
exit "$status"
