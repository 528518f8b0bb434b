#!/usr/bin/env bash
# Plots one column of a sweep's summary.csv against another with plot/galaxy-plot-sweep (the
# command the package installs), installing gnuplot first where it is missing.
#   scripts/plot_sweep.sh DIR/summary.csv X_COLUMN Y_COLUMN OUT.png [logx]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/deps.sh"
ensure_packages gnuplot-nox
exec "$here/../plot/galaxy-plot-sweep" "$@"
