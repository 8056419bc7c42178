#!/usr/bin/env bash
# Lays the generated content out on one labelled contact sheet for review:
# the terrain textures tiled 2 x 2 (seams show at the middle) and seen from
# the racing camera, a review course in the three light conditions, the
# sky boxes unfolded (faces join across every fold) and seen across a
# corner, the trees, herring, snow flakes and track marks as the game's
# alpha test cuts them out, and the fonts over a race. The views are drawn
# by the game itself (glissora_content_preview). Needs ImageMagick
# (apt-get install imagemagick).
#
#   tools/contact_sheet.sh [BUILD_DIR] [OUTPUT.png]
#
# BUILD_DIR defaults to build; the sheet goes to BUILD_DIR/contact_sheet.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/contact_sheet.png}
data=$build/data

for tool in convert montage; do
  command -v "$tool" >/dev/null || { echo "contact_sheet: $tool not found; apt-get install imagemagick" >&2; exit 1; }
done
cmake --build "$build" --target glissora_data glissora_content_preview -j2 >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/tools/content/glissora_content_preview" "$data" "$tmp/preview"

font=DejaVu-Sans
bg='#1c2230'
snow_bg='#eef3fb'
sky_bg='#7ea6dc'
label() { montage -font "$font" -pointsize 15 -fill white -background "$bg" -geometry +6+6 "$@"; }
title() { convert -size 1600x40 xc:"$bg" -font "$font"-Bold -pointsize 22 -fill '#ffd75a' -gravity west \
            -annotate +12+0 "$1" "$2"; }

# Terrain: each texture tiled 2 x 2, then the racing views.
for t in snow ice rock; do
  convert "$data/textures/terrain/$t.rgb" \( +clone \) +append \( +clone \) -append -resize 384x384 "$tmp/tile_$t.png"
done
label -label 'snow.rgb, tiled 2x2' "$tmp/tile_snow.png" -label 'ice.rgb, tiled 2x2' "$tmp/tile_ice.png" \
      -label 'rock.rgb, tiled 2x2' "$tmp/tile_rock.png" -tile 3x1 "$tmp/terrain_tiles.png"
label -label 'snow from the racing camera' "$tmp/preview/ground_snow.ppm" \
      -label 'ice (with its sky reflection)' "$tmp/preview/ground_ice.ppm" \
      -label 'rock' "$tmp/preview/ground_rock.ppm" -tile 3x1 -resize 512x320 "$tmp/terrain_views.png"
label -label 'course, sunny' "$tmp/preview/course_sunny.ppm" -label 'course, cloudy' "$tmp/preview/course_cloudy.ppm" \
      -label 'course, night' "$tmp/preview/course_night.ppm" -tile 3x1 -resize 512x320 "$tmp/courses.png"

# Sky boxes unfolded: top above front; left, front, right, back in a row; bottom below.
for c in sunny cloudy night; do
  d="$data/textures/sky/$c"
  s=160
  convert -size $((s*4))x$((s*3)) xc:"$bg" \
    \( "$d/top.rgb" -resize ${s}x$s \) -geometry +$s+0 -composite \
    \( "$d/left.rgb" -resize ${s}x$s \) -geometry +0+$s -composite \
    \( "$d/front.rgb" -resize ${s}x$s \) -geometry +$s+$s -composite \
    \( "$d/right.rgb" -resize ${s}x$s \) -geometry +$((2*s))+$s -composite \
    \( "$d/back.rgb" -resize ${s}x$s \) -geometry +$((3*s))+$s -composite \
    \( "$d/bottom.rgb" -resize ${s}x$s \) -geometry +$s+$((2*s)) -composite \
    \( "$d/envmap.rgb" -resize ${s}x$s \) -geometry +$((3*s))+$((2*s)) -composite "$tmp/cross_$c.png"
done
label -label 'sky sunny: unfolded box, ice reflection map' "$tmp/cross_sunny.png" \
      -label 'sky cloudy' "$tmp/cross_cloudy.png" -label 'sky night' "$tmp/cross_night.png" \
      -tile 3x1 "$tmp/skies.png"
label -label 'sunny, looking up at a corner of the box' "$tmp/preview/sky_corner_sunny.ppm" \
      -label 'cloudy, corner' "$tmp/preview/sky_corner_cloudy.ppm" \
      -label 'night, corner' "$tmp/preview/sky_corner_night.ppm" -tile 3x1 -resize 512x320 "$tmp/sky_corners.png"

