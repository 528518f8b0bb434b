#!/usr/bin/env bash
# A log on a pipe whose reader goes away: batch mode must not die of SIGPIPE. It says that the
# log could not be written, carries out the rest of the run (the snapshot included) and exits 1.
#   batch_pipe_test.sh GALAXY
set -uo pipefail
galaxy=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

"$galaxy" --batch --frames 100000 --stars 3 --seed 1 --log /dev/stdout --log-every 1 \
  --save s.txt 2>err.txt | head -c 10 >/dev/null
status=${PIPESTATUS[0]}
fail() { echo "FAIL: $*"; echo "--- stderr:"; cat err.txt; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -q 'Cannot write to the log file "/dev/stdout": Broken pipe' err.txt || fail "no message"
[ "$(grep -c . err.txt)" -eq 1 ] || fail "more than one message"
# The run went on to its end: the snapshot holds the three stars after 100000 frames.
[ "$(tr -cd / < s.txt | wc -c)" -eq 18 ] || fail "no snapshot of three stars"
"$galaxy" --batch --frames 100000 --stars 3 --seed 1 --save t.txt >/dev/null || fail "reference"
cmp -s s.txt t.txt || fail "the snapshot is not that of the whole run"
echo "ok: exit 1, one message, the snapshot of the whole run"
