#!/usr/bin/env bash
# CPU while a 352x288 MPEG-1 Video-CD-like stream plays, the player beside mpv (software GL) on
# an X server of its own: the two take turns for BENCH_CPU_PAIRS pairs (9), each settles for 3 s
# and is measured for 10 s; prints each sample, the medians and their ratio.
#   bench/bench_cpu.sh [build folder]
# Needs a configured tree (bench_cpu and tembro-player are built here), mpv, ffmpeg, Xvfb and
# xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
fixtures=$(realpath tests/fixtures)
pairs=${BENCH_CPU_PAIRS:-9}
cmake --build "$build" --target bench_cpu tembro-player >/dev/null
for tool in mpv ffmpeg Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "  (needs $tool: scripts/install-deps.sh and apt-get install mpv ffmpeg)"; exit 1; }
done
work=$(mktemp -d /tmp/tembro-bench-cpu.XXXXXX)
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A stream of 30 s, longer than a sample: the folder loop would load a 1 s file anew every
# second, while mpv's own loop only seeks back. The program's own copy keeps its settings files
# out of the build folder.
mkdir -p "$work/prog" "$work/media"
cp "$build/tembro-player" "$work/prog/"
ffmpeg -loglevel error -stream_loop 29 -i "$fixtures/tone.dat" -c copy -f vob "$work/media/stream.dat"

exec {fd}<> <(:)
# -noreset: the server resets when its last client leaves, and a program started in that moment
# cannot connect ("could not connect to display"); one program after another is what runs here.
Xvfb -displayfd "$fd" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 10 number <&"$fd"
export DISPLAY=":$number"

echo "  load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/bench_cpu" "$work/prog/tembro-player" "$work/media" "$work/media/stream.dat" \
    "$xvfb_pid" "$pairs" 3 10
echo "  load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
