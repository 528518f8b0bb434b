#!/usr/bin/env bash
# The windows' first sizes and places under a real window manager (openbox on Xvfb) on screens
# of 1280x720, 1600x1000 and 2560x1600 at scale 2: the Galaxy window at the layout's size where
# it fits and shrunk to the screen (its height still its width + 300 twips) where it does not,
# the three windows inside the screen and none over another's title bar, and neither maximise nor
# resize among the actions the window manager allows the two windows that cannot be resized. Everything is read back from the X server, in its pixels.
#   screen_fit_test.sh GALAXY_BINARY
set -euo pipefail
galaxy=$(realpath "$1")
if [ "${2:-}" != "--inside" ]; then
  for screen in "1280 720 1" "1600 1000 1" "2560 1600 2"; do
    read -r w h scale <<<"$screen"
    xvfb-run -a -s "-screen 0 ${w}x${h}x24" "$0" "$galaxy" --inside "$w" "$h" "$scale"
  done
  echo "PASS"
  exit 0
fi
W=$3 H=$4 S=$5
fail_context="on ${W}x${H} at scale $S"
source "$(dirname "$(realpath "$0")")/desktop_session.sh" screen_fit_test
start_openbox
QT_SCALE_FACTOR=$S "$galaxy" >app.log 2>&1 &
pids+=($!)
window() { timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }
gal=$(window Galaxy) || fail "no Galaxy window"
ctl=$(window Controls) || fail "no Controls window"
view=$(window "3D Viewer") || fail "no 3D Viewer window"
for id in "$gal" "$ctl" "$view"; do
  wait_for 10 xprop -id "$id" _NET_FRAME_EXTENTS >/dev/null 2>&1 || fail "openbox does not frame $id"
done

# Outer rectangle "x y w h" and the title bar's height (the frame's top) of window $1.
outer() {
  local cx cy cw ch el er et eb
  read -r cx cy cw ch < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4}
    /Absolute upper-left Y/ {y = $4} /^  Width:/ {w = $2} /^  Height:/ {h = $2}
    END {print x, y, w, h}')
  read -r el er et eb < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((cx - el)) $((cy - et)) $((cw + el + er)) $((ch + et + eb)) $et $cw $ch"
}
all() { for id in "$gal" "$ctl" "$view"; do outer "$id"; done | tr '\n' ' '; }
# The places settle once the window manager has framed the windows and the program has moved
# them to their places.
settled() {
  local before
  before=$(all)
  sleep 0.5
  [ "$before" = "$(all)" ]
}
wait_for 15 settled || fail "the windows do not settle"

read -r gx gy gw gh gt gcw gch < <(outer "$gal")
read -r cx cy cw ch ct ccw cch < <(outer "$ctl")
read -r vx vy vw vh vt vcw vch < <(outer "$view")
echo "${W}x${H} at scale $S: Galaxy $gw x $gh at $gx,$gy; Controls $cw x $ch at $cx,$cy; 3D Viewer $vw x $vh at $vx,$vy"

# The resize rule: outer height = outer width + 300 twips (20 pixels at scale 1), give or take
# the rounding of a frame of odd pixels at scale 2.
diff=$((gh - gw - 20 * S))
[ "${diff#-}" -le "$S" ] || fail "the Galaxy window is $gw x $gh: the rule does not hold"
# The layout's 13005 twips (867 pixels) where the window fits, else as large as the screen lets
# it be.
if [ $((867 * S + 2 * S + 20 * S + 25 * S)) -le "$H" ]; then
  [ "$gcw" -eq $((867 * S)) ] || fail "the Galaxy window is $gcw wide, not the layout's $((867 * S))"
else
  [ "$gh" -ge $((H - 2 * S)) ] || fail "the Galaxy window, $gh high, is smaller than the screen's $H needs"
fi
# The fixed windows at the layout's sizes.
[ "$ccw x $cch" = "$((481 * S)) x $((285 * S))" ] || fail "the Controls window is $ccw x $cch"
[ "$vcw x $vch" = "$((200 * S)) x $((248 * S))" ] || fail "the 3D Viewer is $vcw x $vch"

inside() { [ "$1" -ge 0 ] && [ "$2" -ge 0 ] && [ $(($1 + $3)) -le "$W" ] && [ $(($2 + $4)) -le "$H" ]; }
inside "$gx" "$gy" "$gw" "$gh" || fail "the Galaxy window is not inside the screen"
inside "$cx" "$cy" "$cw" "$ch" || fail "the Controls window is not inside the screen"
inside "$vx" "$vy" "$vw" "$vh" || fail "the 3D Viewer is not inside the screen"
# covers X Y W H  TX TY TW TT: the rectangle meets the title bar at (TX, TY), TW wide, TT high.
covers() { [ "$1" -lt $(($5 + $7)) ] && [ $(($1 + $3)) -gt "$5" ] && [ "$2" -lt $(($6 + $8)) ] && [ $(($2 + $4)) -gt "$6" ]; }
! covers "$cx" "$cy" "$cw" "$ch" "$gx" "$gy" "$gw" "$gt" || fail "Controls covers the Galaxy window's title bar"
! covers "$vx" "$vy" "$vw" "$vh" "$gx" "$gy" "$gw" "$gt" || fail "the 3D Viewer covers the Galaxy window's title bar"
! covers "$gx" "$gy" "$gw" "$gh" "$cx" "$cy" "$cw" "$ct" || fail "the Galaxy window covers Controls' title bar"
! covers "$vx" "$vy" "$vw" "$vh" "$cx" "$cy" "$cw" "$ct" || fail "the 3D Viewer covers Controls' title bar"
! covers "$gx" "$gy" "$gw" "$gh" "$vx" "$vy" "$vw" "$vt" || fail "the Galaxy window covers the 3D Viewer's title bar"
! covers "$cx" "$cy" "$cw" "$ch" "$vx" "$vy" "$vw" "$vt" || fail "Controls covers the 3D Viewer's title bar"

# Maximise: the Galaxy window offers it, the two fixed windows do not.
actions() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS; }
actions "$gal" | grep _NET_WM_ACTION_MAXIMIZE_HORZ >/dev/null || fail "the Galaxy window cannot be maximised"
for id in "$ctl" "$view"; do
  ! actions "$id" | grep -e MAXIMIZE -e RESIZE >/dev/null || fail "window $id offers maximise or resize"
done
echo "${W}x${H} at scale $S: fits"
