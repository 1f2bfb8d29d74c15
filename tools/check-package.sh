#!/usr/bin/env bash
# Installs the Debian package on this machine as a user would (apt-get install ./FILE.deb), runs
# the tests of the installed programs against /usr, then removes the package and checks that
# nothing of it is left. Needs root and a private display (run it inside tools/with-harness.sh).
#
#   tools/check-package.sh FILE.deb TEST_INSTALL_PROGRAM
set -euo pipefail
deb="$(realpath "$1")"
tests="$(realpath "$2")"
package=brelo-screen-recorder
app_id=com.corvane.BreloScreenRecorder

if [[ $(id -u) -ne 0 ]]; then
    echo "check-package: needs root to install the package; skipped" >&2
    exit 0
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    echo "check-package: $package is installed on this machine already; remove it first" >&2
    exit 1
fi

apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"
}
listed="$(mktemp)"
removed=0
cleanup() {
    ((removed)) || apt_get remove "$package" >/dev/null 2>&1 || true
    rm -f "$listed"
}
trap cleanup EXIT

status=0
fail() {
    echo "check-package: $*" >&2
    status=1
}

echo "Package: $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb --field "$deb" Depends
apt_get install "$deb" >/dev/null
dpkg -L "$package" >"$listed"
for file in /usr/bin/brelo-screen-recorder /usr/bin/brelo-record \
    "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml" \
    "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
    "/usr/share/icons/hicolor/48x48/apps/$app_id.png" /usr/share/man/man1/brelo-record.1.gz; do
    grep -qx "$file" "$listed" || fail "dpkg -L does not list $file"
done

BRELO_INSTALLED_PREFIX=/usr "$tests" || fail "the installed programs failed their tests"

apt_get remove "$package" >/dev/null
removed=1
dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "not-installed" ||
    [[ -z "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" ]] ||
    fail "dpkg still knows $package: $(dpkg-query -W -f='${Status}' "$package")"
# Everything the package brought, files and its own folders, is gone; shared folders such as
# /usr/bin may stay.
while read -r path; do
    if [[ -e "$path" || -L "$path" ]] && [[ ! -d "$path" || "$path" == *"$package"* ]]; then
        fail "left behind after removal: $path"
    fi
done <"$listed"
((status == 0)) && echo "check-package: installed, tested and removed cleanly"
exit "$status"
