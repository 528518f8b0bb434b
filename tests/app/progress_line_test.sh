#!/usr/bin/env bash
# A message during a run starts on a line of its own: the progress bar (drawn on a terminal
# after 2 s) is cleared first. The log goes to a pipe whose reader stops after 3 s.
#   progress_line_test.sh GALAXY
set -uo pipefail
galaxy=$1
command -v script >/dev/null || { echo "no script(1): skipped"; exit 0; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
mkfifo fifo
timeout 3 cat fifo >/dev/null &
script -qec "timeout 5 $galaxy --batch --frames 100000000 --stars 3 --seed 1 --log fifo --log-every 1" \
  terminal.txt >/dev/null 2>&1
wait
fail() { echo "FAIL: $*"; tail -c 300 terminal.txt | od -c | tail -8; exit 1; }
grep -aq 'galaxy: Cannot write to the log file' terminal.txt || fail "no message about the log"
grep -aq '\] [0-9]*/100000000 frames' terminal.txt || fail "the bar was never drawn, so nothing was tested"
# The bar's line was cleared: a carriage return, blanks, a carriage return, then the message.
grep -aqP '\r {79}\rgalaxy: Cannot write to the log file' terminal.txt || fail "the message is glued onto the bar"
echo "ok: the bar's line is cleared before a message"
