#!/usr/bin/env bash
# The same batch run with and without glibc's AVX2 and FMA code (GLIBC_TUNABLES): the physics
# uses none of the C library's arctangent or cosine, so the snapshots are the same bytes.
set -euo pipefail
galaxy="${1:?galaxy executable}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$galaxy" --batch --stars 500 --seed 3 --frames 50 --save "$dir/a.txt" >/dev/null
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4 \
  "$galaxy" --batch --stars 500 --seed 3 --frames 50 --save "$dir/b.txt" >/dev/null
[ -s "$dir/a.txt" ] || { echo "no snapshot written" >&2; exit 1; }
if ! cmp "$dir/a.txt" "$dir/b.txt"; then
  echo "the snapshot depends on the C library's choice of code" >&2
  exit 1
fi
echo "same snapshot with and without glibc's AVX2/FMA code"
