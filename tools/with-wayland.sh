#!/usr/bin/env bash
# Runs a command inside a private Wayland session, as a user of a current Linux desktop has one:
# sway on a headless output (software rendering, no input devices), a D-Bus session bus,
# PipeWire with WirePlumber, and xdg-desktop-portal with the wlroots back end, set to share the
# output without asking (a test may make its dialog decline, see below), and a sound server
# whose speakers are a null sink "brelo_speakers". The output shows one known colour. Nothing
# touches the developer's own session; all stops when the command ends.
#
#   tools/with-wayland.sh [--size WxH] COMMAND [ARGS...]
#
# sway refuses to run as root (as CI runs): then the session and the command run as an
# unprivileged user of the harness's own ("brelo-wayland"), made on first use.
#
# The portal back end is Debian's, built once from its source package with one condition
# removed: its release requires a GPU buffer format for every screen cast, which a machine
# without a GPU never offers, although the code falls back to shared-memory buffers
# (tools/build-wlr-portal.sh; a test fixture only, never shipped).
#
# BRELO_SOUND_SERVER chooses the sound server as for tools/with-harness.sh: "pulseaudio" (the
# default) or "pipewire" (the session's PipeWire with its PulseAudio front).
#
# The command sees WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, PULSE_SERVER and
# BRELO_WAYLAND_COLOUR (the colour of the screen below its first line, "#rrggbb"), and
# QT_QPA_PLATFORM=wayland; DISPLAY is unset.
# A test program's listing of its tests runs without the session.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
size="${BRELO_WAYLAND_SIZE:-1280x720}"
if [[ "${1:-}" == "--size" ]]; then
    size="$2"
    shift 2
