#!/usr/bin/env bash
# The executable under a real window manager (openbox on Xvfb), worked as a desktop user works
# it: quick and slow drags of the Galaxy window's corner, maximise and restore, a message box, the
# picture saved with Ctrl+S through the file dialog, the wheel, and the close question. After each step the window and its
# picture are read back from the X server.
#   window_manager_test.sh GALAXY_BINARY
set -euo pipefail
galaxy=$(realpath "$1")
if [ "${2:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$galaxy" --inside
fi

source "$(dirname "$(realpath "$0")")/desktop_session.sh" window_manager_test
start_openbox

"$galaxy" >app.log 2>&1 &
pids+=($!)
window() { timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }
gal=$(window Galaxy) || fail "no Galaxy window"
ctl=$(window Controls) || fail "no Controls window"
wait_for 10 xprop -id "$gal" _NET_FRAME_EXTENTS >/dev/null 2>&1 || fail "openbox does not frame Galaxy"

# The client area (cx cy cw ch) of window $1 as the X server has it, and the window manager's
# frame around it (el er et eb).
geometry() {
  read -r cx cy cw ch < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4}
    /Absolute upper-left Y/ {y = $4} /^  Width:/ {w = $2} /^  Height:/ {h = $2}
    END {print x, y, w, h}')
  read -r el er et eb < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  [ -n "$eb" ]
}
# The resize rule in pixels: outer height = outer width + 300 twips (20 px).
rule_holds() {
  geometry "$gal" && [ $((ch + et + eb)) -eq $((cw + el + er + 20)) ]
}
# The rule holds and the window stays as it is.
settled() {
  rule_holds || return 1
  local before="$cw $ch"
  sleep 0.3
  rule_holds && [ "$cw $ch" = "$before" ]
}
maximised() { xprop -id "$gal" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }

# What the screen shows of the Galaxy window: a square black picture with white stars, of side
# min(outer width - 200, outer height - 500) twips, and plain window background right of it and
# below it, nothing black or unpainted.
picture_problem=""
picture_ok() {
  geometry "$gal" || return 1
  side=$((cw + el + er - 13))
  local tall=$((ch + et + eb - 33))
  [ $tall -lt $side ] && side=$tall
  import -window "$gal" shot.png 2>/dev/null || { picture_problem="no screenshot"; return 1; }
  local colours
  colours=$(convert shot.png -crop "${side}x${side}+0+0" +repage -format %c histogram:info:- |
            grep -cv -e '#000000' -e '#FFFFFF' || true)
  [ "$colours" -eq 0 ] || { picture_problem="colours other than black and white in the picture"; return 1; }
  local black
  black=$(convert shot.png -crop "${side}x${side}+0+0" +repage -format %c histogram:info:- |
          awk '/#000000/ {gsub(":", "", $1); print $1}')
  [ "${black:-0}" -ge $((side * side * 9 / 10)) ] || { picture_problem="the picture is not black"; return 1; }
  local region
  for region in "$((cw - side))x${ch}+${side}+0" "${cw}x$((ch - side))+0+${side}"; do
    local hist
    hist=$(convert shot.png -crop "$region" +repage -format %c histogram:info:-)
    if [ "$(echo "$hist" | wc -l)" -ne 1 ] || echo "$hist" | grep -q -e '#000000' -e '#FFFFFF'; then
      picture_problem="the margin $region is not plain background: $(echo "$hist" | head -3)"
      return 1
    fi
  done
}
check_picture() {
  wmctrl -i -a "$gal"
  wait_for 10 picture_ok || fail "$1: $picture_problem (client ${cw}x${ch}, side $side)"
}

click_controls() {
  wmctrl -i -a "$ctl"
  wait_for 10 bash -c "[ \"\$(xdotool getactivewindow)\" = $ctl ]" || fail "Controls does not get the focus"
  xdotool mousemove --window "$ctl" "$1" "$2" click 1
}
# Pixels inside the Controls window: the layout's twips / 15.
click_controls 132 98  # New Galaxy
wait_for 10 settled || fail "the rule does not hold at start (client ${cw}x${ch})"
check_picture "at start"

