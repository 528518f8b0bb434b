#!/usr/bin/env bash
# A galaxy of 2000 stars after 2 frames saves, byte for byte, the same snapshot on every machine,
# with every kernel and thread count: the fingerprint below is its SHA-256 as the first build
# that ran it saved it (x86-64, GCC 12), and the arm64 build under qemu-user checks the same.
#   batch_snapshot_test.sh "THREADS..." GALAXY...
# THREADS: the --threads values to run with ("default": none given). GALAXY: the program,
# perhaps after the emulator that runs it.
set -uo pipefail
golden=949592653a74cb79d4dd453d03c89248e09a5bfac5aff2842b3add5971bb9fa1
threads=$1
shift
galaxy=("$@")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
run=(--batch --stars 2000 --seed 22 --frames 2 --quiet)

for kernel in auto scalar; do
  for t in $threads; do
    option=()
    [ "$t" = default ] || option=(--threads "$t")
    "${galaxy[@]}" "${run[@]}" --kernel "$kernel" "${option[@]}" --save snapshot.txt ||
      fail "${galaxy[*]} ${run[*]} --kernel $kernel ${option[*]}"
    got=$(sha256sum snapshot.txt | cut -d' ' -f1)
    [ "$got" = "$golden" ] ||
      fail "--kernel $kernel --threads $t: the snapshot's SHA-256 is $got, not $golden; first bytes: $(head -c 200 snapshot.txt)"
    rm -f snapshot.txt
  done
done
echo "ok: kernels auto and scalar, threads $threads: the snapshot of every machine ($golden)"
