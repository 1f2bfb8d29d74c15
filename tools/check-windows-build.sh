#!/usr/bin/env bash
# Compiles the rules that every platform shares, and the Windows backends, with mingw-w64, so the
# Windows build can't drift away unnoticed. Qt-free files only: the Windows bindings use Win32
# and the standard library.
set -euo pipefail
cd "$(dirname "$0")/.."
cxx="${BRELO_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}"
out="${1:-build-ci/windows}"
mkdir -p "$out"

# Files that decide things: pure standard library, shared by both platforms.
shared=(
    src/recording/CaptureCommands.cpp src/recording/LineSplitter.cpp src/recording/OutputMonitor.cpp
    src/store/IniFile.cpp src/store/SettingsIni.cpp src/store/DataFolder.cpp src/store/FileBytes.cpp
    src/store/TextEncoding.cpp
    src/localisation/Catalogue.cpp src/localisation/LanguageIds.cpp
    src/encoders/EncoderChoice.cpp src/capture_area/MonitorChoice.cpp
    src/audio/WaveUtils.cpp src/audio/MicrophoneListing.cpp src/audio/InputRecordThread.cpp
    src/platform/MixFormat.cpp src/platform/ColorScheme.cpp src/platform/CodePage.cpp
    src/capture_area/RegionRules.cpp src/capture_area/WindowPicking.cpp
    src/platform/WindowGeometry.cpp src/desktop/HotkeyRules.cpp
)
mapfile -t windows < <(find src/platform/windows -name '*.cpp' | sort)

status=0
for f in "${shared[@]}" "${windows[@]}"; do
    o="$out/$(echo "${f#src/}" | tr / _).o"
    if ! "$cxx" -std=c++20 -Wall -Wextra -Wshadow -Werror -O1 -I src -c "$f" -o "$o"; then
        echo "windows build: $f does not compile" >&2
        status=1
    fi
done
[[ $status -eq 0 ]] && echo "windows build: ${#shared[@]} shared and ${#windows[@]} Windows files compile"
exit "$status"