# Drags the Galaxy window's bottom-right corner ten steps of ($1, $2) pixels, $3 seconds apart,
# and holds it $4 seconds before letting go.
drag() {
  geometry "$gal"
  local before=$cw
  xdotool mousemove $((cx + cw)) $((cy + ch + 2)) mousedown 1
  local i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove_relative -- "$1" "$2"
    [ "$3" = 0 ] || sleep "$3"
  done
  [ "$4" = 0 ] || sleep "$4"
  xdotool mouseup 1
  wait_for 10 settled || fail "$5: the rule does not hold after the drag (client ${cw}x${ch}, frame $el $er $et $eb)"
  [ "$cw" -ne "$before" ] || fail "$5: the drag did not resize the window"
  check_picture "$5"
}
for n in $(seq 1 18); do
  if [ $((n % 2)) -eq 1 ]; then drag 8 1 0 0 "quick drag $n"; else drag -8 -1 0 0 "quick drag $n"; fi
done
for n in $(seq 1 8); do
  if [ $((n % 2)) -eq 1 ]; then drag 8 1 0.1 0.5 "slow drag $n"; else drag -8 -1 0.1 0.5 "slow drag $n"; fi
done

for n in 1 2; do
  geometry "$gal"
  normal="${cw}x${ch}"
  wmctrl -i -r "$gal" -b add,maximized_vert,maximized_horz
  wait_for 10 maximised || fail "maximise $n: the window manager did not maximise"
  wait_for 10 bash -c "xwininfo -id $gal | grep -q '^  Width: 1600'" || fail "maximise $n: not 1600 wide"
  check_picture "maximised $n"
  wmctrl -i -r "$gal" -b remove,maximized_vert,maximized_horz
  wait_for 10 settled || fail "restore $n: the rule does not hold (client ${cw}x${ch})"
  [ "${cw}x${ch}" = "$normal" ] || fail "restore $n: ${cw}x${ch} instead of the earlier $normal"
  check_picture "restored $n"
done
echo "resize rule held after 18 quick and 8 slow drags and 2 maximise/restore"

