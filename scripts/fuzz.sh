#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for SECONDS (default 60), starting from its seed corpus in fuzz/corpus/<target>.
#   scripts/fuzz.sh [--rebuild-corpus] [SECONDS] [TARGET...]
# New inputs go to build/fuzz-clang/corpus/<target>; a crash is saved under
# build/fuzz-clang/crashes/ and makes the script fail. Copy such an input into
# tests/fuzzed/regressions/<target>/ once it is fixed, so every build replays it.
# --rebuild-corpus then merges the seeds, the regressions and the new inputs into a minimal corpus
# in build/fuzz-clang/merged/<target>; git keeps only the seeds (see docs/robustness.md).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages cmake make clang-14 libclang-rt-14-dev libmpfr-dev libhdf5-dev

rebuild=0
[ "${1:-}" = "--rebuild-corpus" ] && { rebuild=1; shift; }
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(textnum hours snapshot hdf5_snapshot roundtrip numtext exactmath)

build=build/fuzz-clang
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(jobs)" >/dev/null

# merge_corpus TARGET: the minimal corpus of the seeds, the regressions and the new inputs.
merge_corpus() {
  local merged="$build/merged/$1" from=("fuzz/corpus/$1" "$build/corpus/$1")
  [ -d "tests/fuzzed/regressions/$1" ] && from+=("tests/fuzzed/regressions/$1")
  rm -rf "$merged" && mkdir -p "$merged"
  "$build/fuzz_$1" -merge=1 "$merged" "${from[@]}" >>"$build/$1.log" 2>&1
}

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
summary=()
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  mkdir -p "$work" "$build/crashes"
  log="$build/$t.log"
  echo "=== $t: ${seconds}s"
  limits=()
  # Damaged HDF5 metadata makes the library ask for absurd allocations, which fail and which it
  # reports as errors: the fuzzer must let them fail (the target's ASan options) rather than
  # count them as crashes. Its memory is watched by the machine instead.
  [ "$t" = hdf5_snapshot ] && limits=(-rss_limit_mb=0)
  set +e
  "$build/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 "${limits[@]}" \
    -artifact_prefix="$build/crashes/$t-" "$work" "fuzz/corpus/$t" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    result="no crash"
  else
    result="FAILED (exit $rc, see $log)"
    status=1
    grep -E "check failed|ERROR: |runtime error|SUMMARY|Test unit written" "$log" | head -8 || true
  fi
  if [ $rebuild -eq 1 ] && [ $rc -eq 0 ]; then
    if merge_corpus "$t"; then
      result+=", $(find "$build/merged/$t" -type f | wc -l) merged into $build/merged/$t"
    else
      result+=", merge FAILED (see $log)"
      status=1
    fi
  fi
  summary+=("$(printf '%-10s %12s inputs  %s' "$t" "${runs:-?}" "$result")")
done
echo "=== ${seconds}s per target"
printf '%s\n' "${summary[@]}"
exit $status
