#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then builds again
# into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the unit tests and replays there too (not the real-window tests).
# Both stages run; the script fails if either does.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
jobs=$(nproc)
status=0
(cd build && ctest --output-on-failure -j "$jobs") || status=1

cmake -S . -B build-asan -DQUILLARO_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
# Every finding ends its process with a failure. Leak checking stays on; the
# font libraries' own caches are suppressed in platform/text.cpp.
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1
(cd build-asan && ctest --output-on-failure -j "$jobs" -LE window) || status=1
exit "$status"
