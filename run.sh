#!/usr/bin/env bash
# Builds Galaxy and starts its windows. Arguments are passed on (try --help, or --batch).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_packages "${build_packages[@]}" "${run_packages[@]}"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(jobs)" >/dev/null
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the windows"
  echo "cannot open. Galaxy also runs without windows in batch mode, for example:"
  echo "  build/release/app/galaxy --batch --frames 1000 --stars 300 --seed 1 --save run.txt"
  echo "(build/release/app/galaxy --help lists every option.) Here is a short batch run:"
  exec build/release/app/galaxy --batch --frames 200 --stars 300 --seed 1
fi
exec build/release/app/galaxy "$@"
