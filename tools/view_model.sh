#!/usr/bin/env bash
# Pictures of Kiv built from data/kiv.tcl by the game's own model commands:
# close views (front, side, back, three-quarter, above) and the racing
# camera's view, in the poses the physics gives him (straight, steering
# left and right, braking, paddling, flying), at several sphere divisions,
# plus one labelled contact sheet. PNG copies and the sheet need
# ImageMagick (apt-get install imagemagick); without it only PPM files are
# written. Without a display it runs on a private Xvfb.
#
#   tools/view_model.sh [D1,D2,...]      (sphere divisions, default 3,6,10)
#
# Writes build/model_views/d<D>_<view>_<pose>.{ppm,png} and sheet.png.
# BUILD_DIR (default build) picks the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
divisions=${1:-3,6,10}
build=${BUILD_DIR:-build}

cmake --build "$build" --target glissora_model_viewer glissora_data -j2 >/dev/null
out_dir=$build/model_views
mkdir -p "$out_dir"
rm -f "$out_dir"/*.ppm "$out_dir"/*.png

xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -noreset -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid' EXIT
  export DISPLAY=$display
  sleep 1
fi
export LIBGL_ALWAYS_SOFTWARE=${LIBGL_ALWAYS_SOFTWARE:-1} SDL_AUDIODRIVER=dummy

"$build/tools/model_viewer/glissora_model_viewer" --data "$build/data" --out "$out_dir" --divisions "$divisions"
if command -v convert >/dev/null; then
  for f in "$out_dir"/*.ppm; do convert "$f" "${f%.ppm}.png"; done
  if command -v montage >/dev/null; then
    # One row per division count and view, poses side by side.
    font=$(fc-match -f '%{file}' sans 2>/dev/null || true)
    montage ${font:+-font "$font"} -label '%t' -pointsize 14 -geometry 320x240+4+4 -tile 6x \
      $(ls "$out_dir"/*.png | grep -v sheet.png | sort -V) "$out_dir/sheet.png"
    echo "contact sheet: $out_dir/sheet.png"
  fi
  echo "PNG copies beside them"
fi
