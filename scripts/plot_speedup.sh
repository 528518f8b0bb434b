#!/usr/bin/env bash
# Plots speedup over the frozen plain loop against threads from a table printed by bench/run.sh.
#   scripts/plot_speedup.sh TABLE.txt OUT.png
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages gnuplot-nox

table="${1:?usage: scripts/plot_speedup.sh TABLE.txt OUT.png}"
png="${2:?usage: scripts/plot_speedup.sh TABLE.txt OUT.png}"
data=$(mktemp)
trap 'rm -f "$data"' EXIT

# Blocks of "threads speedup": the team at 2000 and at 10000 stars, then the machine's ceiling.
for scenario in medium full ceiling; do
  # "all" (every core, the team fitted to the machine) is a row of the table, not a point of the line.
  awk -v s="$scenario" '$1 == s && $3 != "plain" && $3 != "all" { print $4, $7 }' "$table" | sort -n >>"$data"
  printf '\n\n' >>"$data"
done
cores=$(awk '($1 == "medium" || $1 == "full" || $1 ~ /ceiling$/) && $3 != "plain" && $4 ~ /^[0-9]+$/ && $4 > m { m = $4 } END { print m + 0 }' "$table")
top=$(awk '($1 == "medium" || $1 == "full") && $7 ~ /^[0-9.]+$/ && $7 > m { m = $7 } END { print int(m * 1.15) + 1 }' "$table")

gnuplot <<GP
set terminal pngcairo size 800,560 font "sans,11"
set output "$png"
set title "Gravity step: pair kernel and threads against the frozen plain loop"
set xlabel "threads"
set ylabel "speedup"
set key top left
set grid
set xrange [0:$cores + 1]
set yrange [0:$top]
plot x title "threads" with lines dashtype 2 lc rgb "#888888", \
     2.5 * x title "2.5 x threads (the target at all cores)" with lines dashtype 3 lc rgb "#666666", \
     "$data" index 0 using 1:2 title "2000 stars" with linespoints lw 2 pt 7, \
     "$data" index 1 using 1:2 title "10000 stars" with linespoints lw 2 pt 5, \
     "$data" index 2 using 1:2 title "ceiling: a private galaxy per thread, plain loop" with points pt 9 ps 1.5
GP
echo "wrote $png"
