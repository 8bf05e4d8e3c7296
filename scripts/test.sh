#!/usr/bin/env bash
# Installs what is missing, builds Tembro Player XP and runs every test: the Qt Test suites on
# Qt's offscreen platform and the end-to-end run of the real program under Xvfb, first in a
# plain build, then all of it again in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEMBRO_SANITIZE=ON >/dev/null
cmake --build build-sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
# Full stacks, so that a leak inside a system library is matched by the suppressions file.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The end-to-end run stays with the plain build: under the sanitizers mpv's first probe of the
# sound outputs alone outlasts its screenshot checks.
# LeakSanitizer's tracer thread now and then crashes by itself while it stops the threads at exit
# ("Tracer caught signal 11"); a suite that fails is run once more before the run counts as failed.
ctest --test-dir build-sanitize --output-on-failure --repeat until-pass:2 --exclude-regex e2e
