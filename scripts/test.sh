#!/usr/bin/env bash
# Installs what is missing, builds Tembro Player XP and runs every test: the Qt Test suites on
# Qt's offscreen platform and the end-to-end run of the real program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure
