#!/usr/bin/env bash
# Standard output and error as the caller left them: a full or closed standard output fails the
# help, the version and the summary with a message and status 1; a closed standard error or
# output never lends its descriptor to a file the run writes.
#   standard_descriptors_test.sh GALAXY
set -uo pipefail
galaxy=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*"; [ -f err.txt ] && { echo "--- stderr:"; cat err.txt; }; exit 1; }

# What cannot be written is an error, however little it is.
for args in "--help" "--version" "--batch --frames 1 --stars 3" "--batch --frames 1 --stars 3 --json"; do
  for out in full closed; do
    rm -f err.txt
    if [ $out = full ]; then
      "$galaxy" $args >/dev/full 2>err.txt
    else
      "$galaxy" $args >&- 2>err.txt
    fi
    status=$?
    [ "$status" -eq 1 ] || fail "$args, stdout $out: exit status $status, not 1"
    grep -q "^galaxy: cannot write the .* to standard output: " err.txt ||
      fail "$args, stdout $out: no message"
  done
done
rm -f err.txt
# --quiet writes nothing, so nothing can fail.
"$galaxy" --batch --frames 1 --stars 3 --quiet >&- 2>err.txt || fail "--quiet with stdout closed"

# With standard error closed the log is opened first; a message must not land in it.
"$galaxy" --batch --frames 3 --stars 3 --log l.txt --log-every 1 --save /dev/full 2>&-
status=$?
[ "$status" -eq 1 ] || fail "stderr closed: exit status $status, not 1"
grep -q galaxy l.txt && fail "a message landed in the log"
[ "$(grep -c '=' l.txt)" -eq 3 ] || fail "the log does not hold its three lines"
# The same for standard output and the figures.
"$galaxy" --batch --frames 2 --stars 3 --stats st.csv >&- 2>err.txt
[ "$(grep -c . st.csv)" -eq 4 ] || fail "the figures do not hold header and three rows"
grep -q "stars left" st.csv && fail "the summary landed in the figures"
echo "ok: full and closed standard output fail; closed descriptors lend themselves to no file"
