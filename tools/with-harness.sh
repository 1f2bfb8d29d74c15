#!/usr/bin/env bash
# Runs a command inside a private test environment: an Xvfb display, a sound server with a null
# sink "brelo_speakers" as default output and a sine source "brelo_mic" as microphone, and a D-Bus
# session bus on which no desktop service answers. Nothing touches the developer's own display,
# sound or desktop (a recording's notification stays on the private bus). All stop when the
# command ends.
#
#   tools/with-harness.sh [--size WxH] COMMAND [ARGS...]
#
# BRELO_SOUND_SERVER chooses the sound server: "pulseaudio" (the default) or "pipewire", which
# runs pipewire, wireplumber and pipewire-pulse on a private runtime folder and D-Bus session
# bus. Either way the command reaches it through PULSE_SERVER.
#
# BRELO_SOUND_SPEED (for example 1.001 or 0.99) runs the PulseAudio server on a clock of its own
# that goes that much faster than the wall clock (libfaketime), as a sound card's crystal does:
# its null sink and sine source then deliver that many more (or fewer) samples per second.
set -euo pipefail

size="${BRELO_HARNESS_SIZE:-1280x720}"
if [[ "${1:-}" == "--size" ]]; then
    size="$2"
    shift 2
fi
[[ $# -gt 0 ]] || { echo "usage: $0 [--size WxH] COMMAND [ARGS...]" >&2; exit 2; }

here="$(cd "$(dirname "$0")" && pwd)"
sound_server="${BRELO_SOUND_SERVER:-pulseaudio}"
case "$sound_server" in
pulseaudio | pipewire) ;;
*) echo "BRELO_SOUND_SERVER must be pulseaudio or pipewire, not $sound_server" >&2; exit 2 ;;
esac
if [[ -n "${BRELO_SOUND_SPEED:-}" && "$sound_server" != pulseaudio ]]; then
    echo "BRELO_SOUND_SPEED works with the pulseaudio server only" >&2
    exit 2
fi

state="$(mktemp -d /tmp/brelo-harness.XXXXXX)"
xvfb_pid=""
sound_pids=()
bus_pid=""
cleanup() {
    [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null || true
    # The servers in the reverse order of their start: clients before what they depend on.
    for ((i = ${#sound_pids[@]} - 1; i >= 0; i--)); do
        kill "${sound_pids[i]}" 2>/dev/null || true
    done
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

source "$here/xvfb.sh"
start_xvfb "$state" "$size"

# Waits until the sound server answers with the harness's devices as its defaults.
wait_for_sound() {
    local info=""
    for _ in $(seq 300); do
        info="$(pactl info 2>/dev/null || true)"
        if grep -q "^Default Sink: brelo_speakers$" <<<"$info" &&
            grep -q "^Default Source: brelo_mic$" <<<"$info"; then
            return 0
        fi
        for pid in "${sound_pids[@]}"; do
            kill -0 "$pid" 2>/dev/null || { cat "$state"/*.log >&2; return 1; }
        done
        sleep 0.1
    done
    echo "the $sound_server server did not come up with its devices" >&2
    cat "$state"/*.log >&2
    return 1
}

start_pulseaudio() {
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
    local clock=()
    if [[ -n "${BRELO_SOUND_SPEED:-}" ]]; then
        local faketime=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1
        [[ -f "$faketime" ]] || { echo "BRELO_SOUND_SPEED needs libfaketime" >&2; return 1; }
        clock=(env LD_PRELOAD="$faketime" FAKETIME="+0 x$BRELO_SOUND_SPEED" FAKETIME_NO_CACHE=1)
    fi
    "${clock[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
        --system=false -F "$state/pulse/default.pa" >"$state/pulse.log" 2>&1 &
    sound_pids+=($!)
    export PULSE_SERVER="unix:$state/pulse/native"
}

# PipeWire with its session manager and its PulseAudio front, as a desktop runs them; the
# devices are nodes of the daemon's own configuration (a null sink whose samples are 32-bit
# floats, as PipeWire's devices are, and a test-tone source).
start_pipewire() {
    local run="$state/pw-run" config="$state/pw-config"
    mkdir -p "$run" "$config/pipewire/pipewire.conf.d" "$state/pw-state" "$state/pw-data"
    chmod 700 "$run"
    cat >"$config/pipewire/pipewire.conf.d/brelo-harness.conf" <<'CONF'
context.spa-libs = {
    audiotestsrc = audiotestsrc/libspa-audiotestsrc
}
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = brelo_speakers
            node.description = Speakers
            media.class      = Audio/Sink
            audio.position   = [ FL FR ]
            object.linger    = true
            priority.session = 2000
        }
    }
    { factory = adapter
        args = {
            factory.name     = audiotestsrc
            node.name        = brelo_mic
            node.description = "Sine source at 440 Hz"
            media.class      = Audio/Source
            object.linger    = true
            priority.session = 2000
        }
    }
]
CONF
    local bus="unix:path=$state/pw-bus"
    dbus-daemon --session --nofork --nopidfile --address="$bus" >"$state/dbus.log" 2>&1 &
    sound_pids+=($!)
    for _ in $(seq 100); do
        [[ -S "$state/pw-bus" ]] && break
        sleep 0.05
    done
    # Only the servers live in the private folders; the command reaches them through the socket.
    local env=(env -u PULSE_SERVER XDG_RUNTIME_DIR="$run" XDG_CONFIG_HOME="$config"
        XDG_STATE_HOME="$state/pw-state" XDG_DATA_HOME="$state/pw-data"
        DBUS_SESSION_BUS_ADDRESS="$bus")
    "${env[@]}" pipewire >"$state/pipewire.log" 2>&1 &
    sound_pids+=($!)
    for _ in $(seq 100); do
        [[ -S "$run/pipewire-0" ]] && break
        sleep 0.05
    done
    "${env[@]}" wireplumber >"$state/wireplumber.log" 2>&1 &
    sound_pids+=($!)
    "${env[@]}" pipewire-pulse >"$state/pipewire-pulse.log" 2>&1 &
    sound_pids+=($!)
    export PULSE_SERVER="unix:$run/pulse/native"
}

"start_$sound_server"
wait_for_sound || exit 1

# The daemon forks away; it prints its address and its process id first.
dbus-daemon --config-file="$here/private-session-bus.conf" --fork --print-address=1 \
    --print-pid=1 >"$state/bus" 2>"$state/bus.log" || { cat "$state/bus.log" >&2; exit 1; }
bus_pid="$(sed -n 2p "$state/bus")"
export DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p "$state/bus")"

export DISPLAY="$display"
# An X11 session, also when the developer's own desktop is a Wayland one.
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11
export XAUTHORITY=/dev/null
export QT_QPA_PLATFORM=xcb
# Recordings keep their pieces under the cache folder: a private one, as for the rest.
export XDG_CACHE_HOME="$state/cache"
export BRELO_HARNESS_DISPLAY="$display"
echo "harness: display $display (${size}), audio $sound_server at $PULSE_SERVER, bus $DBUS_SESSION_BUS_ADDRESS" >&2
set +e
"$@"
status=$?
set -e
exit "$status"
