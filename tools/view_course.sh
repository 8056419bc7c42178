#!/usr/bin/env bash
# Pictures of a generated course, loaded by the game's own code: a map
# from above and views from a racer's camera down the course, with the
# sky, fog and lights of the chosen conditions. PNG copies need
# ImageMagick (apt-get install imagemagick); without it only PPM files
# are written. Without a display it runs on a private Xvfb.
#
#   tools/view_course.sh COURSE [sunny|cloudy|night] [mirrored] [D1,D2,...]
#
# COURSE is one of the game's courses, else one of the player's own in
# ~/.local/share/Glissora/courses (glissora_content --course makes them).
# Writes build/course_views/COURSE_CONDITIONS[_mirrored]_{top,at_D}.{ppm,png}.
# BUILD_DIR (default build) picks the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
course=${1:?usage: tools/view_course.sh COURSE [sunny|cloudy|night] [mirrored] [D1,D2,...]}
conditions=${2:-sunny}
mirrored=${3:-}
at=${4:-}
build=${BUILD_DIR:-build}

cmake --build "$build" --target glissora_course_viewer glissora_data -j2 >/dev/null
out_dir=$build/course_views
mkdir -p "$out_dir"
prefix=$out_dir/${course}_$conditions
args=(--data "$build/data" --course "$course" --conditions "$conditions")
if [ "$mirrored" = mirrored ]; then
  args+=(--mirrored)
  prefix=${prefix}_mirrored
elif [ -n "$mirrored" ]; then
  echo "view_course: the third argument is \`mirrored' or nothing" >&2
  exit 2
fi
[ -n "$at" ] && args+=(--at "$at")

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

rm -f "$prefix"_*.ppm "$prefix"_*.png
"$build/tools/course_viewer/glissora_course_viewer" "${args[@]}" --out "$prefix"
if command -v convert >/dev/null; then
  for f in "$prefix"_*.ppm; do convert "$f" "${f%.ppm}.png"; done
  echo "PNG copies beside them"
fi
