#!/usr/bin/env bash
# --kernel on the command line: every kernel this processor runs gives the same snapshot, and on a
# processor without AVX2 and FMA (emulated by qemu as a Westmere) the avx2 kernel is refused with
# a message while auto gives, once more, the very same snapshot.
#   kernel_cpu_test.sh GALAXY [EMULATE]    EMULATE no: only this processor's kernels
set -uo pipefail
galaxy=$1 emulate=${2:-yes}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*"; exit 1; }
run=(--batch --frames 12 --stars 400 --spread 300 --seed 5 --quiet)

for k in auto avx2 sse2 scalar; do
  "$galaxy" "${run[@]}" --kernel "$k" --save "$k.txt" || fail "--kernel $k"
  cmp -s auto.txt "$k.txt" || fail "--kernel $k gives other bits than auto"
done

if [ "$emulate" = no ]; then
  echo "ok: four kernels, one snapshot (no emulated processor in this build)"
  exit 0
fi
command -v qemu-x86_64 >/dev/null || fail "qemu-x86_64 is missing (Debian: qemu-user)"
old=(qemu-x86_64 -cpu Westmere "$galaxy")
"${old[@]}" "${run[@]}" --kernel avx2 --save no.txt 2>err.txt
status=$?
[ "$status" -eq 2 ] || fail "avx2 on a Westmere: exit $status, not 2"
grep -q -- "--kernel avx2 needs instructions this processor lacks" err.txt || fail "no message: $(cat err.txt)"
[ ! -e no.txt ] || fail "a refused run wrote its snapshot"
"${old[@]}" "${run[@]}" --save westmere.txt || fail "auto on a Westmere"
cmp -s auto.txt westmere.txt || fail "a Westmere computes other bits"
echo "ok: four kernels, one snapshot; avx2 refused on a Westmere, whose auto gives that snapshot too"
