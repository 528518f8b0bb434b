#!/usr/bin/env bash
# The program of a build without windows against the window build's: the same runs give the
# same pictures and video frames, compared as decoded pixels (ImageMagick's compare, ffmpeg's
# decoder), and each picture holds both black and white.
#   same_pictures_test.sh HEADLESS_PROGRAM WINDOW_BUILD_PROGRAM
set -euo pipefail
trap 'echo "line $LINENO failed: $BASH_COMMAND"' ERR
headless=$(realpath "$1")
windows=$(realpath -m "$2")

if [ ! -x "$windows" ]; then
  echo "There is no window build's program at $windows: build it first (cmake --preset dev &&"
  echo "cmake --build --preset dev)."
  exit 1
fi
if ! ldd "$windows" | grep -qi libqt; then
  echo "$windows loads no Qt: it is not a window build's program."
  exit 1
fi
if ldd "$headless" | grep -qi libqt; then
  echo "$headless loads Qt: it is not a build without windows."
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for build in headless windows; do
  mkdir "$work/$build"
  cd "$work/$build"
  program=${!build}
  "$program" --batch --quiet --frames 6 --stars 800 --seed 5 \
    --picture plan.png --pictures-every 3
  "$program" --batch --quiet --frames 4 --stars 600 --seed 9 --spread 900 \
    --picture perspective.png --picture-size 301 --view perspective --video perspective.mkv
done

cd "$work"
pictures=(plan.png plan-00000003.png plan-00000006.png perspective.png)
for picture in "${pictures[@]}"; do
  for build in headless windows; do
    # Width, height and the number of colours: black and white.
    got=$(identify -format '%w %h %k' "$build/$picture")
    case $picture in
      perspective*) want="301 301 2" ;;
      *) want="854 854 2" ;;
    esac
    if [ "$got" != "$want" ]; then
      echo "$build/$picture: $got, not $want (width, height, colours)"
      exit 1
    fi
  done
  # compare exits 0 only when no pixel differs; it prints how many do.
  if ! differ=$(compare -metric AE "headless/$picture" "windows/$picture" null: 2>&1); then
    echo "$picture: $differ pixels differ between the two builds"
    exit 1
  fi
done

for build in headless windows; do
  ffmpeg -v error -i "$build/perspective.mkv" -f rawvideo -pix_fmt gray - >"$build/frames.gray"
done
size=$(stat -c %s headless/frames.gray)
if [ "$size" -ne $((4 * 301 * 301)) ]; then
  echo "the headless video decodes to $size bytes, not four frames of 301 x 301"
  exit 1
fi
if ! cmp -s headless/frames.gray windows/frames.gray; then
  echo "the two builds' videos decode to different frames"
  exit 1
fi
echo "${#pictures[@]} pictures and a video of 4 frames, the same pixels in both builds"
