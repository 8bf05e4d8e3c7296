#!/usr/bin/env bash
# Fuzzes the settings file reader, then the cover reader, with libFuzzer for a set time each
# (default 60 s); not part of CI.
#   tests/fuzz/run.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/../.."
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz --target fuzz_settings fuzz_cover
corpus=$(mktemp -d)
printf '"C:\\Music"\r\n' >"$corpus/dir"
printf '"/skins/sunset.jpg"\r\n"/skins"\r\n' >"$corpus/sk"
build-fuzz/fuzz_settings -max_total_time="${1:-60}" -print_final_stats=1 "$corpus"
# The tags of the committed music with covers.
covers=$(mktemp -d)
head -c 4096 tests/fixtures/tagged.mp3 >"$covers/tagged"
head -c 4096 tests/fixtures/covered.mp3 >"$covers/covered"
build-fuzz/fuzz_cover -max_total_time="${1:-60}" -print_final_stats=1 "$covers"
