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
root="$(cd "$(dirname "$0")/../.." && pwd)"
shots="$work/shots"
mkdir -p "$shots"
read -r -a as_user <<<"${BRELO_AS_USER:-}"
wine=("${as_user[@]}" env HOME="$HOME" WINEPREFIX="$WINEPREFIX" "$BRELO_WINE")
user_name="$("${wine[@]}" cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')"
profile="$WINEPREFIX/drive_c/users/$user_name"
data="$profile/AppData/Roaming/CORVANE/Brelo Screen Recorder"
# The output folder at first: the desktop, which Wine links to the user's home folder.
videos="$profile/Desktop"

# The program's user reaches the harness's sound server, whose socket lies in a folder of the
# harness's own.
pulse_socket="${PULSE_SERVER#unix:}"
chmod o+x "$(dirname "$pulse_socket")" "$(dirname "$(dirname "$pulse_socket")")"

passed=0
failed=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

# Screenshots are numbered in the order taken (the functions below run in subshells).
next_shot() { printf '%s/%03d-%s.png' "$shots" "$(find "$shots" -name '*.png' | wc -l)" "$1"; }

# The screen as text, one word per line with its place: "LEFT TOP WIDTH HEIGHT WORD", in screen
# pixels. The screenshot is enlarged three times first; tesseract reads the small interface font
# badly otherwise. It is read twice: as it is, and in black and white, which brings out the pale
# text of menus and disabled items.
screen_words() {
    local png contrast
    png="$(next_shot "$1")"
    import -window root "$png" 2>/dev/null || return 1
    for contrast in "" "-threshold 75%"; do
        # shellcheck disable=SC2086 # the option and its value are two words
        convert "$png" -resize 300% -colorspace Gray $contrast "$png.big.png"
        tesseract "$png.big.png" - --psm 11 tsv 2>/dev/null |
            awk -F'\t' 'NR > 1 && $12 != "" {
                printf "%d %d %d %d %s\n", $7/3, $8/3, $9/3, $10/3, $12 }'
    done
    rm -f "$png.big.png"
}

# Waits until the screen shows a word that begins with WORD (case as shown), up to SECONDS;
# prints its centre "X Y".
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

# The status line alone, as text: its figures are too small for tesseract on the whole screen.
# It lies below the "Output:" label, whose centre is status_origin ("X Y").
status_origin=""
status_text() {
    local png x y
    png="$(next_shot "$1")"
    read -r x y <<<"$status_origin"
    import -window root "$png" 2>/dev/null || return 1
    convert "$png" -crop "320x26+$((x + 45))+$((y + 16))" -resize 400% -colorspace Gray \
        "$png.big.png"
    tesseract "$png.big.png" - --psm 7 2>/dev/null
    rm -f "$png.big.png"
}

