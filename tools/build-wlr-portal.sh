#!/usr/bin/env bash
# Builds Debian's wlroots portal back end for the Wayland tests and prints the program's path.
# Debian's release asks for a GPU buffer format before every screen cast, which a machine
# without a GPU never offers, although its code falls back to shared-memory buffers; the one
# condition is removed. Built once into the cache folder (several tests may ask at once) and
# never installed or shipped.
#
#   tools/build-wlr-portal.sh          (BRELO_WLR_PORTAL_CACHE: the folder, by default
#                                       /var/tmp/brelo-wlr-portal)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cache="${BRELO_WLR_PORTAL_CACHE:-/var/tmp/brelo-wlr-portal}"
program="$cache/build/xdg-desktop-portal-wlr"
mkdir -p "$cache"
exec {lock}>"$cache/lock"
flock "$lock"
if [[ ! -x "$program" ]]; then
    rm -rf "$cache/src" "$cache/build"
    "$here/debian-source.sh" "$cache/src" xdg-desktop-portal-wlr >"$cache/build.log" 2>&1 ||
        { cat "$cache/build.log" >&2; exit 1; }
    src="$(echo "$cache"/src/xdg-desktop-portal-wlr-*/)"
    file="$src/src/screencast/screencast.c"
    grep -q 'screencast_version >= 3 &&' "$file" ||
        { echo "build-wlr-portal: the GPU format condition is not where it was" >&2; exit 1; }
    sed -i 's/(cast->ctx->state->screencast_version >= 3 &&/(0 \&\&/' "$file"
    { meson setup "$cache/build" "$src" -Dsystemd=disabled -Dman-pages=disabled &&
        ninja -C "$cache/build"; } >>"$cache/build.log" 2>&1 ||
        { tail -n 40 "$cache/build.log" >&2; rm -rf "$cache/build"; exit 1; }
fi
# The unprivileged user of the tests runs it from here.
chmod -R a+rX "$cache"
echo "$program"
