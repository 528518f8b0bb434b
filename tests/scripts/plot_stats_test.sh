#!/usr/bin/env bash
# A plotting command (plot/galaxy-plot-stats, scripts/plot_momentum.sh) on a small figures CSV: a
# PNG of the script's size comes out, and a file without rows or without existence is refused.
#   plot_stats_test.sh SCRIPT WIDTHxHEIGHT
set -euo pipefail
script="$1"
want="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
csv="$dir/run stats.csv"  # a blank in the name, as users' names have them

printf 'frame,stars,hours,px,py,pz,cx,cy,cz,kinetic,vmax,seconds\r\n' >"$csv"
for f in 1 2 3 4 5 6 7 8 9 10; do
  printf '%d,%d,0.001,1E-16,-2E-16,0,-0.5,-0.4,-0.%d,0.0%d,0.%d,0.00%d\r\n' \
    "$f" $((20 - f / 4)) "$f" "$f" "$f" "$f" >>"$csv"
done
printf '11,0,0.002,0,0,0,NaN,NaN,NaN,0,0,0.1\r\n' >>"$csv"  # the row of an empty galaxy

"$script" "$csv" "$dir/plot.png" >/dev/null
[ "$(head -c 8 "$dir/plot.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || {
  echo "not a PNG"; exit 1; }
size=$(identify -format '%wx%h' "$dir/plot.png")
[ "$size" = "$want" ] || { echo "PNG of $size, not $want"; exit 1; }
# Something was drawn: a plot has far more than a handful of colours.
colours=$(identify -format '%k' "$dir/plot.png")
[ "$colours" -gt 20 ] || { echo "only $colours colours"; exit 1; }

head -1 "$csv" >"$dir/empty.csv"
for bad in "$dir/empty.csv" "$dir/missing.csv"; do
  if "$script" "$bad" "$dir/bad.png" 2>/dev/null; then echo "accepted $bad"; exit 1; fi
  [ ! -e "$dir/bad.png" ] || { echo "wrote a plot of $bad"; exit 1; }
done
echo ok
