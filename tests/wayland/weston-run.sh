#!/usr/bin/env bash
# Runs a command as a client of a Wayland compositor of its own: weston's headless backend (no
# screen, no input devices; pixman draws the output), 1280x800, on a private runtime folder, so
# that nothing of the desktop the tests run on is seen or touched.
#   weston-run.sh COMMAND [ARGUMENT...]
set -euo pipefail

runtime=$(mktemp -d /tmp/tembro-wayland.XXXXXX)
chmod 0700 "$runtime"
trap 'kill "${weston_pid:-}" 2>/dev/null || true; wait "${weston_pid:-}" 2>/dev/null || true; rm -rf "$runtime"' EXIT

socket=tembro-test
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --use-pixman --width=1280 \
    --height=800 --socket="$socket" --no-config --idle-time=0 --log="$runtime/weston.log" &
weston_pid=$!
# The socket's lock file is taken once weston listens.
for _ in $(seq 100); do
    [ -S "$runtime/$socket" ] && [ -e "$runtime/$socket.lock" ] && break
    kill -0 "$weston_pid" 2>/dev/null || { cat "$runtime/weston.log" >&2; exit 1; }
    sleep 0.1
done
[ -S "$runtime/$socket" ] || { echo "weston did not listen" >&2; exit 1; }

status=0
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    "$@" || status=$?
exit "$status"
