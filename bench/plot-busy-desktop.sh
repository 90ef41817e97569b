#!/usr/bin/env bash
# Draws docs/performance.md's plot from x11_bench's own JSON output: the
# share of a core that the program, a naive poller walking the whole window
# tree and a shell loop running xdotool each take on a busy desktop, against
# the number of windows, for each kind of churn.
#
#   bench/plot-busy-desktop.sh BUSY.json OUT.png
#
# BUSY.json is what
#   build/bench/x11/x11_bench --benchmark_filter=BM_BusyDesktop \
#       --benchmark_out=BUSY.json --benchmark_out_format=json
# writes; with --benchmark_repetitions the medians are drawn.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUSY.json OUT.png" >&2; exit 2; }
json=$1
out=$2
data=$(mktemp)
trap 'rm -f "$data"' EXIT

# One row per run: churn windows program naive xdotool. Medians when the
# file holds aggregates, the single runs otherwise.
jq -r '
  [.benchmarks[] | select(.name | startswith("BM_BusyDesktop/"))] as $all
  | ($all | map(select(.aggregate_name == "median"))) as $medians
  | (if ($medians | length) > 0 then $medians else $all | map(select(.run_type != "aggregate")) end)
  | .[]
  | (.run_name // .name) as $n
  | ($n | capture("windows:(?<w>[0-9]+)/churn:(?<c>[0-9]+)")) as $k
  | [$k.c, $k.w, .program_pct_core, .naive_poller_pct_core, .xdotool_loop_pct_core]
  | @tsv' "$json" | sort -n -k1,1 -k2,2 >"$data"
[ -s "$data" ] || { echo "$0: no BM_BusyDesktop runs in $json" >&2; exit 1; }

gnuplot <<GNUPLOT
set terminal pngcairo size 900,380 font "sans,10" noenhanced
set output "$out"
set datafile separator "\t"
set multiplot layout 1,3 title "Share of one core on a busy desktop (x11_bench BM_BusyDesktop)"
set logscale xy
set xrange [70:3000]
set yrange [0.02:100]
set xtics (100, 500, 2000)
set xlabel "windows"
set ylabel "% of a core"
set grid
set key top left
array churn[3] = ["at rest", "a title changing 1,000 times a second", "50 windows made, 50 destroyed a second"]
do for [c=0:2] {
  set title churn[c + 1]
  plot "$data" using (\$1 == c ? \$2 : NaN):3 with linespoints lw 2 title "Zephine32", \
       "" using (\$1 == c ? \$2 : NaN):4 with linespoints title "naive poller", \
       "" using (\$1 == c ? \$2 : NaN):5 with linespoints title "xdotool loop"
  unset ylabel
  unset key
}
unset multiplot
GNUPLOT
[ -s "$out" ] || { echo "$0: gnuplot wrote nothing to $out" >&2; exit 1; }
echo "$out"
