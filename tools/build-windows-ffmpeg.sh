#!/usr/bin/env bash
# Builds a small ffmpeg.exe for the Windows program's tests under Wine, from Debian's ffmpeg
# source with mingw-w64, once per machine: the result is kept in the cache and reused. Prints
# the path of ffmpeg.exe. Not for shipping: the folder to ship takes the user's or the official
# build.
#
# It has what the program's command lines ask for that builds without further libraries: screen
# grabbing (gdigrab), DirectShow microphones, MPEG-1 video with MP2 sound (.mpeg), Windows
# Media's MPEG-4 v3 with WMA (.wmv), AAC, GIF with its palette filters, and the filters of the
# merge. libx264 and libmp3lame are not in it, so the tests record WMV and MPEG; MP4, MKV, FLV,
# MOV and AVI (H.264) and the microphone piece (MP3) need the official build.
#
#   tools/build-windows-ffmpeg.sh        (the cache is ${BRELO_CACHE:-~/.cache/brelo})
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
cache="${BRELO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brelo}"
# A new list of parts makes a new build; the old one stays until the cache is cleared.
recipe_id="$(sha256sum "$0" | cut -c1-12)"
out="$cache/ffmpeg-windows-$recipe_id"
if [[ -x "$out/ffmpeg.exe" ]]; then
    echo "$out/ffmpeg.exe"
    exit 0
fi

started=$SECONDS
work="$cache/ffmpeg-windows-build"
rm -rf "$work"
mkdir -p "$work"
tools/debian-source.sh "$work" ffmpeg >&2
src="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'ffmpeg-*' | head -1)"

parts=(
    --enable-indev=gdigrab,dshow
    --enable-protocol=file,pipe
    --enable-encoder=mpeg1video,msmpeg4v3,mpeg4,gif,rawvideo,aac,mp2,wmav2,pcm_s16le
    --enable-decoder=rawvideo,bmp,h264,mpeg1video,msmpeg4v3,mpeg4,gif,aac,mp2,mp3,mp3float
    --enable-decoder=wmav2,pcm_s16le,pcm_f32le,pcm_s32le
    --enable-muxer=mp4,mov,matroska,flv,avi,mpeg1system,asf,gif,mp3,wav,null
    --enable-demuxer=mov,matroska,flv,avi,mpegps,mpegvideo,asf,gif,mp3,wav,h264,aac
    --enable-parser=h264,mpegvideo,mpegaudio,aac
    --enable-bsf=h264_mp4toannexb,aac_adtstoasc
    --enable-filter=scale,format,fps,split,palettegen,paletteuse,null,setpts,crop,pad
    --enable-filter=adelay,atrim,asetpts,amix,aresample,aformat,anull
)
mkdir -p "$work/build"
cd "$work/build"
"$src/configure" --target-os=mingw32 --arch=x86_64 --enable-cross-compile \
    --cross-prefix=x86_64-w64-mingw32- --cc=x86_64-w64-mingw32-gcc-posix --pkg-config=false \
    --disable-autodetect --disable-doc --disable-ffplay --disable-ffprobe --disable-network \
    --enable-static --disable-shared --enable-w32threads --disable-everything \
    --extra-ldflags=-static "${parts[@]}" >configure.log
make -j"${BRELO_JOBS:-2}" ffmpeg.exe >make.log 2>&1 || { tail -30 make.log >&2; exit 1; }
mkdir -p "$out"
x86_64-w64-mingw32-strip -o "$out/ffmpeg.exe" ffmpeg.exe
cd "$root"
rm -rf "$work"
echo "windows ffmpeg: built in $((SECONDS - started)) s" >&2
echo "$out/ffmpeg.exe"
