#!/usr/bin/env bash
# Installs what is missing, builds Tembro Player XP and runs every test: the Qt Test suites on
# Qt's offscreen platform and the end-to-end run of the real program under Xvfb, first in a
# plain build, then all of it again in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# Two suites at a time; those that read the screen or count stalls run alone (RUN_SERIAL).
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase's minutes, printed at the end (also when a phase fails), so that a user sees where
# the time goes.
phases=()
phase_started=$SECONDS
minutes() { awk -v s="$1" 'BEGIN { printf "%5.1f min", s / 60 }'; }
phase() { # name: the phase that has just ended
    phases+=("$(printf '%-30s %s' "$1" "$(minutes $((SECONDS - phase_started)))")")
    phase_started=$SECONDS
}
report() {
    local status=$?
    [ "$status" -eq 0 ] || phase "(failed here)"
    echo "== minutes by phase"
    printf '  %s\n' "${phases[@]}"
    printf '  %-30s %s\n' "whole command" "$(minutes "$SECONDS")"
}
trap report EXIT

scripts/install-deps.sh
phase "install"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
phase "plain tree: build"
# The benchmark programs are compiled here too, as a CTest entry (benchmarks_build) beside the
# suites.
ctest --test-dir build --output-on-failure -j2
phase "plain tree: suites"

# The benchmarks are never run in this tree.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEMBRO_SANITIZE=ON \
    -DTEMBRO_BENCH=OFF >/dev/null
cmake --build build-sanitize
phase "sanitizers' tree: build"
# intercept_tls_get_addr=0: GCC 12's sanitizer runtime takes a dynamic TLS block that happens to
# start at a certain offset within its page for an old glibc's block with a header, reads a bogus
# address and length from before it, and LeakSanitizer's tracer then crashes at exit ("Tracer
# caught signal 11") now and then, with no leak at all; the threads of the engine's libraries
# make such blocks. Without the interceptor dynamic TLS is not scanned for pointers; only
# libraries loaded at run time (the engine and what it brings) have it, and their allocations are
# suppressed anyway.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
# Leaks inside the system's own libraries are matched by the suppressions file, by the library
# that made the allocation. Stacks are taken the fast way: the full unwinder at every allocation
# is slow, and it waited for ever on libgcc's unwinder lock, taken by the thread itself while
# llvmpipe registered the unwind tables of the code it had just compiled (tests/TestSupport.cpp
# keeps the GL driver loaded to the leak check, so that its own leaks are still named by it).
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The end-to-end run stays with the plain build: under the sanitizers mpv's first probe of the
# sound outputs alone outlasts its screenshot checks.
# The package is made and installed from the plain tree only: a package of the sanitizers'
# build is nothing a user would install, and its installed copy runs without this environment.
ctest --test-dir build-sanitize --output-on-failure -j2 --exclude-regex 'e2e|package_deb'
phase "sanitizers' tree: suites"
