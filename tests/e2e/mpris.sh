#!/usr/bin/env bash
# The real tembro-player on a virtual X display and a private session bus, remote-controlled by
# playerctl as a desktop would (media keys, a shell's player applet):
#   mpris.sh <tembro-player binary> <fixtures folder>
set -euo pipefail

# A session bus of our own for the whole run; it ends with the script.
if [ -z "${TEMBRO_PRIVATE_BUS:-}" ]; then
    TEMBRO_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

binary=$1 fixtures=$2
work=$(mktemp -d /tmp/tembro-mpris.XXXXXX)
trap 'kill "${player_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

run_name=mpris
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

start_display
export QT_QPA_PLATFORM=xcb
# The covers the player writes for the desktop land here, and go with the work folder.
export XDG_CACHE_HOME="$work/cache"

program="$work/prog"
media="$work/media"
mkdir -p "$program" "$media/sub"
cp "$binary" "$program/tembro-player"
cp "$fixtures/long.mp3" "$media/1 long.mp3"
cp "$fixtures/tone.mp3" "$media/2 tone.mp3"
cp "$fixtures/tone.avi" "$media/3 tone.avi"
cp "$fixtures/tone.mp3" "$media/sub/only.mp3"
# The player says which file it plays, and which one it would play next.
export QT_LOGGING_RULES='tembro.player.debug=true'

