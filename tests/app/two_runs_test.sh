#!/usr/bin/env bash
# Two runs on one file: while one run writes its log and its video, a second run naming either
# is refused before it writes anything, naming the first run's process.
#   two_runs_test.sh GALAXY
set -uo pipefail
galaxy=$1
dir=$(mktemp -d)
first=
cleanup() { [ -n "$first" ] && kill "$first" 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
cd "$dir"
fail() { echo "FAIL: $*"; [ -f err.txt ] && { echo "--- stderr:"; cat err.txt; }; exit 1; }

"$galaxy" --batch --frames 100000000 --stars 3 --seed 1 --log l.txt --log-every 1000 \
  --video v.mkv --picture-size 8 --pictures-every 1000 --quiet 2>first.txt &
first=$!
for _ in $(seq 100); do [ -s l.txt ] && break; sleep 0.1; done
[ -s l.txt ] || fail "the first run wrote no log"

for args in "--log l.txt" "--video v.mkv --picture-size 8" "--stats new.csv --log ./l.txt" \
            "--save new.txt --video v.mkv --picture-size 8"; do
  rm -f err.txt
  before=$(stat -c %s l.txt)
  "$galaxy" --batch --frames 5 --stars 3 $args 2>err.txt
  status=$?
  [ "$status" -eq 1 ] || fail "$args: exit status $status, not 1"
  grep -q "is being written by another galaxy run (process $first)" err.txt || fail "$args: no refusal naming $first"
  [ -e new.csv ] && fail "$args: the figures were started"
  [ -e new.txt ] && fail "$args: a snapshot was written"
  [ "$(stat -c %s l.txt)" -ge "$before" ] || fail "$args: the first run's log was emptied"
done
kill "$first"
wait "$first" 2>/dev/null
first=
# Once the first run has gone, its files are free again.
"$galaxy" --batch --frames 5 --stars 3 --log l.txt --quiet 2>err.txt || fail "free again"
echo "ok: a second run on a file being written is refused untouched"