# Ctrl+S with the galaxy paused, so that the picture on the screen stays as it is saved.
click_controls 210 32  # Pause
sleep 0.2
save_with_keys() {  # keys typed into the file dialog before Enter
  wmctrl -i -a "$gal"
  wait_for 10 bash -c "[ \"\$(xdotool getactivewindow)\" = $gal ]" || fail "Galaxy does not get the focus"
  xdotool key ctrl+s
  local dialog
  dialog=$(window "Save Picture") || fail "Ctrl+S opened no file dialog"
  wait_for 10 bash -c "[ \"\$(xdotool getactivewindow)\" = $dialog ]" || fail "the file dialog has no focus"
  [ $# -eq 0 ] || xdotool key ctrl+a type --delay 20 "$1"
  xdotool key Return
}
same_as_screen() {  # $1: a saved PNG
  [ -s "$1" ] || return 1
  geometry "$gal"
  side=$((cw + el + er - 13))
  [ "$(identify -format '%w %h' "$1")" = "$side $side" ] || fail "$1 is not the ${side}x${side} picture"
  import -window "$gal" -crop "${side}x${side}+0+0" +repage screen.png
  local differ
  differ=$(compare -metric AE "$1" screen.png null: 2>&1 || true)
  [ "$differ" = 0 ] || fail "$1 differs from the screen in $differ pixels"
}
save_with_keys
wait_for 10 bash -c "ls galaxy*.png >/dev/null 2>&1" || fail "Enter in the dialog saved nothing in the current folder"
suggested=$(ls galaxy*.png)
[[ "$suggested" =~ ^galaxy(-[0-9]+)?\.png$ ]] || fail "suggested name $suggested"
same_as_screen "$suggested"
mkdir elsewhere
save_with_keys "$work/elsewhere/typed.png"
wait_for 10 test -s elsewhere/typed.png || fail "the typed path was not saved"
same_as_screen elsewhere/typed.png
echo "Ctrl+S saved $suggested and a typed path, both the picture as shown"

# The caption of a message box, the program's name, is shown in full: the text in its title bar
# spans as many columns as the same name in the Galaxy window's title bar. A short file name
# makes the message as narrow as a message gets.
caption_span() {  # $1: window; the columns of near-white title text between icon and buttons
  geometry "$1"
  local width=$((cw + el + er))
  import -window root -crop "$((width - 90))x${et}+$((cx - el + 24))+$((cy - et))" +repage title.png
  convert title.png -colorspace Gray -threshold 85% -format %@ info: | sed 's/x.*//'
}
wmctrl -i -a "$gal"
wait_for 10 bash -c "[ \"\$(xdotool getactivewindow)\" = $gal ]" || fail "Galaxy does not get the focus"
reference=$(caption_span "$gal")
box=""
new_box() {  # a window captioned Galaxy other than the Galaxy window and the box $1
  local id
  box=""
  for id in $(wmctrl -l | awk '$4 == "Galaxy" && NF == 4 {print $1}'); do
    id=$((id))
    if [ "$id" != "$gal" ] && [ "$id" != "$1" ]; then box=$id; fi
  done
  [ -n "$box" ]
}
answer_box() {  # $1: what the box is; $2: the box before it. Checks the caption, then Enter.
  wait_for 10 new_box "$2" || fail "no $1"
  wait_for 10 bash -c "[ \"\$(xdotool getactivewindow)\" = $box ]" || fail "the $1 has no focus"
  local span
  span=$(caption_span "$box")
  geometry "$box"
  [ "$span" = "$reference" ] ||
    fail "the $1's caption is $span pixels wide, the name \"Galaxy\" $reference (box ${cw} wide)"
  xdotool key Return
  wait_for 10 bash -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable" || fail "the $1 did not close"
  echo "$1: caption in full ($span pixels, box $cw wide)"
}
click_controls 408 193  # the snapshot name
xdotool key ctrl+a type x
click_controls 432 224  # Open State, with a galaxy paused: a question first
answer_box "question before Open State" ""
question=$box
answer_box "message that x is missing" "$question"

# The program's own icon, drawn from its SVG at the sizes Qt gives a scalable icon; openbox
# would show its own 48-pixel default.
# grep reads all of xprop's long output (-q would quit at the first match, and under pipefail
# xprop's broken pipe would then fail the check).
xprop -id "$gal" _NET_WM_ICON | grep 'Icon (128 x 128)' >/dev/null || fail "the Galaxy window has no icon"
kill -0 "${pids[1]}" 2>/dev/null || fail "the program ended"

# The wheel over the picture zooms as the zoom buttons do, about the pointer: a notch towards
# the user shows the Zoom label that "-" shows, the stars drawn about the pointer rather than the
# centre, and a notch away gives back the picture as it was. The galaxy is paused, so nothing
# else changes the picture.
raise_galaxy() {
  wmctrl -i -a "$gal"
  wait_for 10 bash -c "[ \"\$(xdotool getactivewindow)\" = $gal ]" || fail "Galaxy does not get the focus"
  sleep 0.3
}
shoot() {  # $1: name; the Galaxy picture and the Zoom label as they are now
  geometry "$gal"
  side=$((cw + el + er - 13))
  import -window "$gal" -crop "${side}x${side}+0+0" +repage "$1-picture.png"
  import -window "$ctl" -crop "81x17+200+88" +repage "$1-label.png"  # lblZoom, twips / 15
}
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]; }
# shows NAME (=|!=) SHOT [SECONDS]: a shot as NAME until its picture and label are (=) or are not
# (!=) SHOT's; false if the screen does not come to that within SECONDS (10).
shows() {
  local end=$((SECONDS + ${4:-10}))
  while :; do
    shoot "$1"
    local ok=1
    if [ "$2" = "=" ]; then
      same "$1-picture.png" "$3-picture.png" && same "$1-label.png" "$3-label.png" || ok=0
    else
      same "$1-picture.png" "$3-picture.png" || same "$1-label.png" "$3-label.png" && ok=0
    fi
    [ $ok = 1 ] && return 0
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}
# notch BUTTON FROM: turns the wheel one notch over the picture, a third of the way in (4 away
# from the user, 5 towards), until the screen differs from shot FROM in picture and label alike;
# the shot is "turned". On Xvfb the first notch after the pointer enters a window sometimes
# arrives as no turn at all, so a notch that changes nothing is tried again.
notch() {
  local try
  for try in 1 2 3; do
    raise_galaxy
    geometry "$gal"
    xdotool mousemove --window "$gal" $((cw / 3)) $((cw / 3)) click "$1"
    shows turned != "$2" 3 && return 0
  done
  fail "three wheel notches ($1) changed nothing"
}
# A new galaxy, still paused: its stars lie in the middle of the picture, where the old ones may
# all have left it by now.
click_controls 132 98  # New Galaxy, over a galaxy: the question first
wait_for 10 new_box "" || fail "no question before New Galaxy"
wait_for 10 bash -c "[ \"\$(xdotool getactivewindow)\" = $box ]" || fail "the question has no focus"
xdotool key Return
wait_for 10 bash -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable" || fail "the question did not close"
# Side by side, so that neither window covers the other's shot.
xdotool windowmove "$gal" 0 0 windowmove "$ctl" 1100 0 windowmove "$(window "3D Viewer")" 1100 400
sleep 0.5
raise_galaxy
xdotool mousemove --window "$gal" $((cw / 3)) $((cw / 3)) click 1  # the plan view, redrawn
sleep 1
shoot before
convert before-picture.png -format %c histogram:info:- | grep -i '#FFFFFF' >/dev/null || fail "no star in the picture"
click_controls 224 64  # "-"
raise_galaxy
shows minus != before || fail "\"-\" changed nothing"
click_controls 256 64  # "+"
raise_galaxy
shows back = before || fail "\"+\" did not give the picture back"
notch 5 before  # towards the user
same turned-label.png minus-label.png || fail "a notch towards the user did not zoom out as \"-\" does"
! same turned-picture.png minus-picture.png || fail "a notch zoomed about the centre, not the pointer"
cp turned-picture.png out-picture.png
cp turned-label.png out-label.png
notch 4 out  # away
shows back = before 5 || fail "a notch away did not give the picture back"
echo "the wheel zooms as the zoom buttons do, about the pointer"

