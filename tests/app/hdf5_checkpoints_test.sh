#!/usr/bin/env bash
# A batch run saving HDF5: every checkpoint and the final snapshot are HDF5 files that open to
# the text run's very stars; a run carried on from its HDF5 checkpoints (one of them cut short,
# which is passed over) ends where the uninterrupted run ends.
#   hdf5_checkpoints_test.sh GALAXY
set -uo pipefail
galaxy=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*"; exit 1; }
run() { "$galaxy" --batch --quiet "$@" 2>>err.txt || fail "galaxy --batch $*: $(cat err.txt)"; }
is_hdf5() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' ')" = 894844460d0a1a0a ]; }
# The stars of a snapshot of either kind, as the text snapshot writes them.
as_text() { rm -f as.txt; run --open "$1" --frames 0 --save as.txt; cat as.txt; }

options=(--stars 60 --seed 3 --save-every 10)
run "${options[@]}" --frames 40 --save text.txt
run "${options[@]}" --frames 40 --save run.hdf5
for frame in 00000010 00000020 00000030 00000040; do
  is_hdf5 "run-$frame.hdf5" || fail "run-$frame.hdf5 is not HDF5"
  [ "$(as_text "run-$frame.hdf5")" = "$(cat "text-$frame.txt")" ] ||
    fail "run-$frame.hdf5 does not hold the stars of text-$frame.txt"
done
is_hdf5 run.hdf5 || fail "run.hdf5 is not HDF5"
grep -q '^complete 40' run.hdf5.state || fail "the state file: $(cat run.hdf5.state)"

# Stopped at 30, its checkpoint of frame 30 cut short: carried on from 20 to 40, the same end.
mkdir resumed && cd resumed
run "${options[@]}" --frames 30 --save run.hdf5
head -c 2000 run-00000030.hdf5 > cut && mv cut run-00000030.hdf5
"$galaxy" --batch "${options[@]}" --frames 40 --save run.hdf5 --resume --json > summary.json 2>>err.txt ||
  fail "--resume: $(cat err.txt)"
grep -q '"first_frame": 20' summary.json || fail "not carried on from frame 20: $(cat summary.json)"
grep -q '"checkpoint": "run-00000040.hdf5"' summary.json || fail "no HDF5 checkpoint: $(cat summary.json)"
[ "$(as_text run.hdf5)" = "$(cat ../text.txt)" ] || fail "the carried-on run ends elsewhere"
echo "PASS: HDF5 checkpoints hold the text run's stars, and a resumed run ends the same"