fi
[[ $# -gt 0 ]] || { echo "usage: $0 [--size WxH] COMMAND [ARGS...]" >&2; exit 2; }
for arg in "$@"; do
    [[ "$arg" == --gtest_list_tests ]] && QT_QPA_PLATFORM=offscreen exec "$@"
done

colour="#d04020"
started_ns=$(date +%s%N)
portal_wlr="$("$here/build-wlr-portal.sh")"

state="$(mktemp -d /tmp/brelo-wayland.XXXXXX)"
chmod 755 "$state"
pids=()
cleanup() {
    # Clients before what they depend on.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

as_user=()
if [[ $(id -u) -eq 0 ]]; then
    user=brelo-wayland
    id "$user" >/dev/null 2>&1 ||
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
            "$user" 2>/dev/null || id "$user" >/dev/null
    as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups
        --reset-env)
fi
# The command may sit below a folder that only root may enter (a clone in root's home): the
# session's user is let through each folder on the way, and nothing else is opened to it.
grant_reach() {
    local path dir=""
    path="$(readlink -f "$1")"
    local IFS=/
    for part in ${path#/}; do
        dir+="/$part"
        [[ -d "$dir" ]] || break
        "${as_user[@]}" test -x "$dir" || setfacl -m "u:brelo-wayland:x" "$dir"
    done
}
if [[ ${#as_user[@]} -gt 0 ]]; then
    grant_reach "$here/.."
    [[ "$1" != */* ]] || grant_reach "$(dirname "$1")"
fi
run="$state/run"
mkdir -p "$run" "$state/config/sway" "$state/config/xdg-desktop-portal-wlr" "$state/home" \
    "$state/config/pipewire/pipewire.conf.d" "$state/pulse" \
    "$state/cache" "$state/data" "$state/statedir" "$state/logs"
chmod 700 "$run"
[[ ${#as_user[@]} -eq 0 ]] || chown -R brelo-wayland: "$state"/*

# The output shows a window of one colour, filling it, whose first line changes five times a
# second: a screen that is all but still (a still one gets no new frame from the compositor
# after the first screen cast of its session).
cat >"$state/config/sway/config" <<CONF
output HEADLESS-1 mode $size position 0 0 bg $colour solid_color
xwayland disable
default_border none
for_window [app_id="brelo-screen"] fullscreen enable
exec foot --app-id=brelo-screen --config="$state/config/foot.ini" sh -c 'printf "\\033[?25l"; while :; do printf "\\033[H%s" "\$(date +%T.%N)"; sleep 0.2; done'
CONF
cat >"$state/config/foot.ini" <<CONF
[colors]
background=${colour#\#}
foreground=ffffff
CONF
# The desktop's dialog picks the output, unless the command has written what the dialog does
# instead into $XDG_RUNTIME_DIR/brelo-share-dialog (a shell script; one that prints no output's
# name is a user who cancelled the dialog). The config reader takes a semicolon after a blank
# for the start of a comment: the command has none.
cat >"$state/config/xdg-desktop-portal-wlr/config" <<'CONF'
[screencast]
chooser_type=simple
chooser_cmd=if test -e "$XDG_RUNTIME_DIR/brelo-share-dialog"; then . "$XDG_RUNTIME_DIR/brelo-share-dialog"; else echo HEADLESS-1; fi
CONF

# The speakers: a null sink, whose monitor a recording of the system sound reads.
cat >"$state/config/pipewire/pipewire.conf.d/brelo-speakers.conf" <<'CONF'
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
]
CONF
cat >"$state/pulse/default.pa" <<PA
load-module module-native-protocol-unix socket=$state/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=brelo_speakers sink_properties=device.description=Speakers
set-default-sink brelo_speakers
PA

bus="unix:path=$run/bus"
env=(env PATH=/usr/local/bin:/usr/bin:/bin HOME="$state/home" XDG_RUNTIME_DIR="$run"
    XDG_CONFIG_HOME="$state/config" XDG_CACHE_HOME="$state/cache" XDG_DATA_HOME="$state/data"
    XDG_STATE_HOME="$state/statedir" DBUS_SESSION_BUS_ADDRESS="$bus"
    XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland LANG=C.UTF-8
    PULSE_SERVER="unix:$state/pulse/native")

# Waits (bounded) until a test passes, or a server that should be running has died.
wait_for() {
    local what="$1" pid="$2"
    shift 2
    for _ in $(seq 400); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || { echo "with-wayland: $what ended" >&2; tail -n 30 "$state"/logs/*.log >&2; return 1; }
        sleep 0.025
    done
    echo "with-wayland: $what did not come up" >&2
    tail -n 30 "$state"/logs/*.log >&2
    return 1
}
has_name() {
    "${as_user[@]}" "${env[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null |
        grep -q "boolean true"
}

"${as_user[@]}" "${env[@]}" dbus-daemon --config-file="$here/private-session-bus.conf" --nofork \
    --nopidfile --address="$bus" >"$state/logs/dbus.log" 2>&1 &
pids+=($!)
wait_for "the session bus" "${pids[-1]}" test -S "$run/bus"

"${as_user[@]}" "${env[@]}" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 WAYLAND_DISPLAY=wayland-brelo sway -c "$state/config/sway/config" \
    >"$state/logs/sway.log" 2>&1 &
pids+=($!)
# sway picks the socket's name itself; its own IPC socket comes after the output is set up.
wait_for sway "${pids[-1]}" compgen -G "$run/sway-ipc.*.sock" >/dev/null
wayland="$(cd "$run" && ls wayland-* | grep -v lock | head -n1)"
env+=(WAYLAND_DISPLAY="$wayland")
shown() {
    "${as_user[@]}" "${env[@]}" SWAYSOCK="$(echo "$run"/sway-ipc.*.sock)" swaymsg -t get_tree \
        2>/dev/null | grep -q '"app_id": "brelo-screen"'
}
wait_for "the coloured window" "${pids[-1]}" shown

"${as_user[@]}" "${env[@]}" pipewire >"$state/logs/pipewire.log" 2>&1 &
pids+=($!)
wait_for pipewire "${pids[-1]}" test -S "$run/pipewire-0"
"${as_user[@]}" "${env[@]}" wireplumber >"$state/logs/wireplumber.log" 2>&1 &
pids+=($!)
if [[ "${BRELO_SOUND_SERVER:-pulseaudio}" == pipewire ]]; then
    "${as_user[@]}" "${env[@]}" PULSE_SERVER="unix:$run/pulse/native" pipewire-pulse \
        >"$state/logs/pipewire-pulse.log" 2>&1 &
    env+=(PULSE_SERVER="unix:$run/pulse/native")
else
    "${as_user[@]}" "${env[@]}" PULSE_RUNTIME_PATH="$state/pulse" PULSE_STATE_PATH="$state/pulse" \
        PULSE_CONFIG_PATH="$state/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --disallow-exit --use-pid-file=no --system=false -F "$state/pulse/default.pa" \
        >"$state/logs/pulse.log" 2>&1 &
fi
pids+=($!)
speakers() {
    "${as_user[@]}" "${env[@]}" pactl info 2>/dev/null | grep -q "^Default Sink: brelo_speakers$"
}
wait_for "the speakers" "${pids[-1]}" speakers

"${as_user[@]}" "${env[@]}" "$portal_wlr" -c "$state/config/xdg-desktop-portal-wlr/config" \
    >"$state/logs/portal-wlr.log" 2>&1 &
pids+=($!)
wait_for "the portal back end" "${pids[-1]}" has_name org.freedesktop.impl.portal.desktop.wlr
# Where the portal keeps the restore tokens of shared screens.
"${as_user[@]}" "${env[@]}" /usr/libexec/xdg-permission-store --replace \
    >"$state/logs/permission-store.log" 2>&1 &
pids+=($!)
wait_for "the permission store" "${pids[-1]}" has_name org.freedesktop.impl.portal.PermissionStore
# Started here rather than on demand, so that it has the session's environment.
"${as_user[@]}" "${env[@]}" /usr/libexec/xdg-desktop-portal -r >"$state/logs/portal.log" 2>&1 &
pids+=($!)
wait_for "the portal" "${pids[-1]}" has_name org.freedesktop.portal.Desktop

echo "wayland: $wayland ($size, $colour) up in $((($(date +%s%N) - started_ns) / 1000000)) ms," \
    "bus $bus" >&2
set +e
# The command keeps its own environment apart from the display and the session's folders.
if [[ ${#as_user[@]} -gt 0 ]]; then
    passed=()
    while IFS= read -r -d '' var; do
        case "$var" in
        DISPLAY=* | XAUTHORITY=* | WAYLAND_DISPLAY=* | XDG_*=* | DBUS_SESSION_BUS_ADDRESS=* | HOME=* | USER=* | LOGNAME=* | QT_QPA_PLATFORM=*) ;;
        *) passed+=("$var") ;;
        esac
    done < <(env -0)
    "${as_user[@]}" env "${passed[@]}" "${env[@]:1}" WAYLAND_DISPLAY="$wayland" QT_QPA_PLATFORM=wayland \
        BRELO_WAYLAND_COLOUR="$colour" BRELO_WAYLAND_LOGS="$state/logs" "$@"
else
    env -u DISPLAY -u XAUTHORITY "${env[@]:1}" QT_QPA_PLATFORM=wayland BRELO_WAYLAND_COLOUR="$colour" \
        BRELO_WAYLAND_LOGS="$state/logs" "$@"
fi
status=$?
set -e
exit "$status"