# Sprites as the alpha test (>= 0.5) cuts them, on snow and on sky, at
# full and at distant size.
cutout() { convert "$1" -channel A -threshold 50% +channel -background "$2" -alpha remove "$3"; }
for t in spruce snowy_fir pine bare_tree; do
  cutout "$data/textures/trees/$t.rgb" "$snow_bg" "$tmp/tree_snow_$t.png"
  cutout "$data/textures/trees/$t.rgb" "$sky_bg" "$tmp/tree_sky_$t.png"
  convert "$data/textures/trees/$t.rgb" -resize 25% -channel A -threshold 50% +channel \
    -background "$snow_bg" -alpha remove -scale 400% "$tmp/tree_far_$t.png"
done
label -label spruce "$tmp/tree_snow_spruce.png" -label snowy_fir "$tmp/tree_snow_snowy_fir.png" \
      -label pine "$tmp/tree_snow_pine.png" -label bare_tree "$tmp/tree_snow_bare_tree.png" \
      -label 'on sky' "$tmp/tree_sky_spruce.png" -label '' "$tmp/tree_sky_snowy_fir.png" \
      -label '' "$tmp/tree_sky_pine.png" -label '' "$tmp/tree_sky_bare_tree.png" \
      -label 'far (mipmap 2)' "$tmp/tree_far_spruce.png" -label '' "$tmp/tree_far_snowy_fir.png" \
      -label '' "$tmp/tree_far_pine.png" -label '' "$tmp/tree_far_bare_tree.png" -tile 12x1 "$tmp/trees.png"

cutout "$data/textures/items/herring.rgb" "$snow_bg" "$tmp/herring.png"
convert "$tmp/herring.png" -scale 200% "$tmp/herring_big.png"
convert "$data/textures/items/herring.rgb" -resize 25% -channel A -threshold 50% +channel \
  -background "$snow_bg" -alpha remove -scale 400% "$tmp/herring_far.png"
convert "$data/textures/items/herring_icon.rgb" -background '#405070' -alpha remove -scale 400% "$tmp/icon.png"
convert "$data/textures/effects/snow_particle.rgb" -channel A -threshold 50% +channel -background '#304060' \
  -alpha remove -scale 400% "$tmp/particles.png"
convert "$data/textures/effects/track_tail.rgb" "$data/textures/effects/track_mark.rgb" \
  "$data/textures/effects/track_mark.rgb" "$data/textures/effects/track_head.rgb" -append \
  -background "$snow_bg" -alpha remove -resize 50% "$tmp/track.png"
label -label 'herring.rgb (2:1), alpha-tested' "$tmp/herring_big.png" -label 'herring far' "$tmp/herring_far.png" \
      -label 'herring_icon (48x30 of 64x64)' "$tmp/icon.png" -label 'snow_particle: 4 flakes' "$tmp/particles.png" \
      -label 'track: tail, mark x2, head' "$tmp/track.png" -tile 5x1 "$tmp/items.png"

# Fonts: text drawn from the metrics over a race, and the outlined atlas.
convert "$data/fonts/sans_bold_outline.rgb" -background "$sky_bg" -alpha remove -resize 512x512 "$tmp/atlas.png"
label -label 'the race display and the font bindings, 12 to 48 px' "$tmp/preview/text_over_race.ppm" \
      -label 'sans_bold_outline.rgb atlas' "$tmp/atlas.png" -tile 2x1 "$tmp/fonts.png"

title 'Terrain textures (each covers 6 m x 6 m)' "$tmp/t1.png"
title 'Drawn by the game: plain 20 degree slopes from the racing camera, a review course in each light' "$tmp/t2.png"
title 'Sky boxes' "$tmp/t3.png"
title 'Trees (128x256), items and effects' "$tmp/t4.png"
title 'Fonts' "$tmp/t5.png"
convert -background "$bg" "$tmp/t1.png" "$tmp/terrain_tiles.png" "$tmp/t2.png" "$tmp/terrain_views.png" \
  "$tmp/courses.png" "$tmp/t3.png" "$tmp/skies.png" "$tmp/sky_corners.png" "$tmp/t4.png" "$tmp/trees.png" \
  "$tmp/items.png" "$tmp/t5.png" "$tmp/fonts.png" -gravity west -append +repage -depth 8 "$out"
echo "contact sheet: $out"
