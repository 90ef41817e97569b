#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test.
#   --sanitize   the same suite in a build with AddressSanitizer and
#                UndefinedBehaviorSanitizer
#   --repeat N   the run N times over, stopping at the first failure; each
#                run's time is printed
# Anything else goes to ctest: `bash scripts/test.sh --repeat 10 -L x11`
# runs the X tests ten times.
set -euo pipefail
cd "$(dirname "$0")/.."
build_args=()
repeat=1
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) build_args+=(--sanitize) ;;
    --repeat)
      repeat=${2:-}
      shift
      ;;
    --repeat=*) repeat=${1#--repeat=} ;;
    *) ctest_args+=("$1") ;;
  esac
  shift
done
case "$repeat" in
  '' | *[!0-9]* | 0)
    echo "test.sh: --repeat needs a number of runs, not \"$repeat\"" >&2
    exit 2
    ;;
esac
bash scripts/setup.sh test
dir=$(bash scripts/build.sh "${build_args[@]}" | tail -n 1)
# The X tests spend most of their time waiting for the program's ticks: at
# twice as many as there are CPUs, two CPUs still stood idle half the time of
# the sanitizer pass, so four times as many run.
jobs=$(( $(nproc) * 4 ))
[ "$jobs" -gt 8 ] && jobs=8
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for run in $(seq 1 "$repeat"); do
  start=$(date +%s)
  status=0
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" ${ctest_args[@]+"${ctest_args[@]}"} || status=$?
  if [ "$repeat" -gt 1 ]; then
    echo "test.sh: run $run of $repeat: $(( $(date +%s) - start )) s, $([ $status -eq 0 ] && echo passed || echo FAILED)"
  fi
  [ $status -eq 0 ] || exit $status
done
