#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with --sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
opts=(-DCMAKE_BUILD_TYPE=Release -DZP_X11=ON -DZP_BENCH=ON -DZP_SANITIZE=OFF -DBUILD_TESTING=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  opts=(-DCMAKE_BUILD_TYPE=Debug -DZP_X11=ON -DZP_SANITIZE=ON -DZP_BENCH=OFF -DBUILD_TESTING=ON)
fi
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B "$dir" "${opts[@]}" >/dev/null
cmake --build "$dir" -j"$jobs"
echo "$dir"
