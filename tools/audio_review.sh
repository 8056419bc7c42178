#!/usr/bin/env bash
# Reviews the generated sounds and music without listening: prints each
# file's level figures (peak, RMS, clipped samples, the loop seam step
# beside the 99th percentile of ordinary steps) and draws its waveform,
# the seam magnified, and its spectrogram as PNG pictures.
#
#   tools/audio_review.sh [BUILD_DIR] [OUTPUT_DIR]
#
# BUILD_DIR defaults to build; the pictures go to BUILD_DIR/audio_review.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/audio_review}
cmake --build "$build" --target glissora_content_data glissora_audio_review -j2 >/dev/null
"$build/tools/content/glissora_audio_review" "$build/data" "$out"
