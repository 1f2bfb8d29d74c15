#!/usr/bin/env bash
# Lays out the Windows program's folder to ship: the two programs, the Languages folder, the
# licence texts, the Qt DLLs and plug-ins, PCRE2's DLL and mingw-w64's run-time DLLs, each DLL
# found by following what the files really import (the work windeployqt does on Windows). The encoder program is
# not part of it: a user adds the official ffmpeg.exe (or their own) beside the programs.
#
#   tools/windows-folder.sh BUILD_FOLDER OUT_FOLDER [SDK_FOLDER]
#   (BUILD_FOLDER as made by the "windows" preset; SDK_FOLDER defaults to BRELO_WINDOWS_SDK)
set -euo pipefail
build="$1"
out="$2"
sdk="${3:-${BRELO_WINDOWS_SDK:?the folder of qt6-mingw and pcre2-mingw}}"
objdump=x86_64-w64-mingw32-objdump
qt="$sdk/qt6-mingw"
# Where DLLs are looked for; what is in none of these folders (KERNEL32.dll, USER32.dll, ...)
# comes with Windows.
search=("$qt/bin" "$sdk/pcre2-mingw/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix
    /usr/x86_64-w64-mingw32/lib)

rm -rf "$out"
mkdir -p "$out/platforms" "$out/styles" "$out/tls" "$out/imageformats"
# The programs, the Languages folder and the licence texts, as the build installs them.
cmake --install "$build" --prefix "$out" >/dev/null
# The plug-ins Qt loads by name: the window system, the native look, HTTPS through Windows' own
# TLS, and the icon and animation formats.
cp "$qt/plugins/platforms/qwindows.dll" "$out/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$out/styles/"
cp "$qt/plugins/tls/qschannelbackend.dll" "$out/tls/"
cp "$qt/plugins/imageformats/"*.dll "$out/imageformats/"

# Everything those files import, and what that imports in turn.
pending=("$out"/*.exe "$out"/*/*.dll)
while ((${#pending[@]})); do
    file="${pending[0]}"
    pending=("${pending[@]:1}")
    while read -r dll; do
        [[ -e "$out/$dll" ]] && continue
        for dir in "${search[@]}"; do
            if [[ -f "$dir/$dll" ]]; then
                cp "$dir/$dll" "$out/"
                pending+=("$out/$dll")
                break
            fi
        done
    done < <("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
# Debug information stays behind; the programs are shipped as built.
for dll in "$out"/*.dll "$out"/*/*.dll; do
    x86_64-w64-mingw32-strip --strip-debug "$dll"
done
echo "$out"
