#!/usr/bin/env bash
# Runs every benchmark and prints the figures: start-up, listing, what the screen shows (first
# Play, Next, the folder loop's gap), the joint between two tracks, memory, CPU and a soak. Each
# figure is measured beside its reference in the same run. What the screen shows and the joints
# are measured twice: with no sound device (every player falls back to mpv's null output) and
# with a sound server, as on a desktop (PulseAudio with a null sink, started by the benchmark on
# a private runtime folder; see bench/SoundSetup.h). Needs a configured tree (scripts/test.sh
# makes one; the benchmark programs are built here when they are not yet); installs mpv (the
# reference), ffmpeg (the test streams) and PulseAudio with its tools (the sound server, and
# parec to record it) when they are missing.
#   bench/run-all.sh [build folder]   (BENCH_RUNS=N sets the start-ups of the start-up timing;
#                                      BENCH_CPU_PAIRS=N the CPU timing's pairs;
#                                      BENCH_SOAK=N the soak's advances; 0 skips it;
#                                      BENCH_SCREEN_RUNS=N the start-ups of the screen timing;
#                                      BENCH_MEMORY_SECONDS=N the length of the memory loop)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
fixtures=$(realpath tests/fixtures)
runs=${BENCH_RUNS:-21}
work=$(mktemp -d /tmp/tembro-bench.XXXXXX)
need=()
command -v mpv >/dev/null || need+=(mpv)
command -v ffmpeg >/dev/null || need+=(ffmpeg)
command -v pulseaudio >/dev/null || need+=(pulseaudio)
command -v parec >/dev/null || need+=(pulseaudio-utils)
if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
# The benchmark programs are not part of the tree's default build.
cmake --build "$build" --target benchmarks >/dev/null

exec {fd}<> <(:)
# -noreset: the server resets when its last client leaves, and a program started in that moment
# cannot connect ("could not connect to display"); one program after another is what runs here.
Xvfb -displayfd "$fd" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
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
pss_kb() { awk '/^Pss:/ { print $2 }' "/proc/$1/smaps_rollup"; }
# What the process alone holds: pages no other process maps (Xvfb, for one, maps GL's driver).
uss_kb() { awk '/^Private_(Clean|Dirty):/ { k += $2 } END { print k }' "/proc/$1/smaps_rollup"; }

mkdir -p "$work/prog" "$work/media"
cp "$build/tembro-player" "$work/prog/"
# A Video-CD-like stream of 30 s: a 1 s file would be loaded anew every second by the folder
# loop, while mpv's own loop only seeks back.
if command -v ffmpeg >/dev/null; then
    ffmpeg -loglevel error -stream_loop 29 -i "$fixtures/tone.dat" -c copy -f vob "$work/media/stream.dat"
else
    for _ in $(seq 30); do cat "$fixtures/tone.dat"; done >"$work/media/stream.dat"
fi

echo "== 1. start-up under Xvfb, $runs runs each: exec to window mapped, and to its first frame on the screen"
: >"$work/ours" ; : >"$work/bare"
for _ in $(seq "$runs"); do
    (cd "$work/media" && "$build/bench/bench_mapwait" "Tembro Player XP" "$work/prog/tembro-player") >>"$work/ours"
    "$build/bench/bench_mapwait" "Bare Reference" "$build/bench/bench_bare_window" >>"$work/bare"
done
startup() { # column label goal
    local ours bare
    ours=$(cut -d' ' -f"$1" "$work/ours" | summary "  Tembro Player XP, $2" ms 2>"$work/m1")
    bare=$(cut -d' ' -f"$1" "$work/bare" | summary "  bare Qt window of the same size, $2" ms 2>"$work/m2")
    echo "$ours"; echo "$bare"
    awk -v a="$(cat "$work/m1")" -v b="$(cat "$work/m2")" -v g="$3" \
        'BEGIN { printf "  ratio (median) %.2fx   (%s)\n", a / b, g }'
}
startup 1 "mapped" "goal <= 1.5x"
startup 2 "first frame" "what the eye sees; the bare window paints no text"

echo "== 2. listing"
"$build/bench/bench_listing" 2>/dev/null

echo "== 3. what the screen shows: solid-colour streams (green, then magenta, 3 s, MPEG-1 352x288"
echo "   with sound), the screen read with XShm; mpv's own idle player opens the same streams"
mkdir -p "$work/colours" "$work/album"
for colour in green:00ff00 magenta:ff00ff; do
    ffmpeg -loglevel error -f lavfi -i "color=c=0x${colour#*:}:size=352x288:rate=25:duration=3" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
        -c:v mpeg1video -b:v 600k -c:a mp2 -b:a 64k -ac 1 -f vob "$work/colours/${colour%%:*}.dat"
