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
python3 - <<'PY' || exit 1
import re, sys
text = open("terminal.txt", "rb").read().decode("latin-1")
at = text.find("galaxy: Cannot write to the log file")
if at < 0:
    sys.exit("FAIL: no message about the log: " + repr(text[-300:]))
if "] " not in text[:at]:
    sys.exit("FAIL: the progress bar was never drawn, so nothing was tested")
before = text[:at]
# The bar's line was cleared: a carriage return, blanks, a carriage return, then the message.
if not re.search(r"\r +\r$", before):
    sys.exit("FAIL: the message is glued onto the bar: " + repr(before[-120:]))
print("ok: the bar's line is cleared before a message")
PY
