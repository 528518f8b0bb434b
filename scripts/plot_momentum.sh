#!/usr/bin/env bash
# How far the total momentum of a run strays from where it started: |px - px0|, |py - py0| and
# |pz - pz0| of a figures CSV (see docs/formats.md) against the frame, on a log scale.
#   scripts/plot_momentum.sh FILE.csv OUT.png
set -euo pipefail
usage="usage: scripts/plot_momentum.sh FILE.csv OUT.png"
csv="${1:?$usage}"
png="${2:?$usage}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/deps.sh"
source "$here/figures_csv.sh"
ensure_packages gnuplot-nox
require_figures_csv plot_momentum.sh "$csv"

gp=$(mktemp)
trap 'rm -f "$gp"' EXIT
cat >"$gp" <<'GP'
set terminal pngcairo size 900,500 font "sans,10"
set output ARG2
set datafile separator ","
set datafile columnheaders
stats ARG1 using "px" every ::0::0 name "X" nooutput
stats ARG1 using "py" every ::0::0 name "Y" nooutput
stats ARG1 using "pz" every ::0::0 name "Z" nooutput
set logscale y
set format y "10^{%T}"
set grid
set key top left box opaque
set xlabel "frame"
set ylabel "change of the momentum since frame 0 (world units per frame)"
set title ARG1 noenhanced
# A change of exactly 0 has no place on a log scale; it is drawn at the bottom of the plot.
lift(v) = v == 0 ? 1e-18 : abs(v)
set yrange [1e-18:*]
plot ARG1 using "frame":(lift(column("px") - X_min)) title "|px - px(0)|" with lines lw 2, \
     "" using "frame":(lift(column("py") - Y_min)) title "|py - py(0)|" with lines lw 2, \
     "" using "frame":(lift(column("pz") - Z_min)) title "|pz - pz(0)|" with lines lw 2
GP
gnuplot -c "$gp" "$csv" "$png"
echo "wrote $png"
