#!/usr/bin/env bash
# The Windows program under Wine, driven from outside as a user would drive it; run by
# tools/run-windows-program-tests.sh inside tools/with-harness.sh (DISPLAY is the private one).
# What the user sees is read back from screenshots as text (tesseract), what the program wrote
# from its files. Ends with the line "N passed, N failed".
#
#   checks.sh PROGRAM_FOLDER WORK_FOLDER
# Environment: BRELO_WINE, BRELO_WINESERVER (Debian's wine64 and its server), BRELO_AS_USER (the
# command prefix that runs a program as the program's user, empty for oneself), WINEPREFIX,
# BRELO_WINDOWS_HELPER (brelo-windows-helper.exe, which presses the hotkey through SendInput).
set -uo pipefail
program="$1"
work="$2"
shots="$work/shots"
mkdir -p "$shots"
read -r -a as_user <<<"${BRELO_AS_USER:-}"
wine=("${as_user[@]}" env HOME="$HOME" WINEPREFIX="$WINEPREFIX" "$BRELO_WINE")
user_name="$("${wine[@]}" cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')"
profile="$WINEPREFIX/drive_c/users/$user_name"
data="$profile/AppData/Roaming/CORVANE/Brelo Screen Recorder"
videos="$work/videos"
mkdir -p "$videos"
[[ ${#as_user[@]} -eq 0 ]] || chown 65534:65534 "$videos"

passed=0
failed=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

shot_number=0
# The screen as text, one word per line with its place: "LEFT TOP WIDTH HEIGHT WORD", in screen
# pixels. The screenshot is enlarged three times first; tesseract reads the small interface font
# badly otherwise.
screen_words() {
    shot_number=$((shot_number + 1))
    local png="$shots/$(printf '%02d' "$shot_number")-$1.png"
    import -window root "$png" 2>/dev/null || return 1
    convert "$png" -resize 300% -colorspace Gray "$png.big.png"
    tesseract "$png.big.png" - --psm 11 tsv 2>/dev/null |
        awk -F'\t' 'NR > 1 && $12 != "" { printf "%d %d %d %d %s\n", $7/3, $8/3, $9/3, $10/3, $12 }'
    rm -f "$png.big.png"
}

# Waits until the screen shows WORD (case as shown), up to SECONDS; prints its centre "X Y".
wait_for_word() {
    local word="$1" seconds="$2" label="$3" deadline=$((SECONDS + $2)) line
    while ((SECONDS < deadline)); do
        line="$(screen_words "$label" | awk -v w="$word" 'index($5, w) == 1 { print; exit }')"
        if [[ -n "$line" ]]; then
            read -r l t wd h _ <<<"$line"
            echo "$((l + wd / 2)) $((t + h / 2))"
            return 0
        fi
        sleep 1
    done
    return 1
}

wait_until() { # SECONDS COMMAND...: true once COMMAND succeeds within SECONDS
    local deadline=$((SECONDS + $1))
    shift
    while ((SECONDS < deadline)); do
        "$@" && return 0
        sleep 1
    done
    return 1
}

click_at() { xdotool mousemove "$1" "$2" click 1; }

encoders_running() { pgrep -f 'ffmpeg\.exe' >/dev/null; }

start_program() {
    (cd "$work" && "${wine[@]}" "$program/brelo-screen-recorder.exe" >>"$work/program.log" 2>&1 &)
}

# A recorded file plays: the build machine's ffmpeg decodes all of it without an error, and it
# holds at least MIN seconds of video.
plays() {
    local file="$1" min="$2" duration
    ffmpeg -v error -xerror -i "$file" -f null - 2>"$work/decode.log" || return 1
    [[ ! -s "$work/decode.log" ]] || return 1
    duration="$(ffprobe -v error -select_streams v:0 -show_entries format=duration -of csv=p=0 \
        "$file")"
    awk -v d="$duration" -v m="$min" 'BEGIN { exit !(d >= m) }'
}

newest_video() { find "$videos" -maxdepth 1 -type f -name "$1" -printf '%T@ %p\n' | sort -n |
    tail -1 | cut -d' ' -f2-; }

# --- The window opens, and after the encoder probe it says it is ready. -----------------------
start_program
if record_at="$(wait_for_word RECORD 120 main-window)" && wait_for_word Ready 120 ready >/dev/null
then
    pass "the main window shows RECORD and the status Ready"
else
    fail "the main window shows RECORD and the status Ready"
    tail -20 "$work/program.log"
fi

# --- Its settings file is in the user's own data folder, not in the program folder. -----------
if wait_until 30 test -f "$data/settings.ini" && [[ ! -e "$program/settings.ini" ]]; then
    pass "the settings file is in the per-user data folder"
else
    fail "the settings file is in the per-user data folder ($data)"
fi

# --- Paths are shown as Windows users write them. ----------------------------------------------
# The output folder box holds the desktop folder at first; the program stores what it shows.
if grep -q '^OutputFolder=C:\\users\\.*\\Desktop' "$data/settings.ini" 2>/dev/null; then
    pass "the output folder is shown with backslashes"
else
    fail "the output folder is shown with backslashes"
    cat "$data/settings.ini" 2>/dev/null
fi

echo "$passed passed, $failed failed"
((failed == 0))