# Closing a window over a galaxy not saved asks first; Escape and Enter (Cancel, the default)
# keep the program running with all three windows, "Quit without saving" ends it.
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
close_question() {  # $1: the window to close; leaves the question in $box
  wmctrl -i -c "$1"
  wait_for 10 new_box "" || fail "closing asked nothing"
  wait_for 10 bash -c "[ \"\$(xdotool getactivewindow)\" = $box ]" || fail "the close question has no focus"
}
for key in Escape Return; do
  close_question "$ctl"
  xdotool key "$key"  # Cancel
  wait_for 10 bash -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable" || fail "$key did not close the question"
  sleep 0.5
  kill -0 "${pids[1]}" 2>/dev/null || fail "the program ended on $key"
  for w in "$gal" "$ctl" "$(window "3D Viewer")"; do viewable "$w" || fail "$key closed window $w"; done
done
# Ctrl+Q asks as the close button does; the button before Cancel is "Quit without saving".
wmctrl -i -a "$gal"
wait_for 10 bash -c "[ \"\$(xdotool getactivewindow)\" = $gal ]" || fail "Galaxy does not get the focus"
xdotool key ctrl+q
wait_for 10 new_box "" || fail "Ctrl+Q asked nothing"
wait_for 10 bash -c "[ \"\$(xdotool getactivewindow)\" = $box ]" || fail "the close question has no focus"
xdotool key shift+Tab space
wait_for 10 bash -c "! kill -0 ${pids[1]} 2>/dev/null" || fail "Quit without saving did not end the program"
wait "${pids[1]}" || fail "the program ended with status $? after Quit without saving"
[ ! -e snapshot.txt ] || fail "Quit without saving saved"
echo "closing asked first: Escape and Enter kept it running, Quit without saving ended it"

# A SIGTERM (the desktop session's end) asks nothing and leaves the log whole.
"$galaxy" >app.log 2>&1 &
pids+=($!)
ctl=$(window Controls) || fail "no Controls window the second time"
click_controls 30 160  # Save Galaxy Definitions
click_controls 132 98  # New Galaxy: the log starts
wait_for 20 test -s galaxy.txt || fail "the log was not written"
sleep 1
kill -TERM "${pids[-1]}"
wait_for 10 bash -c "! kill -0 ${pids[-1]} 2>/dev/null" || fail "SIGTERM did not end the program"
wait "${pids[-1]}" || fail "the program ended with status $? after SIGTERM"
[ "$(tail -c 3 galaxy.txt | od -An -c | tr -d ' ')" = '=\r\n' ] || fail "the log does not end with a whole line"
[ "$(tr -d '\r' <galaxy.txt | grep -cv '=$')" = 0 ] || fail "a line of the log is cut off"
echo "SIGTERM ended the program without a question, the log whole ($(wc -l <galaxy.txt) lines)"
echo "PASS"
