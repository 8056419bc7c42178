/*
 * Composites a shader's colours over a float canvas pixel by pixel, and measures distances from
 * points to segments.
 */
#include "painter.h"

#include <algorithm>
#include <cmath>

namespace content {

void paint_region(float_image& canvas, double x0, double y0, double x1, double y1, const shader& s)
{
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(canvas.width - 1, static_cast<int>(std::ceil(x1)));
    const int iy1 = std::min(canvas.height - 1, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y <= iy1; ++y) {
        for (int x = ix0; x <= ix1; ++x) {
            const rgba c = s(x + 0.5, y + 0.5);
            if (c.a <= 0) continue;
            rgba& d = canvas.at(x, y);
            // Colours are stored without alpha multiplied in, so the weighted sums below are
            // divided by the combined alpha. Coverage 0.5 over an opaque pixel gives 0.5 + 1 * 0.5
            // = 1.
            const double a = c.a + d.a * (1 - c.a);
            if (a <= 0) continue;
            d.r = (c.r * c.a + d.r * d.a * (1 - c.a)) / a;
            d.g = (c.g * c.a + d.g * d.a * (1 - c.a)) / a;
            d.b = (c.b * c.a + d.b * d.a * (1 - c.a)) / a;
            d.a = a;
        }
    }
}

double segment_distance(vec2 p, vec2 a, vec2 b, double* t)
{
    const vec2 ab = b - a;
    const double len2 = dot(ab, ab);
    // Clamping keeps the closest point between a and b; a segment of zero length uses a.
    const double k = len2 > 0 ? std::clamp(dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    if (t) *t = k;
    return length(p - (a + ab * k));
}

} // namespace content