# Waits until the status line matches the grep pattern, up to SECONDS.
wait_for_status() {
    local deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        status_text "$3" | grep -Eq "$1" && return 0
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

# This run's processes alone, by their folder (Wine names it Z:\tmp\... or /tmp/...).
run_name="$(basename "$work")"
encoders_running() { pgrep -f "$run_name.*ffmpeg\\.exe" >/dev/null; }
encoders_ended() { ! encoders_running; }
program_pids() { pgrep -f "$run_name.*brelo-screen-recorder\\.exe" | sort; }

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

newest_video() { find "$videos/" -maxdepth 1 -type f -name "$1" -printf '%T@ %p\n' | sort -n |
    tail -1 | cut -d' ' -f2-; }

# --- The window opens, and after the encoder probe it says it is ready. -----------------------
start_program
if record_at="$(wait_for_word RECORD 120 main-window)" && wait_for_word Ready 120 ready >/dev/null
then
    pass "the main window shows RECORD and the status Ready"
    status_origin="$(wait_for_word Output: 30 output-label)"
else
    fail "the main window shows RECORD and the status Ready"
    tail -20 "$work/program.log"
fi

# --- The window carries the program's icon. ----------------------------------------------------
# Wine hands the icon that Qt gives the window to X as _NET_WM_ICON (32x32, then 16x16, ARGB).
# Its 32-pixel picture matches the ICO's own where the ICO is opaque: an SVG read by a Qt
# without the SVG plug-in would give none.
icon_matches() {
    local window
    window="$(xdotool search --onlyvisible --name 'Brelo Screen Recorder' | head -1)"
    [[ -n "$window" ]] || return 1
    paste <(xprop -id "$window" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' |
        tr ',' '\n' | sed -n '1,2{/^32$/!q1};3,1026p') \
        <(convert "$root/resources/windows/brelo.ico[2]" -depth 8 rgba:- | od -An -v -tu1 -w4) |
        awk '{ a = int($1 / 16777216); r = int($1 / 65536) % 256; g = int($1 / 256) % 256
               b = $1 % 256; if ($5 < 200) next; total++
               d = (r > $2 ? r - $2 : $2 - r) + (g > $3 ? g - $3 : $3 - g) + (b > $4 ? b - $4 : $4 - b)
               if (a >= 200 && d <= 48) same++ }
             END { printf "  icon: %d of %d opaque pixels alike\n", same, total
                   exit !(total > 100 && same >= 0.9 * total) }'
}
if icon_matches; then
    pass "the main window shows the program's icon"
else
    fail "the main window shows the program's icon"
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

# --- RECORD and STOP: a few seconds of the Wine desktop, in a file that plays. ------------------
# The test encoder has no H.264, which the start-up selects when the machine has no hardware
# encoder; the user picks WMV from the list, and the choice is stored.
read -r format_x format_y <<<"$(wait_for_word MKV 30 format)" || format_x=""
if [[ -n "$format_x" ]]; then
    click_at "$format_x" "$format_y"
    xdotool key w Return
fi
if wait_until 10 grep -q '^OutputFormat=WMV' "$data/settings.ini"; then
    pass "the format picked from the list is stored"
else
    fail "the format picked from the list is stored"
fi

# Plays, with a length between what the encoder said it had recorded (ELAPSED, seconds) and the
# time from RECORD to STOP (SPAN) with a second to spare for the stamps' rounding.
plays_for() {
    local file="$1" elapsed="$2" span="$3" duration
    plays "$file" "$elapsed" || return 1
    duration="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")"
    echo "  $file: $duration s (encoder said >= $elapsed s, RECORD to STOP $span s)"
    awk -v d="$duration" -v s="$span" 'BEGIN { exit !(d <= s + 1) }'
}

if [[ -n "${record_at:-}" ]]; then
    read -r x y <<<"$record_at"
    started_at=$(date +%s)
    click_at "$x" "$y"
    # The status shows the encoder's own count of recorded time.
    if wait_until 30 encoders_running && wait_for_status ' 0:(0[4-9]|[1-5][0-9])' 60 recording &&
        stop_at="$(wait_for_word STOP 30 stop)"; then
        read -r x y <<<"$stop_at"
        click_at "$x" "$y"
        stopped_at=$(date +%s)
        file="$(wait_until 30 encoders_ended && newest_video 'output*.wmv')"
        if [[ -n "$file" ]] && plays_for "$file" 4 $((stopped_at - started_at)); then
            pass "RECORD and STOP record the desktop into a WMV file that plays"
        else
            fail "RECORD and STOP record the desktop into a WMV file that plays (${file:-no file})"
        fi
    else
        fail "RECORD starts the encoder and STOP is offered"
    fi
    wait_for_word Ready 60 after-stop >/dev/null || fail "the window says Ready after STOP"
else
    fail "RECORD and STOP record the desktop (no RECORD button seen)"
fi

