#!/usr/bin/env bash
# The real tembro-player handed a path: on its command line, then by the desktop (the desktop
# entry installed into a temporary prefix and made the default for its types in a private XDG
# data and config home, opened with xdg-open and gio open), on a virtual X display:
#   open.sh <build folder> <fixtures folder>
set -euo pipefail

build=$1 fixtures=$2
work=$(mktemp -d /tmp/tembro-open.XXXXXX)
trap 'kill "${player_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

run_name=open
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

start_display
export QT_QPA_PLATFORM=xcb
# No desktop session: neither a bus nor a desktop's own opener.
unset DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# The player says which file it plays.
export QT_LOGGING_RULES='tembro.player.debug=true'

program="$work/prog"
media="$work/media"
start="$work/start" # the folder the last run remembered
mkdir -p "$program" "$media/album" "$media/empty" "$start"
cp "$build/tembro-player" "$program/tembro-player"
# 30 s files: each is still playing, and held open, when it is looked at.
for name in "1 a.mp3" "2 b.mp3" "-x.mp3" $'new\nline.mp3'; do cp "$fixtures/long.mp3" "$media/$name"; done
cp "$fixtures/tone.avi" "$media/3 c.avi"
cp "$fixtures/long.mp3" "$media/album/first.mp3"
cp "$fixtures/long.mp3" "$media/album/second.mp3"
echo "not media" >"$media/notes.txt"
cp "$fixtures/long.mp3" "$start/z.mp3"

