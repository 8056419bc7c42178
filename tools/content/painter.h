// A tiny painter for sprites (trees, the herring, flakes): shapes are
// painted over a float canvas with a shader that gives each covered pixel
// its colour and coverage. Sprites are painted at a multiple of their
// final size and box-filtered down, which anti-aliases the edges.
#pragma once

#include "image.h"

#include <functional>

namespace content {

// Returns the colour and coverage at a point (canvas pixel coordinates,
// y up); coverage 0 leaves the pixel alone.
using shader = std::function<rgba(double x, double y)>;

// Paints the shader over the pixels whose centres lie in [x0, x1] x [y0, y1].
void paint_region(float_image& canvas, double x0, double y0, double x1, double y1, const shader& s);

// Distance from p to the segment a-b, and the parameter of the closest point.
double segment_distance(vec2 p, vec2 a, vec2 b, double* t = nullptr);

} // namespace content
