// Tree sprites: drawn upright on camera-facing rectangles with an alpha
// test at one half, so each is an opaque shape with a clean edge, its
// foot at the bottom edge of the texture and its crown at the top.
#pragma once

#include "image.h"

namespace content {

float_image make_spruce(int width, int height);     // tiered snowy spruce
float_image make_snowy_fir(int width, int height);  // fir buried under snow
float_image make_pine(int width, int height);       // tall pine with a crown of clumps
float_image make_bare_tree(int width, int height);  // leafless broadleaf with snow on its limbs

} // namespace content
