#!/usr/bin/env bash
# Builds Qt 6 (qtbase) and PCRE2 for 64-bit Windows from Debian's source packages with Debian's
# mingw-w64, into the cache, and prints the folder that holds them (qt6-mingw/, pcre2-mingw/), for
# BRELO_WINDOWS_SDK. About 40 minutes on two cores, once per machine; tools/windows-sdk.sh takes a
# ready copy instead when there is one. Needs Debian's Qt 6 of the same version on the build
# machine (its moc, rcc and uic serve the Windows build too).
#
#   tools/build-windows-sdk.sh          (the cache is ${BRELO_CACHE:-~/.cache/brelo})
#
# BRELO_SDK_TESTLIB=ON adds Qt Test.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
# Qt itself is built without a Qt for Windows in sight.
unset BRELO_WINDOWS_SDK
cache="${BRELO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brelo}"
jobs="${BRELO_JOBS:-2}"
sdk="$cache/windows-sdk-built"
if [[ -f "$sdk/.built" ]]; then
    echo "$sdk"
    exit 0
fi

started=$SECONDS
work="$cache/windows-sdk-build"
rm -rf "$work" "$sdk"
mkdir -p "$work" "$sdk"
# The security update's PCRE2 source files were not all on the mirror; 10.42-1 is the release's.
tools/debian-source.sh "$work" qt6-base pcre2=10.42-1 >&2
qt_src="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -1)"
pcre2_src="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'pcre2-*' | head -1)"

# Debian's source leaves out Wintab (its licence forbids changes), which the Windows platform
# plug-in includes: without it the plug-in has no tablet pen pressure, and nothing else changes.
patch -d "$qt_src" -p1 <"$root/tools/qtbase-no-wintab.patch" >&2

# The project's toolchain, and Qt's own look-ups confined to the Windows libraries.
toolchain="$work/toolchain.cmake"
cat >"$toolchain" <<TOOLCHAIN
include("$root/cmake/mingw-w64.cmake")
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN

host=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
cmake -S "$qt_src" -B "$work/qt-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$sdk/qt6-mingw" "${host[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_pkg_config=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF \
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_testlib="${BRELO_SDK_TESTLIB:-OFF}" \
    -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_androiddeployqt=OFF -DFEATURE_openssl=OFF -DFEATURE_openssl_runtime=OFF \
    -DFEATURE_schannel=ON -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF -DFEATURE_icu=OFF \
    -DFEATURE_glib=OFF -DFEATURE_freetype=OFF -DFEATURE_jpeg=OFF -DFEATURE_system_zlib=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_doubleconversion=OFF >"$work/qt-configure.log"
cmake --build "$work/qt-build" -j "$jobs" >"$work/qt-build.log" 2>&1 ||
    { tail -30 "$work/qt-build.log" >&2; exit 1; }
cmake --install "$work/qt-build" >/dev/null
# The DLLs without their debug information, as they are shipped.
find "$sdk/qt6-mingw" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-debug {} +

cmake -S "$pcre2_src" -B "$work/pcre2-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$sdk/pcre2-mingw" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF -DPCRE2_BUILD_PCRE2_8=ON \
    -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF >"$work/pcre2-configure.log"
cmake --build "$work/pcre2-build" -j "$jobs" >"$work/pcre2-build.log" 2>&1 ||
    { tail -30 "$work/pcre2-build.log" >&2; exit 1; }
cmake --install "$work/pcre2-build" >/dev/null
# pkg-config files that hold wherever the folder is moved.
sed -i 's|^prefix=.*|prefix=${pcfiledir}/../..|' "$sdk"/pcre2-mingw/lib/pkgconfig/*.pc

rm -rf "$work"
touch "$sdk/.built"
echo "windows sdk: built in $((SECONDS - started)) s" >&2
echo "$sdk"
