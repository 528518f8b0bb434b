#!/usr/bin/env bash
# Runs scripts/sollya/exact_math.sollya and requires exactly the text of core/exact_math_constants.h:
# the tables, polynomials and error bounds in the code are the ones Sollya certifies.
# Without sollya the quick suite may skip this (GALAXY_SKIP_SOLLYA=1); the full one needs it.
set -euo pipefail
root="${1:?source root}"
if ! command -v sollya >/dev/null; then
  if [ "${GALAXY_SKIP_SOLLYA:-0}" = 1 ]; then
    echo "sollya is not installed: the certified constants were not checked (skipped)"
    exit 0
  fi
  echo "sollya is not installed (Debian package sollya, in scripts/deps.sh): cannot check the constants" >&2
  exit 1
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
(cd "$root" && sollya scripts/sollya/exact_math.sollya) >"$out"
if ! diff -u "$root/core/exact_math_constants.h" "$out"; then
  echo "core/exact_math_constants.h differs from what scripts/sollya/exact_math.sollya certifies" >&2
  exit 1
fi
echo "constants, tables and error bounds match the Sollya certificate"
