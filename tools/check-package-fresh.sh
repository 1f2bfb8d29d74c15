#!/usr/bin/env bash
# Installs the Debian package into a throw-away Debian 12 root made with mmdebstrap, as on a
# machine that has never seen the build: apt must find every dependency on its own. Then the
# installed brelo-record records the private display from inside that root, and removing the
# package must leave nothing of it behind. Downloads some hundred megabytes, so it is not part of
# script/test. Needs root and a private display (run it inside tools/with-harness.sh).
#
#   tools/check-package-fresh.sh FILE.deb [MIRROR]
set -euo pipefail
deb="$(realpath "$1")"
mirror="${2:-http://deb.debian.org/debian}"
[[ $(id -u) -eq 0 ]] || { echo "check-package-fresh: needs root" >&2; exit 2; }
[[ -n "${DISPLAY:-}" ]] || { echo "check-package-fresh: needs DISPLAY (tools/with-harness.sh)" >&2; exit 2; }
command -v mmdebstrap >/dev/null || { echo "check-package-fresh: apt-get install mmdebstrap" >&2; exit 2; }

work="$(mktemp -d /tmp/brelo-fresh.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp "$deb" "$work/package.deb"
# What runs inside the fresh root. The X display is reached through its abstract socket, which
# a chroot shares with the host.
cat >"$work/inside.sh" <<'INSIDE'
set -eu
export LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq /tmp/package.deb >/dev/null
echo "installed: $(dpkg-query -W -f='${Package} ${Version} ${Installed-Size} KiB' brelo-screen-recorder)"
dpkg -L brelo-screen-recorder >/tmp/listed
if ldd /usr/lib/brelo-screen-recorder/brelo-* | grep "not found"; then exit 1; fi
mkdir -p /tmp/out
brelo-record --seconds 1 --area 0,0,320x240 --output-folder /tmp/out
ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 /tmp/out/output.mp4
apt-get remove -y -qq brelo-screen-recorder >/dev/null
left=0
while read -r path; do
    case "$path" in
    *brelo*) [ ! -e "$path" ] || { echo "left behind: $path"; left=1; } ;;
    *) [ -d "$path" ] || [ ! -e "$path" ] || { echo "left behind: $path"; left=1; } ;;
    esac
done </tmp/listed
[ "$left" -eq 0 ] && echo "removed without a trace"
exit "$left"
INSIDE
mmdebstrap --variant=apt --quiet \
    --customize-hook="copy-in $work/package.deb $work/inside.sh /tmp" \
    --customize-hook="chroot \"\$1\" env DISPLAY=$DISPLAY sh /tmp/inside.sh" \
    bookworm "$work/root" "$mirror"
echo "check-package-fresh: the package installed, recorded and removed cleanly on a fresh Debian 12"
