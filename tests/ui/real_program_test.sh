#!/usr/bin/env bash
# The installed-style executable on a virtual X display: start it, press New Galaxy with a real
# pointer click, and read what the X server shows: the Frame counter changing as frames run and
# the Galaxy picture black with white points.
#   real_program_test.sh GALAXY_BINARY
set -euo pipefail
galaxy=$(realpath "$1")
if [ "${2:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1400x940x24" "$0" "$galaxy" --inside
fi

work=$(mktemp -d)
cd "$work"
"$galaxy" >app.log 2>&1 &
app=$!
trap 'kill $app 2>/dev/null || true; cd /; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat app.log; exit 1; }

win() { timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }
gal=$(win Galaxy) || fail "no Galaxy window"
ctl=$(win Controls) || fail "no Controls window"
view=$(win "3D Viewer") || fail "no 3D Viewer window"
# Without a window manager all three open at one place; lay them side by side.
xdotool windowmove "$gal" 0 0 windowmove "$ctl" 900 0 windowmove "$view" 900 400
sleep 0.5

# Pixels inside the Controls window (its layout's twips / 15).
xdotool mousemove --window "$ctl" 132 98 click 1   # New Galaxy
sleep 1

counter() { import -window "$ctl" -crop 73x17+392+24 +repage png:- | md5sum; }
first=$(counter)
sleep 1
second=$(counter)
[ "$first" != "$second" ] || fail "the Frame counter did not change"
kill -0 $app 2>/dev/null || fail "the program ended"

# The middle of the Galaxy picture, where a new galaxy lies: only black and white, with the
# stars as white points.
import -window "$gal" -crop 400x400+220+220 +repage gal.png
hist=$(convert gal.png -format %c histogram:info:-)
white=$(echo "$hist" | awk '/#FFFFFF/ {gsub(":","",$1); n+=$1} END {print n+0}')
black=$(echo "$hist" | awk '/#000000/ {gsub(":","",$1); n+=$1} END {print n+0}')
[ "$white" -ge 5 ] || fail "no white points in the Galaxy picture ($hist)"
[ $((white + black)) -eq 160000 ] || fail "colours other than black and white: $hist"
echo "PASS: Frame counter changing, $white white points on black"
