#!/usr/bin/env bash
# A galaxy of 2000 stars after 2 frames saves, byte for byte, the same snapshot on every machine,
# with every kernel and thread count: the fingerprint below is its SHA-256 as the first build
# that ran it saved it (x86-64, GCC 12), and the arm64 build under qemu-user checks the same.
#   batch_snapshot_test.sh "THREADS..." GALAXY...
#   batch_snapshot_test.sh "THREADS..." --session SESSION_SNAPSHOT...
# THREADS: the --threads values to run with ("default": none given). GALAXY: the program,
# perhaps after the emulator that runs it. --session: the same galaxy made by session_snapshot
# instead, for an emulator that cannot start the thread batch mode waits for signals on.
set -uo pipefail
golden=949592653a74cb79d4dd453d03c89248e09a5bfac5aff2842b3add5971bb9fa1
threads=$1
shift
session=0
if [ "${1:-}" = --session ]; then
  session=1
  shift
fi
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
    if [ $session -eq 1 ]; then
      "${galaxy[@]}" "$kernel" "$([ "$t" = default ] && echo 0 || echo "$t")" snapshot.txt ||
        fail "${galaxy[*]} $kernel $t snapshot.txt"
    else
      "${galaxy[@]}" "${run[@]}" --kernel "$kernel" "${option[@]}" --save snapshot.txt ||
        fail "${galaxy[*]} ${run[*]} --kernel $kernel ${option[*]}"
    fi
    got=$(sha256sum snapshot.txt | cut -d' ' -f1)
    [ "$got" = "$golden" ] ||
      fail "--kernel $kernel --threads $t: the snapshot's SHA-256 is $got, not $golden; first bytes: $(head -c 200 snapshot.txt)"
    rm -f snapshot.txt
  done
done
echo "ok: kernels auto and scalar, threads $threads: the snapshot of every machine ($golden)"
