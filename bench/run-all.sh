#!/usr/bin/env bash
# Runs every benchmark and prints the figures: start-up, listing, next-file gap, memory, CPU and a
# soak. Each figure is measured beside its reference in the same run. Needs a built tree
# (scripts/test.sh builds one); mpv from Debian is used for comparison when it is installed.
#   bench/run-all.sh [build folder]   (BENCH_SOAK=N sets the soak's advances; 0 skips it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
fixtures=$(realpath tests/fixtures)
runs=${BENCH_RUNS:-15}
work=$(mktemp -d /tmp/tembro-bench.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
read -r -t 10 number <&"$fd"
export DISPLAY=":$number"

summary() { # name unit < samples
    sort -n | awk -v name="$1" -v unit="$2" '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%-44s median %8.2f %s  (min %.2f, max %.2f)\n", name, m, unit, v[1], v[NR]
        print m > "/dev/stderr" }'
}
median_of() { summary "$1" "$2" 2>&1 >/dev/tty | tail -n 1; }
rss_kb() { awk '/VmRSS/ { print $2 }' "/proc/$1/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

mkdir -p "$work/prog" "$work/media"
cp "$build/tembro-player" "$work/prog/"
# A Video-CD-like stream of 30 s: a 1 s file would be loaded anew every second by the folder
# loop, while mpv's own loop only seeks back.
if command -v ffmpeg >/dev/null; then
    ffmpeg -loglevel error -stream_loop 29 -i "$fixtures/tone.dat" -c copy -f vob "$work/media/stream.dat"
else
    for _ in $(seq 30); do cat "$fixtures/tone.dat"; done >"$work/media/stream.dat"
fi

echo "== 1. start-up: exec to window mapped, under Xvfb, $runs runs each"
: >"$work/ours" ; : >"$work/bare"
for _ in $(seq "$runs"); do
    (cd "$work/media" && "$build/bench/bench_mapwait" "Tembro Player XP" "$work/prog/tembro-player") >>"$work/ours"
    "$build/bench/bench_mapwait" "Bare Reference" "$build/bench/bench_bare_window" >>"$work/bare"
done
ours=$(summary "  Tembro Player XP" ms <"$work/ours" 2>"$work/m1"; cat "$work/m1" >/dev/null)
bare=$(summary "  bare Qt window of the same size" ms <"$work/bare" 2>"$work/m2")
echo "$ours"; echo "$bare"
awk -v a="$(cat "$work/m1")" -v b="$(cat "$work/m2")" 'BEGIN { printf "  ratio (median) %.2fx   (goal <= 1.5x)\n", a / b }'

echo "== 2. listing"
"$build/bench/bench_listing" 2>/dev/null

echo "== 3. next-file gap"
"$build/bench/bench_gap" 32 2>/dev/null | grep -v -E 'ALSA|pw.conf'

echo "== 4. memory (resident), 5. CPU while playing a 352x288 MPEG-1 Video-CD-like stream"
start_ours() {
    (cd "$work/media" && exec "$work/prog/tembro-player") >/dev/null 2>&1 &
    ours_pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tembro Player XP$' | head -n 1)
}
"$build/bench/bench_bare_window" >/dev/null 2>&1 & bare_pid=$!
start_ours
sleep 2
bare_idle=$(rss_kb "$bare_pid"); ours_idle=$(rss_kb "$ours_pid")
kill "$bare_pid"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key p # plays the stream, the folder's only entry
sleep 3
t0=$(cpu_ticks "$ours_pid"); sleep 10; t1=$(cpu_ticks "$ours_pid")
ours_playing=$(rss_kb "$ours_pid")
ours_cpu=$(awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", 100 * t / hz / 10 }')
kill "$ours_pid"; wait "$ours_pid" 2>/dev/null || true
printf '  %-42s %8d KB\n' "bare window, idle" "$bare_idle" "Tembro Player XP, idle" "$ours_idle"
awk -v a="$ours_idle" -v b="$bare_idle" 'BEGIN { printf "  idle ratio %.2fx   (goal <= 1.5x the bare window)\n", a / b }'
printf '  %-42s %8d KB\n' "Tembro Player XP, playing" "$ours_playing"
if command -v mpv >/dev/null; then
    # Like the player, mpv looks for a sound output and falls back to none.
    mpv --no-config --really-quiet --vo=gpu --gpu-api=opengl --gpu-sw=yes --hwdec=no --audio-fallback-to-null=yes --loop-file=inf \
        --geometry=239x211 "$work/media/stream.dat" >/dev/null 2>&1 &
    mpv_pid=$!
    sleep 3
    m0=$(cpu_ticks "$mpv_pid"); sleep 10; m1=$(cpu_ticks "$mpv_pid")
    mpv_playing=$(rss_kb "$mpv_pid")
    mpv_cpu=$(awk -v t="$((m1 - m0))" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", 100 * t / hz / 10 }')
    kill "$mpv_pid"; wait "$mpv_pid" 2>/dev/null || true
    printf '  %-42s %8d KB\n' "mpv playing, same file, software GL" "$mpv_playing"
    awk -v a="$ours_playing" -v b="$bare_idle" -v c="$mpv_playing" \
        'BEGIN { printf "  playing: %d KB against bare + mpv = %d KB   (goal <=)\n", a, b + c }'
    printf '  CPU: Tembro Player XP %s %% of a core, mpv %s %%\n' "$ours_cpu" "$mpv_cpu"
    awk -v a="$ours_cpu" -v b="$mpv_cpu" 'BEGIN { if (b > 0) printf "  CPU ratio %.2fx   (goal <= 1.1x)\n", a / b }'
else
    echo "  (mpv is not installed: apt-get install mpv for the comparison figures)"
    printf '  CPU: Tembro Player XP %s %% of a core\n' "$ours_cpu"
fi

soak=${BENCH_SOAK:-10000}
if [ "$soak" -gt 0 ]; then
    echo "== 6. soak"
    "$build/bench/bench_soak" "$soak" 2>/dev/null | grep -v -E 'ALSA|pw.conf'
fi