# --- The global hotkey, pressed through SendInput, starts and stops a recording. ---------------
press_hotkey() { "${wine[@]}" "$BRELO_WINDOWS_HELPER" press-hotkey V 2>/dev/null | tr -d '\r'; }
before="$(newest_video 'output*.wmv')"
started_at=$(date +%s)
if [[ "$(press_hotkey)" == 6 ]] && wait_until 30 encoders_running &&
    wait_for_status ' 0:(0[2-9]|[1-5][0-9])' 60 hotkey-recording; then
    press_hotkey >/dev/null
    stopped_at=$(date +%s)
    file="$(wait_until 30 encoders_ended && newest_video 'output*.wmv')"
    if [[ -n "$file" && "$file" != "$before" ]] && plays_for "$file" 2 $((stopped_at - started_at))
    then
        pass "Ctrl+Alt+V pressed through SendInput starts and stops a recording"
    else
        fail "Ctrl+Alt+V pressed through SendInput stops the recording into a file that plays"
    fi
else
    fail "Ctrl+Alt+V pressed through SendInput starts a recording"
fi
wait_for_word Ready 60 after-hotkey >/dev/null || true

# --- A DirectShow microphone is listed by its name and recorded with the screen. ---------------
# Wine's DirectShow reaches the harness's sine source through PulseAudio.
if mic_box_at="$(wait_for_word No 30 microphone-box)"; then
    click_at $mic_box_at
    if sine_at="$(wait_for_word Sine 30 microphone-list)"; then
        click_at $sine_at
    fi
fi
if wait_until 10 grep -qx $'AudioDevice=Sine source at 440 Hz\r' "$data/settings.ini"; then
    pass "the microphone list names the DirectShow device as it is called"
else
    fail "the microphone list names the DirectShow device as it is called"
    grep AudioDevice "$data/settings.ini"
fi
# Wine 8's DirectShow audio capture filter has no output pin ("Could not find output pin from
# audio only capture device"), so the microphone piece fails there: the window says so, and the
# video is kept: the sound ends at the start, and the rest is silent.
before="$(newest_video 'output*.wmv')"
read -r x y <<<"${record_at:-0 0}"
started_at=$(date +%s)
click_at "$x" "$y"
stopped_at=$started_at
if wait_until 30 encoders_running && wait_for_status ' 0:(0[2-9]|[1-5][0-9])' 60 mic-recording &&
    stop_at="$(wait_for_word STOP 30 mic-stop)"; then
    click_at $stop_at
    stopped_at=$(date +%s)
fi
message_at="$(wait_for_word silent 60 mic-message)"
file="$(wait_until 60 encoders_ended && newest_video 'output*.wmv')"
if [[ -n "$message_at" && -n "$file" && "$file" != "$before" ]] &&
    plays_for "$file" 2 $((stopped_at - started_at)); then
    pass "a microphone that cannot record is reported, and the video is kept"
else
    fail "a microphone that cannot record is reported, and the video is kept (${file:-no file})"
fi
[[ -z "$message_at" ]] || xdotool mousemove $message_at key Return

# --- brelo-record.exe records for the seconds it is given and prints the file. -----------------
# The folder is given with forward slashes, as Windows takes them too; the path printed has the
# backslashes that Windows users write.
printed="$(cd "$work" && timeout 120 "${wine[@]}" "$program/brelo-record.exe" --seconds 3 \
    --format wmv --output-folder "C:/users/$user_name/Desktop" 2>"$work/record.log" |
    tr -d '\r')"
file="$videos/${printed##*\\}"
if [[ "$printed" == "C:\\users\\$user_name\\Desktop\\output"*.wmv ]] && plays "$file" 2.5 &&
    awk -v d="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")" \
        'BEGIN { exit !(d <= 4) }'; then
    pass "brelo-record.exe --seconds 3 writes a 3-second WMV and prints its path with backslashes"
else
    fail "brelo-record.exe --seconds 3 writes a 3-second WMV and prints its path ($printed)"
    tail -5 "$work/record.log"
