// The race's sounds, mono at 22050 Hz: the four surface loops (belly on
// snow, on ice, on rock, wind while flying), which repeat without a seam,
// and the herring pickup, which starts and ends in silence.
#pragma once

#include "synth.h"

namespace content {

constexpr int sound_rate = 22050;

loop_buffer make_snow_slide();
loop_buffer make_ice_slide();
loop_buffer make_rock_slide();
loop_buffer make_wind();
loop_buffer make_herring_pickup();

} // namespace content
