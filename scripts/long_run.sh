#!/usr/bin/env bash
# Long runs through batch mode: 20 stars (culling off, so all 20 stay), a log line every frame.
#   scripts/long_run.sh [FRAMES]   (default 1000000)
# 1. FRAMES frames: every log line complete (whole stars, "=" and CR LF), and the peak memory
#    no higher than that of a 10,000-frame run (beyond a small allowance).
# 2. The same run killed with SIGKILL part way: every line complete but perhaps the last.
# Builds its own optimised build in build/long-run; the logs go to a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${build_packages[@]}" time

frames=${1:-1000000}
build=build/long-run
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGALAXY_GUI=OFF -DGALAXY_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(jobs)" --target galaxy >/dev/null
galaxy=$build/app/galaxy
checker=tests/fuzzed/check_log.awk
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Runs FRAMES frames with the log on; prints "seconds max_rss_kb", checks the log.
run() {
  local n=$1 log=$dir/log-$1.txt
  /usr/bin/time -f "%e %M" -o "$dir/time-$n" \
    "$galaxy" --batch --frames "$n" --stars 20 --seed 1 --log "$log" --log-every 1 \
    --no-cull >"$dir/out-$n"
  local lines
  lines=$(tr -cd '\n' <"$log" | wc -c)
  if [ "$lines" -ne "$n" ]; then
    echo "FAIL: $n frames gave $lines log lines"; exit 1
  fi
  if [ "$(tail -c 3 "$log" | od -An -tx1 | tr -d ' \n')" != 3d0d0a ]; then
    echo "FAIL: the log of $n frames does not end in = CR LF"; exit 1
  fi
  LC_ALL=C awk -v complete="$lines" -f "$checker" "$log" >"$dir/check-$n" || {
    cat "$dir/check-$n"; exit 1; }
  grep -q ' stars=20$' "$dir/check-$n" || { echo "FAIL: the last line lacks stars"; exit 1; }
  read -r secs rss <"$dir/time-$n"
  echo "$n frames: $(cat "$dir/out-$n")"
  echo "  $secs s, max RSS $rss kB, log $(stat -c %s "$log") bytes, check: $(cat "$dir/check-$n")"
  eval "rss_$n=$rss"
  rm -f "$log"
}

echo "=== memory and complete lines"
run 10000
run "$frames"
eval "small=\$rss_10000 large=\$rss_$frames"
# Flat: the long run may not grow beyond the short one's peak by more than 1 MB.
if [ "$large" -gt $((small + 1024)) ]; then
  echo "FAIL: max RSS grew from $small kB to $large kB"; exit 1
fi
echo "  memory flat: $small kB after 10000 frames, $large kB after $frames"

echo "=== killed part way"
for wait in 0.5 2 5; do
  log=$dir/killed.txt
  "$galaxy" --batch --frames "$frames" --stars 20 --seed 1 --log "$log" --log-every 1 --no-cull \
    >/dev/null 2>&1 &
  pid=$!
  sleep "$wait"
  kill -KILL "$pid" 2>/dev/null || true
  set +e
  wait "$pid" 2>/dev/null
  rc=$?
  set -e
  [ "$rc" -eq 137 ] || { echo "FAIL: the run ended (exit $rc) before the kill after ${wait}s"; exit 1; }
  lines=$(tr -cd '\n' <"$log" | wc -c)
  LC_ALL=C awk -v complete="$lines" -f "$checker" "$log" >"$dir/check-killed" || {
    cat "$dir/check-killed"; exit 1; }
  echo "  killed after ${wait}s: $(cat "$dir/check-killed")"
  rm -f "$log"
done
echo "=== all long-run checks passed"
