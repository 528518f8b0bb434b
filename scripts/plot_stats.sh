#!/usr/bin/env bash
# Plots the figures CSV of a run with plot/galaxy-plot-stats (the command the package installs),
# installing gnuplot first where it is missing.
#   scripts/plot_stats.sh FILE.csv OUT.png
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/deps.sh"
ensure_packages gnuplot-nox
exec "$here/../plot/galaxy-plot-stats" "$@"