fi

# --- Its help and its complaints go to the standard streams, never to a message box. ------------
# Under Wine the program has no console window, as under Windows when started with
# CREATE_NO_WINDOW: a message box would wait for a click, and the timeout would end it.
help_code=0
helped="$(cd "$work" && timeout 60 "${wine[@]}" "$program/brelo-record.exe" --help 2>/dev/null |
    tr -d '\r')" || help_code=$?
bad_code=0
(cd "$work" && timeout 60 "${wine[@]}" "$program/brelo-record.exe" --no-such-option \
    >/dev/null 2>"$work/bad-option.log") || bad_code=$?
if [[ $help_code -eq 0 && "$helped" == *"--output-folder <DIR>"* && $bad_code -eq 2 ]] &&
    grep -q "Unknown option 'no-such-option'" "$work/bad-option.log"; then
    pass "brelo-record.exe prints its help and a wrong option's complaint, and ends"
else
    fail "brelo-record.exe prints its help and a wrong option's complaint, and ends (help: exit \
$help_code, wrong option: exit $bad_code)"
    tail -3 "$work/bad-option.log"
fi

# --- A language change restarts the program through start.bat, in the new language. -----------
# Waits until the program runs as a process other than those given; prints its ids.
wait_for_new_program() {
    local old="$1" deadline=$((SECONDS + 60)) now
    while ((SECONDS < deadline)); do
        now="$(program_pids)"
        if [[ -n "$now" && -z "$(comm -12 <(echo "$old") <(echo "$now"))" ]]; then
            echo "$now"
            return 0
        fi
        sleep 0.5
    done
    return 1
}
# Clicks MENU in the menu bar, then its ITEM.
choose_from_menu() {
    local menu_at item_at
    menu_at="$(wait_for_word "$1" 30 "$3-menu")" && click_at $menu_at &&
        item_at="$(wait_for_word "$2" 30 "$3-item")" && click_at $item_at
}
# Answers the question that shows WORD with its default button. Without a window manager the
# keys go to the window under the pointer.
answer_yes() {
    local question_at
    question_at="$(wait_for_word "$1" 30 "$2")" && xdotool mousemove $question_at key Return
}
before="$(program_pids)"
# The list has the keyboard focus; typing a name selects it, Return confirms the dialog and
# then the question to restart.
if choose_from_menu Help Language language && dialog_at="$(wait_for_word Interface 30 dialog)"
then
    xdotool mousemove $dialog_at type --delay 50 Deutsch
    xdotool key Return
    answer_yes Restart restart-question
fi
if wait_for_new_program "$before" >/dev/null && wait_for_word AUFNAHME 120 german >/dev/null &&
    [[ -f "$data/start.bat" ]]; then
    pass "a new language restarts the program through start.bat, in that language"
else
    fail "a new language restarts the program through start.bat, in that language"
fi

# --- Reset to Defaults restarts it with the settings file gone: English again. ------------------
# Wine's cmd.exe keeps start.bat open for as long as the program it started runs (Windows' own
# reads it line by line), so a second restart from that program can't replace the script under
# Wine. The user ends the restarted program and starts it anew first.
choose_from_menu Datei Beenden exit
program_ended() { [[ -z "$(program_pids)" ]]; }
wait_until 60 program_ended || fail "the program ends through Datei > Beenden"
start_program
wait_for_word Bereit 120 german-again >/dev/null
before="$(program_pids)"
choose_from_menu Einstellungen Standardwerte reset && answer_yes Anwendung reset-question
if wait_for_new_program "$before" >/dev/null && wait_for_word RECORD 120 english >/dev/null &&
    ! grep -q '^LanguageFile=' "$data/settings.ini" 2>/dev/null; then
    pass "Reset to Defaults restarts the program with the default settings"
else
    fail "Reset to Defaults restarts the program with the default settings"
fi


echo "$passed passed, $failed failed"
((failed == 0))
