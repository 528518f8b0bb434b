#!/usr/bin/env bash
# Builds and runs every test: the optimised build, then the sanitizer builds, then the release
# build with every warning an error.
#   ./test.sh          everything (what CI runs)
#   ./test.sh --quick  the optimised build's tests only
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_packages "${build_packages[@]}" "${run_packages[@]}" "${test_packages[@]}"

quick=0
[ "${1:-}" = "--quick" ] && quick=1

run_preset() {
  echo "=== $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$(jobs)"
  ctest --preset "$1"
}

run_preset dev
if [ $quick -eq 0 ]; then
  run_preset asan
  run_preset tsan
  echo "=== werror"
  cmake --preset werror >/dev/null
  cmake --build --preset werror -j "$(jobs)"
fi
