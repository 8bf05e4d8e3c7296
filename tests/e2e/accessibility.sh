#!/usr/bin/env bash
# The real tembro-player on a virtual X display, read and driven through the desktop's
# accessibility bus by an AT-SPI client, as a screen reader does:
#   accessibility.sh <tembro-player binary> <fixtures folder>
set -euo pipefail

# A session bus of our own for the whole run; it ends with the script.
if [ -z "${TEMBRO_PRIVATE_BUS:-}" ]; then
    TEMBRO_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

binary=$1 fixtures=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d /tmp/tembro-a11y.XXXXXX)
trap 'kill "${player_pid:-}" "${launcher_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

run_name=accessibility
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

start_display
export QT_QPA_PLATFORM=xcb

# The accessibility bus, as a desktop session starts it: the launcher owns org.a11y.Bus on the
# session bus, and the registry comes up on the accessibility bus when first asked for.
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || fail "no at-spi-bus-launcher (at-spi2-core)"
"$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
launcher_pid=$!
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1 && break
    kill -0 "$launcher_pid" 2>/dev/null || fail "the bus launcher ended: $(cat "$work/launcher.log")"
    sleep 0.1
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 || fail "the accessibility bus did not come up"

program="$work/prog"
media="$work/media"
mkdir -p "$program" "$media/sub"
cp "$binary" "$program/tembro-player"
cp "$fixtures/long.mp3" "$media/1 long.mp3"
cp "$fixtures/long.mp3" "$media/2 long.mp3"
cp "$fixtures/tone.mp3" "$media/sub/only.mp3"

# Qt's bridge to the accessibility bus, on whether or not a screen reader has asked for it.
(cd "$media" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$program/tembro-player") \
    >"$work/stdout" 2>"$work/stderr" &
player_pid=$!

/usr/bin/python3 "$here/atspi_client.py" "$media" "$program" || fail "the client's checks"

# Exit, pressed by the client, ends the program.
status=0
timeout 20 tail --pid="$player_pid" -f /dev/null || fail "the program did not end"
wait "$player_pid" || status=$?
player_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
[ "$(cat "$program/dir")" = "$(printf '"%s"\r\n' "$media/sub")" ] ||
    fail "dir does not hold the folder: $(od -c "$program/dir" | head -3)"
if grep -E -i 'segmentation|aborted|terminate called|runtime error|AddressSanitizer|QObject::' "$work/stderr"; then
    fail "alarming output on stderr"
fi
echo "accessibility: passed"
