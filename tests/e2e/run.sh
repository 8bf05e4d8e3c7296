#!/usr/bin/env bash
# The real tembro-player under a virtual X display, driven like a user with xdotool:
#   run.sh <tembro-player binary> <fixtures folder> <artifacts folder>
# Screenshots are kept in the artifacts folder.
set -euo pipefail

binary=$1 fixtures=$2 artifacts=$3
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/tembro-e2e.XXXXXX)
trap 'kill "${player_pid:-}" "${wm_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

run_name=e2e
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

start_display

# No session bus, and a dbus-launch on the PATH that leaves a mark: the player must not start a
# bus of its own (libdbus "autolaunches" one through dbus-launch for whoever asks first).
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR" "$work/bin"
printf '#!/bin/sh\ntouch "%s/autolaunched"\nexit 1\n' "$work" >"$work/bin/dbus-launch"
chmod +x "$work/bin/dbus-launch"
export PATH="$work/bin:$PATH"
no_bus_started() { [ ! -e "$work/autolaunched" ] || fail "the player ran dbus-launch"; }

# A fresh program folder with the real binary, and a folder of media to start in.
program="$work/prog"
media="$work/media"
mkdir -p "$program" "$media/sub"
cp "$binary" "$program/tembro-player"
for f in tone.avi tone.dat tone.mp3 tone.mp2; do cp "$fixtures/$f" "$media/$f"; done
cp "$fixtures/tone.mp3" "$media/sub/only.mp3"
cp "$fixtures/pictures/wall.bmp" "$media/wall.bmp"
# 30 s entries for the keyboard: a 1 s one would end, and the loop move on, between two keys.
long="$work/long"
mkdir -p "$long"
for f in a b c; do cp "$fixtures/long.mp3" "$long/$f.mp3"; done
# The player says which file it plays, and which folder its lists show.
export QT_LOGGING_RULES='tembro.player.debug=true;tembro.window.debug=true'

# The id of the visible window with exactly this title; fails after 10 s.
source "$(dirname "${BASH_SOURCE[0]}")/x-windows.sh"
find_window() { visible_window_id "^$1\$" || fail "no window \"$1\" appeared"; }
no_window() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# "X,Y WxH" of each visible window of the player (menus and the picture's own window too).
player_windows() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$player_pid" 2>/dev/null); do
        xdotool getwindowgeometry "$id" 2>/dev/null |
            awk '/Position:/ { p = $2 } /Geometry:/ { print p " " $2 }'
    done
}
# (grep reads to the end: with pipefail, a writer cut short by grep -q fails the pipeline.)
window_at() { player_windows | grep "^$1 " >/dev/null; }
window_is() { player_windows | grep -x "$1" >/dev/null; }
no_window_at() { ! window_at "$1"; }
covers_screen() { player_windows | grep "^0,0 1280x800\$" >/dev/null; }
no_screen_cover() { ! covers_screen; }
# The file the player began to play last.
playing() { grep 'tembro.player: playing' "$work/stderr" | tail -n 1 | grep "/$1\"\$" >/dev/null; }
# The folder the player's lists showed last.
in_folder() { grep 'tembro.window: folder' "$work/stderr" | tail -n 1 | grep "\"$1\"\$" >/dev/null; }
# Whether the window has the X keyboard focus; has_focus asks for it first.
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
has_focus() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    focused "$1"
}

start_player() {
    (cd "$media" && exec "$program/tembro-player") >"$work/stdout" 2>"$work/stderr" &
    player_pid=$!
    window=$(find_window 'Tembro Player XP')
    wait_for "the window did not take the keyboard" has_focus "$window"
    # Its client area's top left on the screen: what follows is placed from there.
    IFS=, read -r left top < <(xdotool getwindowgeometry "$window" | awk '/Position:/ { print $2 }')
}
# A point "X,Y" or a region "WxH+X+Y" of the window's client area, on the screen.
point() { echo "$(($1 + left)),$(($2 + top))"; }
region() { echo "$1+$(($2 + left))+$(($3 + top))"; }

