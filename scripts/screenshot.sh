#!/usr/bin/env bash
# Makes docs/screenshot.png: the three windows on a virtual display with a window manager, where
# the program places them, a galaxy of 300 stars running for a few seconds and the New Galaxy
# button's help in the status line.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--inside" ]; then
  source scripts/deps.sh
  ensure_packages "${build_packages[@]}" "${run_packages[@]}" openbox wmctrl imagemagick xvfb xauth \
    xdotool
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(jobs)" >/dev/null
  exec xvfb-run -a -s "-screen 0 1400x940x24" "$0" --inside
fi

out=docs/screenshot.png
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
build/release/app/galaxy &
app=$!
trap 'kill $app $wm 2>/dev/null || true' EXIT

win() { xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }
gal=$(win Galaxy); ctl=$(win Controls); view=$(win "3D Viewer")
sleep 1  # the program places the windows itself once the window manager has framed them

# Positions inside the Controls window, in pixels (the layout's twips / 15).
click_at() { xdotool mousemove --window "$ctl" "$1" "$2" click 1; }
click_at 40 49              # the Stars box
xdotool key ctrl+a type 300
click_at 132 98             # New Galaxy
sleep 3
# Turn the camera on both discs of the 3D Viewer (left button held), so each shows its line.
xdotool mousemove --window "$view" 100 30 mousedown 1 mousemove --window "$view" 104 28 mouseup 1
xdotool mousemove --window "$view" 30 150 mousedown 1 mousemove --window "$view" 28 146 mouseup 1
sleep 1
xdotool mousemove --window "$ctl" 135 95   # its hover help shows in the status line
sleep 0.3
import -window root "$out"
echo "wrote $out"
