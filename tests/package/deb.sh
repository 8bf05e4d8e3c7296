#!/usr/bin/env bash
# The Debian package, built, checked and installed as a user would have it:
#   tests/package/deb.sh BUILD_DIR FIXTURES
# It packs the built tree with cpack, has lintian find nothing to say (info tags too), checks that apt
# resolves its dependencies, installs it with dpkg into a throw-away root (the machine's own is
# left alone: other work runs on it), runs the installed program as a user who cannot write its
# folder, so that its settings go to ~/.config/tembro-player/, and purges it, leaving no file.
set -euo pipefail

build=$1 fixtures=$2
# Running the program as another user takes root (as scripts/test.sh has, or through sudo).
[ "$(id -u)" -eq 0 ] || { echo "deb: skipped: not root"; exit 77; }
work=$(mktemp -d /tmp/tembro-deb.XXXXXX)
trap 'kill ${player_pid:-} ${bus_pid:-} ${xvfb_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "deb: FAIL: $*" >&2; exit 1; }
step() { echo "deb: $*"; }
# Another user than root, who owns nothing of the package: nobody.
user=65534

step "cpack makes tembro-player_1.00_amd64.deb"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$work/out/tembro-player_1.00_amd64.deb
[ -f "$deb" ] || fail "no $deb: $(ls "$work/out")"

step "its dependencies: libmpv (opened at run time) and what dpkg-shlibdeps found"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libmpv2 libqt6widgets6 libqt6opengl6 libqt6dbus6 libfontconfig1 libcdio19 libiso9660-11 libc6; do
    grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt cannot resolve the package's dependencies"; }

# Its hardening (bind now, fortified functions, no needless sections) is told at the info level.
step "lintian: no tag at all, info and pedantic ones included"
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$deb" \
    >"$work/lintian.log" 2>&1 || true
if grep -v '^running with root' "$work/lintian.log" | grep -q .; then
    grep -v '^running with root' "$work/lintian.log" >&2
    fail "lintian"
fi

step "dpkg installs it into a throw-away root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
before=$(cd "$root" && find . | LC_ALL=C sort)
# Its dependencies are this machine's, not the empty root's: the program runs on them.
dpkg --root="$root" --force-depends --install "$deb" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg --install"; }
installed=$(dpkg --root="$root" -L tembro-player | LC_ALL=C sort)
for file in /usr/bin/tembro-player /usr/share/applications/tembro-player.desktop \
    /usr/share/metainfo/org.tembro.TembroPlayer.metainfo.xml \
    /usr/share/icons/hicolor/32x32/apps/tembro-player.png \
    /usr/share/icons/hicolor/256x256/apps/tembro-player.png \
    /usr/share/man/man1/tembro-player.1.gz /usr/share/doc/tembro-player/copyright \
    /usr/share/doc/tembro-player/changelog.gz; do
    grep -qx "$file" <<<"$installed" || fail "the package does not install $file"
    [ -f "$root$file" ] || fail "$file is not in the root"
done
zcat "$root/usr/share/man/man1/tembro-player.1.gz" | grep -q '^\.TH TEMBRO-PLAYER 1' ||
    fail "the manual page is not one"

step "the installed program runs as a user who cannot write its folder"
chmod 0755 "$work"
home=$work/home
media=$work/media
mkdir -p "$home" "$media/sub"
cp "$fixtures/long.mp3" "$media/1 long.mp3"
chown -R "$user:$user" "$home" "$media"
as_user() { setpriv --reuid="$user" --regid="$user" --clear-groups -- "$@"; }
as_user test ! -w "$root/usr/bin" || fail "user $user can write the program's folder"
exec {fd}<> <(:)
# -noreset: the server resets when its last client leaves, and a program started in that moment
# cannot connect ("could not connect to display"); one program after another is what runs here.
Xvfb -displayfd "$fd" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 10 number <&"$fd" || fail "Xvfb did not start"
export DISPLAY=":$number"
# The user's own session bus, where the player is driven as a desktop would.
{ read -r bus && read -r bus_pid; } < <(as_user dbus-daemon --session --fork --print-address=1 \
    --print-pid=1) || fail "no bus for the user"
(cd "$media" && exec setpriv --reuid="$user" --regid="$user" --clear-groups -- \
    env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$bus" \
    QT_QPA_PLATFORM=xcb "$root/usr/bin/tembro-player") >"$work/stdout" 2>"$work/stderr" &
player_pid=$!
call() {
    as_user env DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --print-reply \
        --dest=org.mpris.MediaPlayer2.tembro_player /org/mpris/MediaPlayer2 "$@"
}
status() {
    call org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player \
        string:PlaybackStatus 2>/dev/null | sed -n 's/.*string "\(.*\)"/\1/p'
}
expect_status() {
    for _ in $(seq 200); do
        [ "$(status)" = "$1" ] && return 0
        kill -0 "$player_pid" 2>/dev/null || { cat "$work/stderr" >&2; fail "the program ended"; }
        sleep 0.1
    done
    fail "the player is not $1 but \"$(status)\""
}
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tembro Player XP$' | head -n 1) ||
    fail "no window"
expect_status Stopped
call org.mpris.MediaPlayer2.Player.Play >/dev/null
expect_status Playing
# Into the subfolder, so that there is a folder to keep (Dir1 lists "/", "tmp", the work folder,
# "media", then "sub"), then Esc: the key comes after the clicks on the same X connection.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool mousemove --window "$window" 440 129 click --repeat 2 --delay 60 1
xdotool key Escape
timeout 20 tail --pid="$player_pid" -f /dev/null || fail "the program did not end"
code=0
wait "$player_pid" || code=$?
player_pid=
[ "$code" -eq 0 ] || { tail -n 20 "$work/stderr" >&2; fail "the program ended with status $code"; }

settings=$home/.config/tembro-player
[ "$(cat "$settings/dir")" = "$(printf '"%s"\r\n' "$media/sub")" ] ||
    fail "dir does not hold the folder played: $(od -c "$settings/dir" 2>&1 | head -3)"
[ "$(stat -c '%u %a' "$settings/dir")" = "$user 600" ] ||
    fail "dir is not the user's alone: $(stat -c '%U %a' "$settings/dir")"
[ "$(stat -c '%u %a' "$settings")" = "$user 700" ] || fail "the settings folder is open to others"
[ -z "$(find "$root/usr" -newer "$work/dpkg.log" -print -quit)" ] ||
    fail "the run wrote into the installed tree: $(find "$root/usr" -newer "$work/dpkg.log")"

step "dpkg purges it, leaving no file behind"
dpkg --root="$root" --purge tembro-player >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg --purge"; }
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | LC_ALL=C sort)
[ "$left" = "$(grep -v '^./var/lib/dpkg' <<<"$before")" ] || fail "left behind:"$'\n'"$left"
dpkg --root="$root" -s tembro-player >/dev/null 2>&1 && fail "dpkg still knows the package"

echo "deb: 1 passed, 0 failed"