source "$(dirname "${BASH_SOURCE[0]}")/x-windows.sh"
quote() { printf '"%s"\r\n' "$1"; }
dir_holds() { [ "$(cat "$program/dir")" = "$(quote "$1")" ]; }
# The file the player began to play last (the debug line quotes it, a newline as \n).
playing() {
    local name=${1//$'\n'/\\n}
    grep 'tembro.player: playing' "$work/stderr" | tail -n 1 | grep -F "/$name\"" >/dev/null
}
nothing_played() { ! grep -q 'tembro.player: playing' "$work/stderr"; }
# The player has the file open: it plays what it checked, through that descriptor.
holds_open() {
    local fd
    for fd in /proc/"$player_pid"/fd/*; do
        [ "$(readlink "$fd" 2>/dev/null)" = "$1" ] && return 0
    done
    return 1
}

# start_with <arguments...>: the player, started in $media, with a window up.
start_with() {
    quote "$start" >"$program/dir"
    (cd "$media" && exec "$program/tembro-player" "$@") >"$work/stdout" 2>"$work/stderr" &
    player_pid=$!
    window=$(visible_window_id '^Tembro Player XP$') || fail "no window"
}
# Esc in the window: the exit steps save the folder shown.
exit_player() {
    local status=0
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key Escape
    timeout 20 tail --pid="$player_pid" -f /dev/null || fail "the program did not end"
    wait "$player_pid" || status=$?
    player_pid=
    [ "$status" -eq 0 ] || { tail -n 20 "$work/stderr" >&2; fail "the program ended with status $status"; }
    if grep -E -i 'segmentation|aborted|terminate called|runtime error|AddressSanitizer|QObject::|QWidget::' "$work/stderr"; then
        fail "alarming output on stderr"
    fi
}
box_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# The box that says why nothing played: it is up, then OK closes it.
close_refusal() {
    local box
    box=$(visible_window_id '^Tembro Player$') || fail "no box says why nothing played"
    # Without a window manager nobody hands the box the keyboard: a click on it does.
    xdotool mousemove --window "$box" 20 20 click 1
    wait_for "the box does not take the keyboard" box_has_focus "$box"
    xdotool key Return
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name '^Tembro Player$' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "OK did not close the box"
}

# start <what> <expected to play: full name> <folder remembered at exit> <arguments...>
plays_row() {
    local what=$1 file=$2 folder=$3
    shift 3
    step "$what"
    start_with "$@"
    wait_for "$what: $file does not play" playing "$(basename "$file")"
    wait_for "$what: the player does not hold $file open" holds_open "$file"
    exit_player
    check "$what: dir does not hold $folder" dir_holds "$folder"
}

plays_row "a file: its folder becomes the playlist and the file plays" \
    "$media/2 b.mp3" "$media" "$media/2 b.mp3"
grep -q 'tembro.player: next ".*/3 c.avi"' "$work/stderr" || fail "the loop does not go on to 3 c.avi"
plays_row "a folder: its entry 0 plays" "$media/album/first.mp3" "$media/album" "$media/album"
plays_row "a relative name with a leading dash, after --" "$media/-x.mp3" "$media" -- -x.mp3
plays_row "the same as ./-x.mp3" "$media/-x.mp3" "$media" ./-x.mp3
plays_row "a newline in the name" "$media/"$'new\nline.mp3' "$media" "$media/"$'new\nline.mp3'
plays_row "a selection of three: the first plays, the others are named on stderr" \
    "$media/1 a.mp3" "$media" "$media/1 a.mp3" "$media/2 b.mp3" "$media/album"
check "the paths ignored are not named on stderr" \
    grep -qxF "tembro-player: only the first path opens; ignored: '$media/album'" "$work/stderr"

# refused_row <what> <folder at exit> <stderr line> <arguments...>
refused_row() {
    local what=$1 folder=$2 said=$3
    shift 3
    step "$what"
    start_with "$@"
    wait_for "$what: stderr does not say \"$said\"" grep -qxF "tembro-player: $said" "$work/stderr"
    close_refusal
    exit_player
    check "$what: something played" nothing_played
    check "$what: dir does not hold $folder" dir_holds "$folder"
}
refused_row "a path that does not exist: nothing changes" "$start" \
    "\"$media/gone.mp3\" does not exist." "$media/gone.mp3"
refused_row "a type the list does not admit: its folder opens, nothing plays" "$media" \
    "\"$media/notes.txt\" is not a file the player plays: it plays .dat, .mp3, .mp2, .avi, .mpa, .mpe and .wma files." \
    notes.txt
refused_row "a device" "$start" \
    "\"/dev/zero\" is a pipe, device or socket, not a file: only files play." /dev/zero

step "an unknown option: the usage line, status 2, no window"
status=0
"$program/tembro-player" -x.mp3 >"$work/stdout" 2>"$work/stderr" || status=$?
check "an unknown option ended with status $status" [ "$status" -eq 2 ]
check "an unknown option is not said with the usage line" \
    [ "$(cat "$work/stderr")" = "tembro-player: unknown option '-x.mp3'"$'\n'"Usage: tembro-player [--] [PATH]" ]

step "the desktop: the installed entry, made the default in a private XDG home"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
export XDG_DATA_HOME="$work/xdg-data" XDG_CONFIG_HOME="$work/xdg-config"
export XDG_DATA_DIRS="$prefix/share:/usr/share" PATH="$prefix/bin:$PATH"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
# What a package's trigger does on a system: the types' index of the installed entries.
update-desktop-database "$prefix/share/applications"
entry=tembro-player.desktop
types=$(sed -n 's/^MimeType=//p' "$prefix/share/applications/$entry" | tr ';' ' ')
# Each of the playlist's formats, as the desktop's file manager types it (shared-mime-info,
# from the name and the content), is a type the entry offers the player for. A .mpa's type is
# read from its content alone: MP3 content is audio/mpeg; MP2 content has none of its own.
for fixture in tone.dat vcd.dat tone.mp3 tone.mp2 tone.avi tone.mpe tone.wma; do
    type=$(gio info -a standard::content-type "$fixtures/$fixture" | sed -n 's/^ *standard::content-type: //p')
    check "$fixture is $type, which the desktop entry does not list" grep -qw -- "$type" <<<"$types"
done
# An inserted Video CD offers the player.
check "the entry is not offered for a Video CD" bash -c "gio mime x-content/video-vcd | grep -qxF \$'\\t$entry'"
xdg-mime default "$entry" audio/mpeg
gio mime video/x-msvideo "$entry" >/dev/null
check "the entry is not the default for audio/mpeg" [ "$(xdg-mime query default audio/mpeg)" = "$entry" ]

# launched_row <what> <full name> <launcher...>: the launcher starts the installed player,
# which plays the file.
launched_row() {
    local what=$1 file=$2
    shift 2
    step "$what"
    (cd "$work" && exec "$@" "$file") >"$work/stdout" 2>"$work/stderr" &
    launcher_pid=$!
    window=$(visible_window_id '^Tembro Player XP$') || fail "$what: no window"
    player_pid=$(xdotool getwindowpid "$window")
    check "$what: the window is not the installed program's" \
        [ "$(readlink "/proc/$player_pid/exe")" = "$prefix/bin/tembro-player" ]
    wait_for "$what: $file does not play" playing "$(basename "$file")"
    wait_for "$what: the player does not hold $file open" holds_open "$file"
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key Escape
    timeout 20 tail --pid="$player_pid" -f /dev/null || fail "$what: the program did not end"
    wait "$launcher_pid" || true
    player_pid=
    check "$what: dir does not hold the file's folder" \
        [ "$(cat "$prefix/bin/dir")" = "$(quote "$media")" ]
    rm -f "$prefix/bin/dir"
}
launched_row "xdg-open an mp3" "$media/2 b.mp3" xdg-open
launched_row "gio open an avi" "$media/3 c.avi" gio open

echo "open: $checks checks passed, 0 failed"
