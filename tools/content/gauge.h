// The race display's speed and energy gauge: three 128 x 128 textures laid
// over the gauge square one texel per unit. The game fills the masks with
// its own colours (the speed mask's colours show where the arc is filled,
// the energy mask is tinted) and draws the outline over both in white.
#pragma once

#include "image.h"

namespace content {

// The speed arc: a band around (71, 55) from 225 degrees (0 km/h, lower
// left) over the top to 45 degrees (160 km/h, upper right), coloured from
// ice blue through green and gold to red along the way.
float_image make_gauge_speed_mask();

// The jump-energy bar: an upright rounded bar at the right edge, from
// y = 3 to y = 106, white with a soft sheen.
float_image make_gauge_energy_mask();

// Rims around the arc and the bar with a dark halo (they read over snow
// and night sky alike), divisions every 20 km/h, and a dark glass disc
// behind the speed digits.
float_image make_gauge_outline();

} // namespace content
