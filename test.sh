#!/usr/bin/env bash
# Builds and runs every test: the optimised build, the arm64 cross build under qemu-user, then
# the sanitizer builds, then the release build with every warning an error.
#   ./test.sh          everything (what CI runs)
#   ./test.sh --quick  the optimised build's tests only, without those labelled slow (and without
#                      the Sollya certificate when sollya is missing)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_packages "${build_packages[@]}" "${run_packages[@]}" "${test_packages[@]}" "${cross_packages[@]}"

quick=0
[ "${1:-}" = "--quick" ] && quick=1

run_preset() {
  local preset=$1
  shift
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(jobs)"
  ctest --preset "$preset" "$@"
}

if [ $quick -eq 1 ]; then
  GALAXY_SKIP_SOLLYA=1 run_preset dev -LE slow
  exit 0
fi
run_preset dev
# The batch program without Qt, as cluster nodes build it; its pictures are checked against the
# dev build's program.
run_preset headless
if [ $quick -eq 0 ]; then
  run_preset arm64
  run_preset asan
  run_preset tsan
  echo "=== werror"
  cmake --preset werror >/dev/null
  cmake --build --preset werror -j "$(jobs)"
fi
