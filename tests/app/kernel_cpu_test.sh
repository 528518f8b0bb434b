#!/usr/bin/env bash
# --kernel on the command line: every kernel this processor runs gives the same snapshot, and a
# kernel is refused (exit 2, a message, nothing written) exactly where the processor lacks its
# instructions. Emulated by qemu: a Westmere (no AVX2, FMA or AVX-512), where avx2 and avx512 are
# refused, and a Haswell (AVX2 and FMA, no AVX-512), where avx512 is refused and avx2 runs; on
# both, what runs gives, once more, the very same snapshot.
#   kernel_cpu_test.sh GALAXY [EMULATE]    EMULATE no: only this processor's kernels
set -uo pipefail
galaxy=$1 emulate=${2:-yes}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*"; exit 1; }
run=(--batch --frames 12 --stars 400 --spread 300 --seed 5 --quiet)

# The kernels this build offers, as --help lists them: --kernel auto|avx512|avx2|sse2|scalar.
kernels=$("$galaxy" --help | sed -n 's/.*--kernel \([a-z0-9|]*\).*/\1/p' | tr '|' ' ')
[ -n "$kernels" ] || fail "--help lists no kernels"
flags=$(grep -m1 '^flags' /proc/cpuinfo 2>/dev/null)
has() { for f in "$@"; do [[ " $flags " == *" $f "* ]] || return 1; done; }
# Whether this processor is expected to run the kernel.
runs_here() {
  case $1 in
    avx512) has avx512f avx512dq avx512vl fma ;;
    avx2) has avx2 fma ;;
    *) true ;;
  esac
}

# refused CPU-COMMAND... KERNEL: the run is refused in the words of the message, writing nothing.
refused() {
  local k=${*: -1}
  "${@:1:$#-1}" "${run[@]}" --kernel "$k" --save "no-$k.txt" 2>err.txt
  local status=$?
  [ "$status" -eq 2 ] || fail "$k where it is lacking: exit $status, not 2"
  grep -q -- "--kernel $k needs instructions this processor lacks" err.txt || fail "no message: $(cat err.txt)"
  [ ! -e "no-$k.txt" ] || fail "a refused --kernel $k wrote its snapshot"
}

"$galaxy" "${run[@]}" --save auto.txt || fail "--kernel auto"
ran=0
for k in $kernels; do
  if runs_here "$k"; then
    "$galaxy" "${run[@]}" --kernel "$k" --save "$k.txt" || fail "--kernel $k"
    cmp -s auto.txt "$k.txt" || fail "--kernel $k gives other bits than auto"
    ran=$((ran + 1))
  else
    refused "$galaxy" "$k"
  fi
done

if [ "$emulate" = no ]; then
  echo "ok: $ran kernels, one snapshot (no emulated processor in this build)"
  exit 0
fi
command -v qemu-x86_64 >/dev/null || fail "qemu-x86_64 is missing (Debian: qemu-user)"
westmere=(qemu-x86_64 -cpu Westmere "$galaxy")
haswell=(qemu-x86_64 -cpu Haswell-noTSX "$galaxy")
refused "${westmere[@]}" avx2
refused "${westmere[@]}" avx512
refused "${haswell[@]}" avx512
"${westmere[@]}" "${run[@]}" --save westmere.txt 2>/dev/null || fail "auto on a Westmere"
cmp -s auto.txt westmere.txt || fail "a Westmere computes other bits"
"${haswell[@]}" "${run[@]}" --kernel avx2 --save haswell-avx2.txt 2>/dev/null || fail "avx2 on a Haswell"
cmp -s auto.txt haswell-avx2.txt || fail "avx2 on a Haswell computes other bits"
"${haswell[@]}" "${run[@]}" --save haswell.txt 2>/dev/null || fail "auto on a Haswell"
cmp -s auto.txt haswell.txt || fail "auto on a Haswell computes other bits"
echo "ok: $ran kernels, one snapshot; avx2 and avx512 refused on a Westmere, avx512 on a Haswell," \
     "whose kernels give that snapshot too"
