#!/usr/bin/env bash
# Prints the folder that holds Qt 6 and PCRE2 for Windows (qt6-mingw/, pcre2-mingw/), for
# BRELO_WINDOWS_SDK. The ready copy in ../shared/windows-sdk/ (beside the clone, as in CI) is
# unpacked into the cache once; without it tools/build-windows-sdk.sh builds the same from
# Debian's sources (about 40 minutes on two cores, once per machine).
#
#   tools/windows-sdk.sh          (the cache is ${BRELO_CACHE:-~/.cache/brelo})
set -euo pipefail
cd "$(dirname "$0")/.."
cache="${BRELO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brelo}"
ready="${BRELO_READY_WINDOWS_SDK:-../shared/windows-sdk}"

if [[ -f "$ready/qt6-mingw.tar.xz" && -f "$ready/pcre2-mingw.tar.xz" ]]; then
    sdk="$cache/windows-sdk-ready"
    # Unpacked again only when the ready copy changes.
    stamp="$(stat -c '%s %Y' "$ready/qt6-mingw.tar.xz" "$ready/pcre2-mingw.tar.xz" | tr '\n' ' ')"
    if [[ "$(cat "$sdk/.unpacked" 2>/dev/null)" != "$stamp" ]]; then
        rm -rf "$sdk"
        mkdir -p "$sdk"
        tar -xJf "$ready/qt6-mingw.tar.xz" -C "$sdk"
        tar -xJf "$ready/pcre2-mingw.tar.xz" -C "$sdk"
        echo "$stamp" >"$sdk/.unpacked"
        echo "windows sdk: unpacked the ready copy from $ready" >&2
    fi
    echo "$sdk"
else
    BRELO_CACHE="$cache" tools/build-windows-sdk.sh
fi