done
screen_runs=${BENCH_SCREEN_RUNS:-3}
sounds=(null server)
sound_label() { [ "$1" = null ] && echo "no sound device (mpv's null output)" || echo "a sound server (PulseAudio, null sink)"; }
mkdir -p "$work/prog-screen"; cp "$build/tembro-player" "$work/prog-screen/" # no dir file: starts in the folder it runs in
for sound in "${sounds[@]}"; do
    : >"$work/screen-ours-$sound"; : >"$work/screen-mpv-$sound"
done
# The two ways take turns, so that a change in the machine's load falls on both alike.
for _ in $(seq "$screen_runs"); do
    for sound in "${sounds[@]}"; do
        BENCH_SOUND=$sound "$build/bench/bench_screen" ours "$work/prog-screen/tembro-player" "$work/colours" 10 >>"$work/screen-ours-$sound"
        BENCH_SOUND=$sound "$build/bench/bench_screen" mpv "$work/colours/green.dat" "$work/colours/magenta.dat" 10 >>"$work/screen-mpv-$sound"
    done
done
# The median of each figure's medians over the runs (a run's first Play is one sample).
figure() { awk -v f="$2" '$1 == f && $2 != "-" { print $2 }' "$1" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; else print "-" }'; }
worst() { awk -v f="$2" '$1 == f && $4 > w { w = $4 } END { print w + 0 }' "$1"; }
compare() { # sound label figure goal [mpv's figure, when it has another name]
    local ours mpv theirs=${5:-$3}
    ours=$(figure "$work/screen-ours-$1" "$3"); mpv=$(figure "$work/screen-mpv-$1" "$theirs")
    awk -v l="$2" -v a="$ours" -v b="$mpv" -v g="$4" -v wa="$(worst "$work/screen-ours-$1" "$3")" \
        -v wb="$(worst "$work/screen-mpv-$1" "$theirs")" 'BEGIN {
        printf "  %-44s %8.1f ms   mpv %8.1f ms", l, a, b
        if (b > 0) printf "   ratio %.2fx", a / b
        printf "   (%s)\n", g
        printf "  %-44s %8.1f ms   mpv %8.1f ms\n", "  the slowest of them", wa, wb }'
}
for sound in "${sounds[@]}"; do
    echo "  -- with $(sound_label "$sound")"
    if [ "$sound" = null ]; then goal="goal <= 1.5x mpv's open"; else goal="goal <= 1.0x mpv's open"; fi
    compare "$sound" "first Play 1.5 s after start, to first frame" first_play "$goal"
    # Our next entry is opened ahead: the fair reference is mpv going on to an entry already in its
    # playlist; its cold open of the next file is shown beside it.
    compare "$sound" "Next to the first frame of the next file" next "goal <= 1.2x mpv's queued playlist-next" next_queued
    compare "$sound" "  the same, beside mpv opening it cold" next "loadfile replace; no goal"
    compare "$sound" "folder loop: last frame to first of next" loop_gap "goal <= 10 ms"
done
echo "  (each a median over $screen_runs start-ups; the loop gap includes the ~1-2 ms between two screen reads;"
echo "  keys are typed with XTest, timed from the moment the key goes down)"
echo "  internal: end of file to playback start, as the player's events report it:"
"$build/bench/bench_gap" 32 2>/dev/null | grep -v -E 'ALSA|pw.conf' | sed 's/^/  /'

echo "== 3b. the joint between two tracks of an album (1 s tones): with no sound device the sound is"
echo "   written to a PCM file, with a sound server its sink is recorded"
for i in 1 2; do
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" \
        -c:a libmp3lame -b:a 128k -ac 1 "$work/album/track$i.mp3"
done
for sound in "${sounds[@]}"; do
    ours_joint=$(BENCH_SOUND=$sound QT_QPA_PLATFORM=offscreen "$build/bench/bench_joint" play "$work/album" "$work/ours-$sound.pcm" 2>/dev/null | awk '{ print $2 }')
    mpv_joint=$(BENCH_SOUND=$sound QT_QPA_PLATFORM=offscreen "$build/bench/bench_joint" mpv "$work/album/track1.mp3" "$work/album/track2.mp3" "$work/mpv-$sound.pcm" 2>/dev/null | awk '{ print $2 }')
    printf '  %-6s longest silence between the tracks: Tembro Player XP %s ms, mpv (its playlist) %s ms   (goal: at most 5 ms added)\n' \
        "$sound" "$ours_joint" "$mpv_joint"
done

