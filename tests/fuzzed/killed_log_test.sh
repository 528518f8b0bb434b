#!/usr/bin/env bash
# A batch run logging every frame, killed with SIGKILL part way: every line of its log is
# complete, except perhaps an unterminated last one.
#   killed_log_test.sh GALAXY CHECK_LOG_AWK [SECONDS]
set -euo pipefail
galaxy=$1 checker=$2 wait=${3:-0.3}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Far more frames than can run before the kill, so the run is always cut off mid-way.
"$galaxy" --batch --frames 100000000 --stars 20 --seed 5 --log "$dir/galaxy.txt" --log-every 1 \
  >"$dir/out" 2>&1 &
pid=$!
# On a busy machine (sanitizer builds, parallel tests) start-up can be slow: wait for the first
# lines, so that the kill always falls in the middle of the logging.
for _ in $(seq 100); do
  [ -f "$dir/galaxy.txt" ] && [ "$(tr -cd '\n' <"$dir/galaxy.txt" | wc -c)" -ge 10 ] && break
  sleep 0.1
done
sleep "$wait"
kill -KILL "$pid" 2>/dev/null || true
set +e
wait "$pid"
rc=$?
set -e
if [ "$rc" -ne 137 ]; then
  echo "the run was not killed part way (exit $rc):"; cat "$dir/out"; exit 1
fi
complete=$(tr -cd '\n' <"$dir/galaxy.txt" | wc -c)
if [ "$complete" -lt 1 ]; then
  echo "no log line was written before the kill"; exit 1
fi
LC_ALL=C awk -v complete="$complete" -f "$checker" "$dir/galaxy.txt"