# Waits (10 s at most) until the command's output is the expected text.
expect() {
    local want=$1 got=""
    shift
    for _ in $(seq 100); do
        got=$("$@" 2>/dev/null || true)
        if [ "$got" = "$want" ]; then
            checks=$((checks + 1))
            return 0
        fi
        sleep 0.1
    done
    fail "$* gave \"$got\", not \"$want\""
}
pc() { playerctl --player=tembro_player "$@"; }
# The command's output once it has one (10 s at most): a file's length is told once it is known.
known() {
    local got=""
    for _ in $(seq 100); do
        got=$("$@" 2>/dev/null || true)
        [ -n "$got" ] && break
        sleep 0.1
    done
    printf '%s' "$got"
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

source "$(dirname "${BASH_SOURCE[0]}")/x-windows.sh"
find_window() { visible_window_id '^Tembro Player XP$' || fail "no window"; }

start_player() {
    (cd "$media" && exec "$program/tembro-player") >"$work/stdout" 2>"$work/stderr" &
    player_pid=$!
    window=$(find_window)
}

end_player() {
    local status=0
    timeout 20 tail --pid="$player_pid" -f /dev/null || fail "the program did not end"
    wait "$player_pid" || status=$?
    player_pid=
    [ "$status" -eq 0 ] || { tail -n 20 "$work/stderr" >&2; fail "the program ended with status $status"; }
    if grep -E -i 'segmentation|aborted|terminate called|runtime error|AddressSanitizer|QObject::|QDBus' "$work/stderr"; then
        fail "alarming output on stderr"
    fi
}

step "the player appears on the bus as tembro_player, stopped"
start_player
expect org.mpris.MediaPlayer2.tembro_player \
    bash -c "playerctl --list-all 2>/dev/null | grep -x tembro_player | sed 's/^/org.mpris.MediaPlayer2./'"
expect Stopped pc status

step "play: the first entry plays, with its metadata"
pc play
expect Playing pc status
expect "1 long.mp3" pc metadata xesam:title
expect "file://$(printf '%s' "$media" | sed 's/ /%20/g')/1%20long.mp3" pc metadata xesam:url
length=$(known pc metadata mpris:length)
above "$length" 29000000 && above 31000000 "$length" || fail "mpris:length is $length"
checks=$((checks + 1))

step "position: read, then set"
expect 1 bash -c "awk -v p=\"\$(playerctl --player=tembro_player position)\" 'BEGIN { print (p > 0) }'"
pc position 12
expect 1 bash -c "awk -v p=\"\$(playerctl --player=tembro_player position)\" 'BEGIN { print (p >= 11.9 && p < 20) }'"

step "pause, play-pause, stop and play"
pc pause
expect Paused pc status
pc play-pause
expect Playing pc status
pc stop
expect Stopped pc status
pc play
expect Playing pc status

step "next and previous run the window's commands"
pc next
expect "2 tone.mp3" pc metadata xesam:title
pc previous
expect "1 long.mp3" pc metadata xesam:title
expect Playing pc status

step "volume"
pc volume 0.4
expect 0.400000 pc volume

step "loop and shuffle: the folder always loops, in its own order; other wishes are ignored"
expect Playlist pc loop
pc loop None || true
pc loop Track || true
expect Playlist pc loop
expect Off pc shuffle
pc shuffle On || true
expect Off pc shuffle

step "quit saves the settings and ends the program once"
# Browse into the subfolder (Dir1 lists "/", "tmp", the work folder, "media", then "sub").
xdotool mousemove --window "$window" 440 129 click --repeat 2 --delay 60 1
# The click and the Quit below travel on different channels: the Quit waits until the new folder
# is the window's playlist, when its entry is the one to play next.
expect yes bash -c "grep -qF 'tembro.player: next \"$media/sub/only.mp3\"' '$work/stderr' && echo yes"
# playerctl has no quit: the desktop's own D-Bus client calls the method.
dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tembro_player \
    /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit was not answered"
end_player
[ "$(cat "$program/dir")" = "$(printf '"%s"\r\n' "$media/sub")" ] ||
    fail "dir does not hold the subfolder: $(od -c "$program/dir" | head -3)"
expect "" bash -c "playerctl --list-all 2>/dev/null | grep -x tembro_player || true"

step "a tagged file: its title, artist, album and cover; then on to the next without a gap"
album="$work/album"
mkdir -p "$album"
cp "$fixtures/tagged.mp3" "$album/1 tagged.mp3"
cp "$fixtures/tone.mp3" "$album/2 tone.mp3"
printf '"%s"\r\n' "$album" >"$program/dir"
start_player
pc play
expect "Sine at 330 Hz" pc metadata xesam:title
expect "Tembro Test Tones" pc metadata xesam:artist
expect "Fixtures Vol. 1" pc metadata xesam:album
length=$(known pc metadata mpris:length)
above "$length" 29000000 && above 31000000 "$length" || fail "mpris:length is $length"
trackid=$(pc metadata mpris:trackid | tr -d "'") # an object path, which playerctl quotes
case $trackid in
    /org/tembro/TembroPlayer/track/*) ;;
    *) fail "track id $trackid is not the program's own" ;;
esac
art=$(pc metadata mpris:artUrl)
cover=${art#file://}
[ "$art" != "$cover" ] && [ "$(dirname "$cover")" = "$XDG_CACHE_HOME/tembro-player" ] ||
    fail "mpris:artUrl is \"$art\""
cmp -s "$cover" "$fixtures/pictures/sky.jpg" || fail "the cover file does not hold the cover"
[ "$(stat -c %a "$cover")" = 600 ] || fail "the cover file is readable by others"
# What a now-playing panel follows, across the join to the 1 s file.
playerctl --player=tembro_player metadata --follow \
    --format '{{xesam:title}}|{{mpris:length}}|{{mpris:artUrl}}' >"$work/follow" 2>/dev/null &
follow_pid=$!
expect 1 bash -c "grep -c '^Sine at 330 Hz|' '$work/follow'"
pc position 28
expect 1 bash -c "grep -q '^2 tone.mp3|' '$work/follow' && echo 1"
# The new file's length or none until it is known, never the last one's; no cover of its own;
# and the last file's title never with the new file's length.
while IFS='|' read -r title length art; do
    if [ "$title" = "Sine at 330 Hz" ]; then
        [ -z "$length" ] || above "$length" 29000000 || fail "the tagged file was told to last $length us"
        continue
    fi
    [ -z "$art" ] || fail "2 tone.mp3 was shown with the cover $art"
    [ -z "$length" ] || above 2000000 "$length" || fail "2 tone.mp3 was told to last $length us"
done <"$work/follow"
[ ! -e "$cover" ] || fail "the last file's cover was left behind"
kill "$follow_pid" 2>/dev/null || true
dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tembro_player \
    /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit was not answered"
end_player
[ -z "$(ls -A "$XDG_CACHE_HOME/tembro-player")" ] || fail "covers left in the cache"

step "a logout's SIGTERM is an Exit: the cover leaves the cache, the name the bus, and the program ends"
start_player
pc play
expect "Sine at 330 Hz" pc metadata xesam:title
art=$(known pc metadata mpris:artUrl)
cover=${art#file://}
[ -f "$cover" ] || fail "no cover file for the tagged file: \"$art\""
checks=$((checks + 1))
kill -TERM "$player_pid"
end_player
[ ! -e "$cover" ] || fail "the cover was left in the cache after SIGTERM"
[ -z "$(ls -A "$XDG_CACHE_HOME/tembro-player")" ] || fail "covers left in the cache"
expect "" bash -c "playerctl --list-all 2>/dev/null | grep -x tembro_player || true"

step "open: a file: URI, one with a byte that is not UTF-8 (%FF), then a folder; other schemes are refused"
other="$work/other"
mkdir -p "$other"
cp "$fixtures/long.mp3" "$other/a b.mp3"
cp "$fixtures/long.mp3" "$other/"$'\xff'".mp3"
start_player
pc open "file://$other/a%20b.mp3"
expect "file://$other/a%20b.mp3" pc metadata xesam:url
expect Playing pc status
pc open "file://$other/%FF.mp3"
expect "file://$other/%FF.mp3" pc metadata xesam:url
# The folder plays from its entry 0.
pc open "file://$other"
expect "file://$other/a%20b.mp3" pc metadata xesam:url
open_uri() {
    dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tembro_player \
        /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player.OpenUri "string:$1" 2>&1
}
reply=$(open_uri "http://127.0.0.1/a.mp3") && fail "an http URI was taken: $reply"
grep -q 'NotSupported.*not http: URIs' <<<"$reply" || fail "an http URI was refused as: $reply"
reply=$(open_uri "file://$other/gone.mp3") && fail "a missing file was taken: $reply"
grep -qF "\"$other/gone.mp3\" does not exist." <<<"$reply" || fail "a missing file was refused as: $reply"
checks=$((checks + 2))
expect "file://$other/a%20b.mp3" pc metadata xesam:url
dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tembro_player \
    /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit was not answered"
end_player
# The folder opened is remembered, as if browsed to.
[ "$(cat "$program/dir")" = "$(printf '"%s"\r\n' "$other")" ] ||
    fail "dir does not hold the folder opened: $(od -c "$program/dir" | head -3)"

step "without a session bus the player runs and plays as before, silently"
cp "$fixtures/tone.avi" "$media/sub/film.avi"
printf '"%s"\r\n' "$media/sub" >"$program/dir"
# The player says which file it plays.
(cd "$media/sub" && exec env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR \
    QT_LOGGING_RULES='tembro.player.debug=true' "$program/tembro-player") \
    >"$work/stdout" 2>"$work/stderr" &
player_pid=$!
window=$(find_window)
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key p # a video: the screen saver is held off by the X server alone
expect yes bash -c "grep -q 'tembro.player: playing .*/film.avi\"\$' '$work/stderr' && echo yes"
xdotool key Escape
end_player
grep -i 'dbus' "$work/stderr" && fail "the player spoke of D-Bus without a bus"
checks=$((checks + 1))

echo "mpris: $checks checks passed, 0 failed"
