#!/usr/bin/env bash
# Plots one column of a sweep's summary.csv (see docs/formats.md) against another, such as the
# stars left against the gravity constant: a point per complete run, and a line through the
# mean of the runs that share a value (seeds of one setting). Runs that are not complete are
# left out and counted in the title. With logx the X axis is logarithmic (values that double).
#   scripts/plot_sweep.sh DIR/summary.csv X_COLUMN Y_COLUMN OUT.png [logx]
set -euo pipefail
usage="usage: scripts/plot_sweep.sh SUMMARY.csv X_COLUMN Y_COLUMN OUT.png [logx]"
csv="${1:?$usage}"
x="${2:?$usage}"
y="${3:?$usage}"
png="${4:?$usage}"
scale="${5:-linear}"
if [ "$scale" != linear ] && [ "$scale" != logx ]; then
  echo "$usage" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/deps.sh"
ensure_packages gnuplot-nox

if [ ! -f "$csv" ]; then
  echo "plot_sweep.sh: there is no file \"$csv\"" >&2
  exit 2
fi
header=$(head -n 1 "$csv" | tr -d '\r')
for column in "$x" "$y" status; do
  if ! tr ',' '\n' <<<"$header" | grep -qxF -- "$column"; then
    echo "plot_sweep.sh: \"$csv\" has no column $column (it has $header)" >&2
    exit 2
  fi
done
complete=$(tail -n +2 "$csv" | grep -c ',complete,' || true)
if [ "$complete" -eq 0 ]; then
  echo "plot_sweep.sh: \"$csv\" holds no complete run" >&2
  exit 2
fi
others=$(($(tail -n +2 "$csv" | grep -c .) - complete))
title="$y against $x: $complete runs of $(basename -- "$(dirname -- "$(realpath -- "$csv")")")"
[ "$others" -gt 0 ] && title="$title ($others not complete, left out)"

gp=$(mktemp)
trap 'rm -f "$gp"' EXIT
# The names come in as ARG1 to ARG6, so no quote in them can break the script.
cat >"$gp" <<'GP'
set terminal pngcairo size 900,560 font "sans,10"
set output ARG4
set datafile separator ","
set datafile columnheaders
set grid
set key top right box opaque
set title ARG5 noenhanced
set xlabel ARG2 noenhanced
set ylabel ARG3 noenhanced
set offsets graph 0.03, graph 0.03, graph 0.05, graph 0.05
if (ARG6 eq "logx") { set logscale x 2 }
ok(v) = strcol("status") eq "complete" ? v : NaN
plot ARG1 using (ok(column(ARG2))):(column(ARG3)) title "a run" with points pt 7 ps 0.8, \
     "" using (ok(column(ARG2))):(column(ARG3)) smooth unique title "the mean at each value" \
        with linespoints lw 2 pt 6 ps 1.4
GP
gnuplot -c "$gp" "$csv" "$x" "$y" "$png" "$title" "$scale"
echo "wrote $png"
