#!/usr/bin/env bash
# Plots the figures CSV of a run (see docs/formats.md) against the frame: the stars left, the
# momentum, the centre, and the kinetic energy with the fastest star's speed.
#   scripts/plot_stats.sh FILE.csv OUT.png
set -euo pipefail
usage="usage: scripts/plot_stats.sh FILE.csv OUT.png"
csv="${1:?$usage}"
png="${2:?$usage}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/deps.sh"
source "$here/figures_csv.sh"
ensure_packages gnuplot-nox

require_figures_csv plot_stats.sh "$csv"

gp=$(mktemp)
trap 'rm -f "$gp"' EXIT
# The names come in as ARG1 to ARG3, so no quote in them can break the script. The title is the
# file's own name, without its folders.
cat >"$gp" <<'GP'
set terminal pngcairo size 1100,800 font "sans,10"
set output ARG2
set datafile separator ","
set datafile columnheaders
set grid
set xlabel "frame"
set format y "%g"
set multiplot layout 2,2 title ARG3 noenhanced
set title "stars left"
# No key for a single line: an empty key box would show as a stray line.
unset key
plot ARG1 using "frame":"stars" notitle with steps lw 2
set key top right box opaque
set title "momentum: sum of the velocities (world units per frame)"
plot ARG1 using "frame":"px" title "px" with lines lw 2, \
     "" using "frame":"py" title "py" with lines lw 2, \
     "" using "frame":"pz" title "pz" with lines lw 2
set title "centre: mean position (world units)"
plot ARG1 using "frame":"cx" title "cx" with lines lw 2, \
     "" using "frame":"cy" title "cy" with lines lw 2, \
     "" using "frame":"cz" title "cz" with lines lw 2
set title "kinetic energy and the fastest star"
set ylabel "kinetic"
set y2label "vmax (world units per frame)"
set ytics nomirror
set y2tics
plot ARG1 using "frame":"kinetic" title "kinetic" with lines lw 2, \
     "" using "frame":"vmax" axes x1y2 title "vmax" with lines lw 2
unset multiplot
GP
gnuplot -c "$gp" "$csv" "$png" "$(basename -- "$csv")"
echo "wrote $png"
