#!/usr/bin/env bash
# Builds Galaxy and runs it. Arguments are passed on (try --help).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_packages
cmake --preset release >/dev/null
cmake --build --preset release -j "$(jobs)" >/dev/null
if [ $# -eq 0 ]; then
  echo "The windows are not built yet; here is a short batch run of 300 stars instead:"
  exec build/release/app/galaxy --batch --frames 200 --stars 300 --seed 1
fi
exec build/release/app/galaxy "$@"
