#!/usr/bin/env bash
# Writes the example snapshots into examples/ from the formulas in docs/examples.md. With
# --pictures it also draws each one into docs/examples/ as the Galaxy picture shows it after
# Open State (NAME-0.png) and after 300 frames of batch mode (NAME-300.png), 400 pixels square.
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
for name in disc collision pair; do
  for frames in 0 300; do
    build/release/app/galaxy --batch --quiet --open "examples/$name.txt" --frames "$frames" \
      --picture "docs/examples/$name-$frames.png" --picture-size 400
  done
  echo "wrote docs/examples/$name-0.png and $name-300.png"
done
