// Tiling ground textures. Each covers one 6 m square of the course (the
// terrain repeats its textures every 6 m in x and z) and wraps seamlessly
// in both directions.
#pragma once

#include "image.h"

namespace content {

float_image make_snow_texture(int size);
float_image make_ice_texture(int size);
float_image make_rock_texture(int size);

} // namespace content