echo "== 3c. the loop's joints frame by frame: each file's start-to-start time on the screen against"
echo "   its length (the green and magenta 3 s streams, 12 joints); mpv's own playlist beside it"
for sound in "${sounds[@]}"; do
    echo "  -- with $(sound_label "$sound")"
    for player in ours mpv; do
        if [ "$player" = ours ]; then args=(ours "$work/prog-screen/tembro-player" 12); else args=(mpv 12); fi
        BENCH_SOUND=$sound "$build/bench/bench_frame_joints" "${args[@]}" | awk -v who="$player" '
            /^# sound/ { next }
            /^#/ { print "  " who " " substr($0, 3); next }
            { printf "  %-4s median |offset| %s ms (min %s, max %s) over %s joints, mean %s ms   (goal: every joint within 10 ms)\n",
                     who, $2, $3, $4, $5, $6 }'
    done
done

echo "== 4. memory (resident) while playing a 352x288 MPEG-1 Video-CD-like stream"
source tests/e2e/x-windows.sh
find_ours() {
    visible_window_id '^Tembro Player XP$' ||
        { echo "no window of Tembro Player XP appeared" >&2; return 1; }
}
start_ours() {
    (cd "$work/media" && exec "$work/prog/tembro-player") >/dev/null 2>&1 &
    ours_pid=$!
    window=$(find_ours)
}
"$build/bench/bench_bare_window" >/dev/null 2>&1 & bare_pid=$!
start_ours
sleep 3 # the engine warms up once the window has painted
bare_idle=$(rss_kb "$bare_pid"); ours_idle=$(rss_kb "$ours_pid")
bare_pss=$(pss_kb "$bare_pid"); ours_pss=$(pss_kb "$ours_pid")
bare_uss=$(uss_kb "$bare_pid"); ours_uss=$(uss_kb "$ours_pid")
kill "$bare_pid"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key p # plays the stream, the folder's only entry
sleep 13
ours_playing=$(rss_kb "$ours_pid"); ours_playing_pss=$(pss_kb "$ours_pid")
kill "$ours_pid"; wait "$ours_pid" 2>/dev/null || true
printf '  %-42s %8d KB RSS %8d KB PSS %8d KB USS\n' "bare window, idle" "$bare_idle" "$bare_pss" \
    "$bare_uss" "Tembro Player XP, idle, engine warm" "$ours_idle" "$ours_pss" "$ours_uss"
awk -v a="$ours_idle" -v b="$bare_idle" -v c="$ours_pss" -v d="$bare_pss" -v e="$ours_uss" \
    -v f="$bare_uss" 'BEGIN {
    printf "  idle: %.1f MB RSS, %.1f MB PSS, %.1f MB USS above the bare window   (goal <= the engine'"'"'s own ~50 MB)\n",
        (a - b) / 1024, (c - d) / 1024, (e - f) / 1024 }'
printf '  %-42s %8d KB RSS %8d KB PSS\n' "Tembro Player XP, playing" "$ours_playing" "$ours_playing_pss"
if command -v mpv >/dev/null; then
    # Like the player, mpv looks for a sound output and falls back to none.
    mpv --no-config --really-quiet --vo=gpu --gpu-api=opengl --gpu-sw=yes --hwdec=no --audio-fallback-to-null=yes --loop-file=inf \
        --geometry=239x211 "$work/media/stream.dat" >/dev/null 2>&1 &
    mpv_pid=$!
    sleep 13
    mpv_playing=$(rss_kb "$mpv_pid"); mpv_playing_pss=$(pss_kb "$mpv_pid")
    kill "$mpv_pid"; wait "$mpv_pid" 2>/dev/null || true
    printf '  %-42s %8d KB RSS %8d KB PSS\n' "mpv playing, same file, software GL" "$mpv_playing" \
        "$mpv_playing_pss"
    # PSS is the goal's measure: shared libraries are counted once, not in each process.
    awk -v a="$ours_playing_pss" -v b="$bare_pss" -v c="$mpv_playing_pss" -v d="$ours_playing" \
        -v e="$bare_idle" -v f="$mpv_playing" 'BEGIN {
        printf "  playing: %d KB PSS against bare + mpv = %d KB PSS   (goal <=); RSS %d against %d KB\n",
            a, b + c, d, e + f }'
else
    echo "  (mpv is not installed: apt-get install mpv for the comparison figures)"
fi

echo "== 4b. memory looping a mixed folder of 2 s files beside mpv looping it, RSS, PSS and anonymous memory"
"$build/bench/bench_memory" "$build/tembro-player" "$build/bench/bench_bare_window" 2>/dev/null | sed 's/^/  /'

echo "== 5. CPU while playing that stream, beside mpv, taking turns on an X server of their own"
bench/bench_cpu.sh "$build"

echo "== 5b. exit while a file plays: the window's closing, and the process's end after it"
"$build/bench/bench_exit" "$build/tembro-player" "$work/media" 5 2>/dev/null | sed 's/^/  /'

soak=${BENCH_SOAK:-10000}
if [ "$soak" -gt 0 ]; then
    echo "== 6. soak"
    "$build/bench/bench_soak" "$soak" 2>/dev/null | grep -v -E 'ALSA|pw.conf'
fi
