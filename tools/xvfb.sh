# Sourced by the harness scripts (tools/with-harness.sh, tools/with-display.sh).
#
#   start_xvfb STATE_DIR WxH
#
# Starts Xvfb of that size on a display number nobody uses, with its files in STATE_DIR; sets
# xvfb_pid and display (":N"), or exits with what Xvfb said.
start_xvfb() {
    local state="$1" size="$2" dispfd
    # Xvfb picks a free number and writes it to the given descriptor.
    exec {dispfd}>"$state/display"
    Xvfb -displayfd "$dispfd" -screen 0 "${size}x24" -nolisten tcp -noreset \
        >"$state/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec {dispfd}>&-
    # A loaded machine takes seconds to start one.
    for _ in $(seq 300); do
        [[ -s "$state/display" ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || { cat "$state/xvfb.log" >&2; exit 1; }
        sleep 0.1
    done
    display=":$(head -n1 "$state/display")"
    [[ "$display" != ":" ]] || { echo "Xvfb did not report a display" >&2; exit 1; }
}
