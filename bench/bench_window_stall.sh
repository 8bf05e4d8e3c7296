#!/usr/bin/env bash
# The window's thread while a 60 fps stream plays, on X11 (Xvfb) and on Wayland (weston's
# headless backend), one after the other. Needs ffmpeg (the stream), Xvfb and weston.
#   bench/bench_window_stall.sh [build folder] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-10}
echo "== the window's thread, 60 fps in the player's area, ${seconds} s"
echo "-- X11 (Xvfb, software GL)"
xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb QT_LOGGING_RULES='qt.qpa.*=false' \
    "$build/bench/bench_window_stall" "$seconds"
echo "-- Wayland (weston, headless)"
QT_LOGGING_RULES='qt.qpa.*=false' tests/wayland/weston-run.sh \
    "$build/bench/bench_window_stall" "$seconds"
