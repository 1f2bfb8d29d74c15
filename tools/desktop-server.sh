#!/usr/bin/env bash
# A private desktop with several monitors and a window manager, for the tests of the capture area.
# Xvfb can't serve them: its RandR keeps one monitor whatever --setmonitor says. Xorg with the
# dummy video driver has 16 virtual outputs that xrandr arranges into real monitors, which
# x11grab records like any display; openbox frames the windows and keeps the EWMH lists.
# Xorg with a configuration of our own needs root, as in CI.
#
#   tools/desktop-server.sh start STATE_DIR   starts both, prints the display (":N"); exits 3
#                                             when this machine can't run them (not root, no Xorg)
#   tools/desktop-server.sh layout NAME       arranges the monitors of $DISPLAY:
#                                             single    1920x1080 at 0,0
#                                             side      1920x1080 at 0,0 and 1920x1080 at 1920,0
#                                             stacked   1920x1080 at 0,0 and 1280x1024 below at 320,1080
#                                             right     1280x1024 at 0,0 and the primary 1920x1080
#                                                       at 1280,0
#   tools/desktop-server.sh stop STATE_DIR
set -euo pipefail

die() { echo "desktop-server: $*" >&2; exit 1; }

start() {
    local state="$1"
    mkdir -p "$state"
    if [[ $(id -u) -ne 0 ]]; then
        echo "desktop-server: Xorg with the dummy driver needs root" >&2
        exit 3
    fi
    command -v Xorg >/dev/null && command -v openbox >/dev/null && command -v xrandr >/dev/null ||
        { echo "desktop-server: Xorg, openbox or xrandr missing (script/bootstrap)" >&2; exit 3; }
    [[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]] ||
        { echo "desktop-server: xserver-xorg-video-dummy missing (script/bootstrap)" >&2; exit 3; }
    cat >"$state/xorg.conf" <<CONF
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
    Option "BlankTime" "0"
    Option "StandbyTime" "0"
    Option "SuspendTime" "0"
    Option "OffTime" "0"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 4096 2160
    EndSubSection
EndSection
CONF
    mkdir -p "$state/conf.d"
    exec {dispfd}>"$state/display"
    Xorg -config "$state/xorg.conf" -configdir "$state/conf.d" -logfile "$state/xorg.log" \
        -displayfd "$dispfd" -nolisten tcp -noreset -novtswitch -sharevts -s 0 -dpms \
        >"$state/xorg.out" 2>&1 &
    echo $! >"$state/xorg.pid"
    for _ in $(seq 200); do
        [[ -s "$state/display" ]] && break
        kill -0 "$(cat "$state/xorg.pid")" 2>/dev/null || { cat "$state/xorg.out" >&2; die "Xorg ended"; }
        sleep 0.05
    done
    exec {dispfd}>&-
    local display=":$(head -n1 "$state/display")"
    [[ "$display" != ":" ]] || die "Xorg did not report a display"
    export DISPLAY="$display" XAUTHORITY=/dev/null

    # openbox reads no user's configuration: its own folders live in the state folder.
    XDG_CONFIG_HOME="$state/config" XDG_CACHE_HOME="$state/cache" \
        openbox --sm-disable >"$state/openbox.log" 2>&1 &
    echo $! >"$state/openbox.pid"
    for _ in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        kill -0 "$(cat "$state/openbox.pid")" 2>/dev/null || { cat "$state/openbox.log" >&2; die "openbox ended"; }
        sleep 0.05
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || die "openbox did not start"
    layout side
    echo "$display"
}

mode() {
    # Modes of our own for the outputs that have none (all but the first); made once.
    local name="$1"; shift
    xrandr --newmode "$name" "$@" 2>/dev/null || true
    for output in DUMMY0 DUMMY1; do
        xrandr --addmode "$output" "$name" 2>/dev/null || true
    done
}

layout() {
    mode brelo1920x1080 172.80 1920 2040 2248 2576 1080 1081 1084 1118 -hsync +vsync
    mode brelo1280x1024 108.88 1280 1360 1496 1712 1024 1025 1028 1060 -hsync +vsync
    case "$1" in
    single) xrandr --output DUMMY0 --primary --mode brelo1920x1080 --pos 0x0 --output DUMMY1 --off ;;
    side) xrandr --output DUMMY0 --primary --mode brelo1920x1080 --pos 0x0 \
        --output DUMMY1 --mode brelo1920x1080 --pos 1920x0 ;;
    stacked) xrandr --output DUMMY0 --primary --mode brelo1920x1080 --pos 0x0 \
        --output DUMMY1 --mode brelo1280x1024 --pos 320x1080 ;;
    right) xrandr --output DUMMY0 --primary --mode brelo1920x1080 --pos 1280x0 \
        --output DUMMY1 --mode brelo1280x1024 --pos 0x0 ;;
    *) die "unknown layout $1" ;;
    esac
}

stop() {
    local state="$1"
    for name in openbox xorg; do
        if [[ -s "$state/$name.pid" ]]; then
            local pid
            pid="$(cat "$state/$name.pid")"
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
            kill -9 "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$state"
}

case "${1:-}" in
start) start "${2:?state folder}" ;;
layout) layout "${2:?layout name}" ;;
stop) stop "${2:?state folder}" ;;
*) echo "usage: $0 start STATE_DIR | layout NAME | stop STATE_DIR" >&2; exit 2 ;;
esac