# Client-area coordinates of the design, in pixels.
click2() { xdotool mousemove --window "$window" "$1" "$2" click --repeat 2 --delay 60 1; }
# Each key comes after what was typed or clicked before it, on the same X connection: the checks
# after it wait for what it does.
key() { xdotool key --delay 120 "$@"; }
shot() { import -window root "$artifacts/$1.png"; }
# ImageMagick's own convert, whatever else stands first on the PATH.
im=/usr/bin/convert
[ -x "$im" ] || im=convert
# Mean brightness (0..1) of a screen region WxH+X+Y.
brightness() { "$im" "$artifacts/$1.png" -crop "$2" -colorspace Gray -format '%[fx:mean]' info:; }
colour() { "$im" "$artifacts/$1.png" -format "%[pixel:p{$2}]" info:; }
# shot_colour <name> <x,y> <colour>: a screenshot shows that colour there.
shot_colour() { shot "$1" && [ "$(colour "$1" "$2")" = "$3" ]; }
# The control bar's position slider is filled past a third (beyond ~10 s of 30).
slider_past_third() { shot "$1" && above 0.72 "$(brightness "$1" "$(region 60x3 50 219)")"; }
slider_near_start() { shot "$1" && above "$(brightness "$1" "$(region 60x3 50 219)")" 0.72; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# Takes screenshot $1 until region $2 is brighter than $3 (or, with "dark", darker); 10 s at most.
wait_shot() {
    local name=$1 region=$2 level=$3 mode=${4:-bright}
    for _ in $(seq 40); do
        shot "$name"
        local b; b=$(brightness "$name" "$region")
        if [ "$mode" = dark ]; then above "$level" "$b" && return 0; else above "$b" "$level" && return 0; fi
        sleep 0.25
    done
    return 1
}

end_player() {
    local status=0
    wait "$player_pid" || status=$?
    player_pid=
    if [ "$status" -ne 0 ]; then
        grep -v -E '^ALSA|pw.conf' "$work/stderr" | tail -n 40 >&2
        fail "the program ended with status $status"
    fi
    if grep -E -i 'segmentation|aborted|terminate called|runtime error|AddressSanitizer|QObject::|QWidget::|QPainter::|QOpenGL|ASSERT' "$work/stderr"; then
        fail "alarming output on stderr"
    fi
}

quote() { printf '"%s"\r\n' "$1"; }

step "start: the window maps with the player hidden"
start_player
# On a bare X server the window stands where it asked to: its client area 165 and 450 twips
# from the screen's top left.
check "the window did not open at its design position" window_is "11,30 629x359"
wait_shot e2e-01-start "$(region 200x100 20 20)" 0.02 || fail "no skin at the top left"
checks=$((checks + 1))
check "the player ran dbus-launch" no_bus_started
# The engine warms up once the window is up, with nothing played: libmpv is loaded only for it.
engine_loaded() { grep libmpv "/proc/$player_pid/maps" >/dev/null; }
wait_for "the engine did not warm up before the first Play" engine_loaded

step "double-click the first entry of File1: tone.avi plays"
click2 400 169
wait_shot e2e-02-playing "$(region 220x190 10 10)" 0.2 || fail "no video in the player's area"
checks=$((checks + 1))

step "right-click over the video opens the popup menu"
xdotool mousemove --window "$window" 120 100 click 3
wait_for "no popup menu at the pointer" window_at "$(point 120 100)"
shot e2e-03-menu
xdotool key Escape
wait_for "Esc did not close the menu" no_window_at "$(point 120 100)"
check "Esc in the menu ended the program" kill -0 "$player_pid"

step "Full Screen covers the screen with the video; Esc brings it back"
xdotool windowfocus --sync "$window" 2>/dev/null || true
click2 400 182 # tone.dat, a 1 s Video CD stream
wait_for "a double-click on tone.dat did not play it" playing tone.dat
xdotool mousemove --window "$window" 588 216 click 1 # Full Screen
wait_shot e2e-04-fullscreen 300x200+800+500 0.1 || fail "full screen does not cover the screen"
checks=$((checks + 1))
key Escape
wait_shot e2e-05-back 300x200+800+500 0.02 dark || fail "full screen did not end"
checks=$((checks + 1))
check "Esc in full screen ended the program" kill -0 "$player_pid"

step "browse into a subfolder with a double-click in Dir1, then Esc"
# Dir1 lists "/", "tmp", the work folder, "media", then "sub".
click2 440 129
wait_for "a double-click on sub did not open it" in_folder "$media/sub"
shot e2e-06-sub
xdotool windowfocus --sync "$window" 2>/dev/null || true
key Escape
end_player
check "dir does not hold the subfolder: $(od -c "$program/dir" | head -3)" \
    [ "$(cat "$program/dir")" = "$(quote "$media/sub")" ]
check "sk written although the skin did not change" [ ! -e "$program/sk" ]

step "a second run opens in the subfolder; going back up is remembered"
start_player
shot e2e-07-second
click2 440 111 # "media", one level up
wait_for "a double-click on media did not open it" in_folder "$media"
key Escape
end_player
check "dir does not hold the parent folder" [ "$(cat "$program/dir")" = "$(quote "$media")" ]

step "Set Skin with the letter s: pick wall.bmp, OK; the skin changes at once"
start_player
key s
chooser=$(find_window 'Select a picture for skin')
xdotool windowfocus --sync "$chooser" 2>/dev/null || true
xdotool mousemove --window "$chooser" 40 145 click 1 # the first entry of its File1
# The preview (Image1, 201x161 at 128,0 of the chooser) shows the picture clicked.
preview_of_wall() {
    import -window "$chooser" "$artifacts/e2e-08-chooser.png" &&
        [ "$(colour e2e-08-chooser 228,80)" = "srgb(170,34,102)" ]
}
wait_for "the chooser does not preview wall.bmp" preview_of_wall
shot e2e-08-chooser
key Return # the default button: OK
wait_for "the new skin is not drawn" shot_colour e2e-09-skin "$(point 300 300)" "srgb(170,34,102)"
xdotool windowfocus --sync "$window" 2>/dev/null || true
key Escape
end_player
check "sk not written" [ "$(head -c 1 "$program/sk")" = '"' ]
check "sk does not hold the skin" grep -q "wall.bmp" "$program/sk"

step "a keyboard-only session in a folder of 30 s entries: p n r d w f d f a s Esc Esc"
quote "$long" >"$program/dir"
start_player
key p
wait_for "p did not play the first entry" playing a.mp3
key n
wait_for "n did not play the next entry" playing b.mp3
key r
wait_for "r did not play the previous entry" playing a.mp3
key d
wait_for "d did not move 15 s on" slider_past_third e2e-10-forward
key w
wait_for "w did not move 15 s back" slider_near_start e2e-10-rewind
# Only sound has played: there is nothing to show, so f covers nothing. The keys still reach
# the window (d moves on again), and f again takes the choice back.
key f
key d
wait_for "d after f did not move 15 s on" slider_past_third e2e-10-keyboard-fullscreen
check "f covered the screen with only sound played" no_screen_cover
key f
key a
about=$(find_window 'About Tembro Player')
shot e2e-11-about
# Without a window manager nobody hands the box the keyboard: a click on it does.
xdotool mousemove --window "$about" 20 20 click 1
wait_for "a click on About did not give it the keyboard" focused "$about"
key Return
wait_for "Return did not close About" no_window 'About Tembro Player'
xdotool windowfocus --sync "$window" 2>/dev/null || true
key s
chooser=$(find_window 'Select a picture for skin')
xdotool windowfocus --sync "$chooser" 2>/dev/null || true
key Escape
wait_for "Esc did not close the chooser" no_window 'Select a picture for skin'
check "Esc in the chooser ended the program" kill -0 "$player_pid"
xdotool windowfocus --sync "$window" 2>/dev/null || true
key Escape
end_player
check "dir changed by a session that did not browse" [ "$(cat "$program/dir")" = "$(quote "$long")" ]
check "sk lost its skin" grep -q "wall.bmp" "$program/sk"

step "under a window manager (openbox) the window opens at its design position too"
openbox >/dev/null 2>&1 &
wm_pid=$!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for "openbox did not start" wm_running
start_player
# Its client area on the screen, inside the frame openbox has put around it.
client_at() { xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x "," y }'; }
check "under openbox the window opened at $(client_at), not at its design position" \
    [ "$(client_at)" = "11,30" ]
key Escape
end_player
kill "$wm_pid"

check "the player ran dbus-launch" no_bus_started
echo "e2e: $checks checks passed, 0 failed"
