#!/usr/bin/env bash
# Installs what the program needs, builds it, and runs it on the current X
# display. Without a display it runs a demonstration on a private virtual X
# server instead, and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=$(bash scripts/build.sh | tail -n 1)
exec bash tools/demo/zephine32-demo "$dir"
