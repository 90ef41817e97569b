#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test.
# --sanitize: the same suite in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
dir=$(bash scripts/build.sh "$@" | tail -n 1)
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" --output-on-failure -j"$jobs"
