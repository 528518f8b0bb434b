#!/usr/bin/env bash
# Makes docs/replay.png and docs/replay-sweep.png: a run recorded in batch mode, opened with
# `galaxy run.txt` and taken to a frame between two checkpoints in the Replay window; then a run
# of a galaxy-sweep opened by its folder. On a virtual display with a window manager.
#   scripts/replay_screenshot.sh [BUILD]   (BUILD: a build folder, build/release by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"

if [ "${2:-}" != "--inside" ]; then
  source scripts/deps.sh
  ensure_packages "${build_packages[@]}" "${run_packages[@]}" openbox wmctrl imagemagick xvfb xauth \
    xdotool parallel
  if [ "$build" = build/release ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$(jobs)" >/dev/null
  fi
  exec xvfb-run -a -s "-screen 0 1400x940x24" "$0" "$build" --inside
fi

galaxy=$(realpath "$build/app/galaxy")
sweep=$(realpath "$build/sweep/galaxy-sweep")
docs=$(realpath docs)
work=$(mktemp -d)
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
app=
trap 'kill $app $wm 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

cd "$work"
"$galaxy" --batch --frames 600 --stars 1500 --seed 2 --spread 400 --save run.txt --save-every 100 --quiet
{ echo name,seed,stars,frames,gravity; echo calm,3,800,400,0.5; echo strong,3,800,400,4; } > plan.csv
"$sweep" plan.csv --out sweep --save-every 100 --galaxy "$galaxy" >/dev/null

win() { xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }
shoot() {  # RUN FRAME OUT
  "$galaxy" "$1" &
  app=$!
  gal=$(win Galaxy); ctl=$(win Controls); view=$(win "3D Viewer"); rep=$(win "Replay — .*")
  xdotool windowmove "$gal" 4 24
  xdotool windowmove "$ctl" 900 24
  xdotool windowmove "$view" 900 360
  xdotool windowmove "$rep" 880 620
  sleep 1
  # The frame typed into the Replay window's box (right of the play buttons), then Return.
  xdotool windowactivate --sync "$rep"
  xdotool key --window "$rep" Tab Tab Tab Tab Tab Tab Tab ctrl+a type "$2"
  xdotool key --window "$rep" Return
  sleep 3
  import -window root "$3"
  kill $app; wait $app 2>/dev/null || true
  app=
  echo "wrote $3"
}
shoot run.txt 437 "$docs/replay.png"
shoot sweep/strong 250 "$docs/replay-sweep.png"
