#!/usr/bin/env bash
# Fetches and unpacks Debian source packages (with Debian's patches applied) into a folder, using
# package lists of its own: the machine's apt set-up gains no deb-src entry and is left as it is.
#
#   tools/debian-source.sh FOLDER PACKAGE[=VERSION]...
set -euo pipefail
dest="$1"
shift
mkdir -p "$dest"
dest="$(cd "$dest" && pwd)"
state="$(mktemp -d /tmp/brelo-apt-src.XXXXXX)"
trap 'rm -rf "$state"' EXIT
mkdir -p "$state/lists/partial"
# Debian's own entries, as source entries.
for f in /etc/apt/sources.list.d/*.sources; do
    grep -q '^Types:.*\bdeb\b' "$f" || continue
    sed 's/^Types:.*/Types: deb-src/' "$f"
    echo
done >"$state/src.sources"
[[ -s "$state/src.sources" ]] || { echo "debian-source: no Debian entries in /etc/apt" >&2; exit 1; }
apt=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$state/parts"
    -o "Dir::State::Lists=$state/lists" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
mkdir -p "$state/parts"
mv "$state/src.sources" "$state/parts/"
apt-get "${apt[@]}" update -qq
cd "$dest"
apt-get "${apt[@]}" source -qq "$@"
