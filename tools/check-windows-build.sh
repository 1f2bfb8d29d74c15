#!/usr/bin/env bash
# Compiles with mingw-w64 every file of the program that needs no Qt, so the Windows build can't
# drift away unnoticed even where no Qt for Windows is at hand. The files are those CMakeLists.txt
# builds into the program for Windows (the subsystems it names, the platform interface and the
# Windows back end); a file needs Qt when it or a header it reaches includes one of Qt's. PCRE2 for
# Windows is no more at hand than Qt (it comes with the cross-built Qt), so a file that reaches
# its header is left to that build as well.
set -euo pipefail
cd "$(dirname "$0")/.."
cxx="${BRELO_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}"
out="${1:-build-ci/windows}"
mkdir -p "$out"

# The same lists as CMakeLists.txt: its subsystems, then src/platform/ and src/platform/windows/.
read -r -a subsystems < <(sed -n 's/^set(BRELO_SUBSYSTEMS \(.*\))$/\1/p' CMakeLists.txt)
((${#subsystems[@]})) || { echo "windows build: no BRELO_SUBSYSTEMS in CMakeLists.txt" >&2; exit 1; }
files=()
for sub in "${subsystems[@]}"; do
    files+=(src/"$sub"/*.cpp)
done
files+=(src/platform/*.cpp src/platform/windows/*.cpp)

# True when FILE, or a header of the project it includes (directly or through others), includes
# one of Qt's headers or PCRE2's.
declare -A seen=()
needs_qt() {
    local file="$1" header
    [[ -n "${seen[$file]:-}" ]] && return 1
    seen[$file]=1
    grep -q '^\s*#\s*include\s*<\(Q\|pcre2\.h\)' "$file" && return 0
    while read -r header; do
        [[ -f "src/$header" ]] && needs_qt "src/$header" && return 0
    done < <(sed -n 's/^\s*#\s*include\s*"\([^"]*\)".*/\1/p' "$file")
    return 1
}

flags=(-std=c++20 -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Werror -O1 -I src
    -DUNICODE -D_UNICODE)
status=0
compiled=0
with_qt=0
for f in "${files[@]}"; do
    [[ -f "$f" ]] || continue
    seen=()
    if needs_qt "$f"; then
        with_qt=$((with_qt + 1))
        continue
    fi
    o="$out/$(echo "${f#src/}" | tr / _).o"
    if "$cxx" "${flags[@]}" -c "$f" -o "$o"; then
        compiled=$((compiled + 1))
    else
        echo "windows build: $f does not compile" >&2
        status=1
    fi
done
echo "windows build: $compiled Qt-free files compile ($with_qt need Qt or PCRE2)"
exit "$status"
