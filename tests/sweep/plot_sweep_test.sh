#!/usr/bin/env bash
# plot/galaxy-plot-sweep on a small summary.csv: a PNG of its size comes out, on a linear and a
# logarithmic axis, with runs that are not complete among the rows; a missing column, a summary
# without a complete run, a missing file and an unknown scale are refused without a plot.
#   plot_sweep_test.sh SCRIPT
set -euo pipefail
script="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/my sweep"  # a blank in the name, as users' names have them
csv="$dir/my sweep/summary.csv"
printf 'name,gravity,seed,frames,status,frames_done,stars_left,seconds,frames_per_second,exit_status,files\r\n' >"$csv"
for g in 0.5 1 2 4; do
  for s in 1 2 3; do
    printf 'g%s-s%s,%s,%s,100,complete,100,%d,0.5,200,0,g%s-s%s/snapshot.txt\r\n' \
      "$g" "$s" "$g" "$s" $((100 - s * ${g%.*})) "$g" "$s" >>"$csv"
  done
done
printf 'g8-s1,8,1,100,failed,,,,,1,\r\ng8-s2,8,2,100,missing,,,,,,\r\n' >>"$csv"

for scale in "" logx; do
  rm -f "$dir/plot.png"
  "$script" "$csv" gravity stars_left "$dir/plot.png" $scale >/dev/null
  [ "$(head -c 8 "$dir/plot.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || {
    echo "not a PNG ($scale)"; exit 1; }
  size=$(identify -format '%wx%h' "$dir/plot.png")
  [ "$size" = 900x560 ] || { echo "PNG of $size, not 900x560"; exit 1; }
  colours=$(identify -format '%k' "$dir/plot.png")
  [ "$colours" -gt 20 ] || { echo "only $colours colours"; exit 1; }
done

grep -v ',complete,' "$csv" >"$dir/none.csv"
for bad in "$csv|gravity|nothing" "$csv|nothing|stars_left" "$dir/none.csv|gravity|stars_left" \
           "$dir/missing.csv|gravity|stars_left"; do
  IFS='|' read -r file x y <<<"$bad"
  if "$script" "$file" "$x" "$y" "$dir/bad.png" 2>/dev/null; then echo "accepted $bad"; exit 1; fi
  [ ! -e "$dir/bad.png" ] || { echo "wrote a plot of $bad"; exit 1; }
done
if "$script" "$csv" gravity stars_left "$dir/bad.png" logy 2>/dev/null; then
  echo "accepted the scale logy"; exit 1
fi
[ ! -e "$dir/bad.png" ] || { echo "wrote a plot with the scale logy"; exit 1; }
echo ok
