#!/usr/bin/env bash
# Writes the example snapshots into examples/ from the formulas in docs/examples.md. With
# --pictures it also draws each one into docs/examples/ as the Galaxy picture shows it after
# Open State (NAME-0.png) and after 300 frames of batch mode (NAME-300.png), 400 pixels square,
# and plots the collision's figures over those 300 frames (collision-figures.png).
#   scripts/make_examples.sh [--pictures]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${build_packages[@]}" "${run_packages[@]}"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(jobs)" --target make_examples galaxy >/dev/null
build/release/examples/make_examples examples

[ "${1:-}" = "--pictures" ] || exit 0
mkdir -p docs/examples
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
csv=$tmp/collision.csv
for name in disc collision pair; do
  for frames in 0 300; do
    stats=()
    [ "$name/$frames" = collision/300 ] && stats=(--stats "$csv")
    build/release/app/galaxy --batch --quiet --open "examples/$name.txt" --frames "$frames" \
      --picture "docs/examples/$name-$frames.png" --picture-size 400 "${stats[@]}"
  done
  echo "wrote docs/examples/$name-0.png and $name-300.png"
done
scripts/plot_stats.sh "$csv" docs/examples/collision-figures.png
