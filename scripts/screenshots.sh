#!/usr/bin/env bash
# Redraws the pictures in docs/screenshots: the X11 interface tests that
# take them write them there (ZP_SCREENSHOT_DIR), under Xvfb and the same
# window manager as in every test run, so they show what the program shows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
dir=build
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZP_X11=ON -DZP_SANITIZE=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build "$dir" -j4 --target x11ui_tests
ZP_SCREENSHOT_DIR=$(pwd)/docs/screenshots "$dir/tests/x11ui/x11ui_tests"
git status --short docs/screenshots
