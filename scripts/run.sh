#!/usr/bin/env bash
# Installs what building and running need (not what the tests need), builds
# the programs alone, and runs Zephine32 on the current X display. Without a
# display it runs a demonstration on a private virtual X server instead, and
# says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
dir=build
targets=(zephine32 zephine32-ctl zephine32-reg)
have_display=0
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  have_display=1
else
  targets+=(zephine32-xfixture)  # the demonstration's windows
fi
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
echo "run: configuring and building ${targets[*]} in $dir/"
# One build folder with scripts/build.sh: a folder the tests were built in
# keeps their configuration; a new one is made without the tests, which
# need packages that running does not (GoogleTest, Google Benchmark).
opts=(-DCMAKE_BUILD_TYPE=Release -DZP_X11=ON -DZP_SANITIZE=OFF)
[ -f "$dir/CMakeCache.txt" ] || opts+=(-DBUILD_TESTING=OFF -DZP_BENCH=OFF)
cmake -S . -B "$dir" "${opts[@]}" >/dev/null
cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
program=$(pwd)/$dir/platform/x11/zephine32
if [ $have_display -eq 1 ]; then
  echo "run: Zephine32 ($program) now runs on display $DISPLAY; Ctrl+C here stops it (or Close in its banner's system menu)."
  echo "run: to have it start with your session: $program --autostart=on (--autostart=off undoes it)."
  exec "$program"
fi
exec bash tools/demo/zephine32-demo "$dir"
