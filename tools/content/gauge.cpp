#include "gauge.h"

#include "painter.h"

#include <cmath>

namespace content {

namespace {

constexpr int size = 128;
constexpr int supersample = 4;

// Shapes in gauge units (one per texel of the final texture).
constexpr vec2 arc_centre{71, 55};
constexpr double arc_inner = 46, arc_outer = 62;
constexpr vec2 bar_bottom{122.25, 7.25}, bar_top{122.25, 101.75};
constexpr double bar_radius = 4.25;
constexpr double disc_radius = 41;

// Signed distances, positive inside. The arc's ends at 45 and 225
// degrees lie on one diagonal through its centre, so the band is a ring cut
// by that line.
double arc_distance(vec2 p)
{
    const vec2 d = p - arc_centre;
    const double r = length(d);
    const double across_diagonal = (d.y - d.x) * std::sqrt(0.5);
    return std::min({r - arc_inner, arc_outer - r, across_diagonal});
}

double bar_distance(vec2 p) { return bar_radius - segment_distance(p, bar_bottom, bar_top); }

// Position along the arc: 0 at the 225-degree end, 1 at the 45-degree end.
double arc_fraction(vec2 p)
{
    double angle = std::atan2(p.y - arc_centre.y, p.x - arc_centre.x) * 180 / pi;
    if (angle < -45) angle += 360;
    return clamp01((225 - angle) / 180);
}

// Coverage of a pixel whose centre lies `distance` units inside an edge.
double coverage(double distance) { return clamp01(distance * supersample + 0.5); }

// Paints `s` over the whole canvas, handing it gauge units.
void paint(float_image& canvas, const std::function<rgba(vec2)>& s)
{
    paint_region(canvas, 0, 0, canvas.width, canvas.height,
                 [&](double x, double y) { return s(vec2{x, y} * (1.0 / supersample)); });
}

float_image finish(const float_image& canvas)
{
    float_image out = downsample(canvas, supersample);
    bleed_colour(out);
    return out;
}

vec3 speed_colour(double f)
{
    struct stop {
        double at;
        vec3 colour;
    };
    static const stop stops[] = {{0.0, rgb255(64, 200, 255)},  {0.42, rgb255(96, 232, 168)},
                                 {0.62, rgb255(190, 240, 80)}, {0.78, rgb255(255, 206, 56)},
                                 {1.0, rgb255(255, 72, 48)}};
    for (std::size_t i = 1; i < std::size(stops); ++i) {
        if (f <= stops[i].at) {
            const double t = (f - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            return mix(stops[i - 1].colour, stops[i].colour, smoothstep(0, 1, t));
        }
    }
    return stops[std::size(stops) - 1].colour;
}

// The km/h at which the arc reaches fraction f, and back: half the arc at
// 60, three quarters at 100, all of it at 160.
double fraction_of_speed(double kmh)
{
    if (kmh <= 60) return kmh / 120;
    if (kmh <= 100) return 0.5 + 0.25 * (kmh - 60) / 40;
    return 0.75 + 0.25 * (kmh - 100) / 60;
}

// A ring line of `width` centred on the edge where `distance` is 0.
double line_coverage(double distance, double width) { return coverage(width / 2 - std::fabs(distance)); }

} // namespace

float_image make_gauge_speed_mask()
{
    float_image c(size * supersample, size * supersample);
    paint(c, [](vec2 p) {
        const double cover = coverage(arc_distance(p));
        if (cover <= 0) return rgba{};
        // Lit from above: brighter towards the outer edge.
        const double radial = clamp01((length(p - arc_centre) - arc_inner) / (arc_outer - arc_inner));
        vec3 colour = speed_colour(arc_fraction(p)) * (0.82 + 0.18 * radial);
        colour = mix(colour, vec3{1, 1, 1}, 0.22 * std::exp(-std::pow((radial - 0.72) / 0.12, 2)));
        return with_alpha(colour, cover);
    });
    return finish(c);
}

float_image make_gauge_energy_mask()
{
    float_image c(size * supersample, size * supersample);
    paint(c, [](vec2 p) {
        const double cover = coverage(bar_distance(p));
        if (cover <= 0) return rgba{};
        const double across = clamp01(std::fabs(p.x - bar_bottom.x) / bar_radius);
        const double up = clamp01((p.y - bar_bottom.y) / (bar_top.y - bar_bottom.y));
        const double shade = (0.78 + 0.22 * up) * (1.0 - 0.25 * across * across);
        return with_alpha(vec3{1, 1, 1} * shade, cover);
    });
    return finish(c);
}

float_image make_gauge_outline()
{
    float_image c(size * supersample, size * supersample);
    const vec3 halo = rgb255(8, 16, 34), rim = rgb255(250, 252, 255);
    // Dark glass behind the digits, lighter towards the top.
    paint(c, [&](vec2 p) {
        const double d = disc_radius - length(p - arc_centre);
        const double cover = coverage(d);
        if (cover <= 0) return rgba{};
        const double up = clamp01((p.y - arc_centre.y + disc_radius) / (2 * disc_radius));
        return with_alpha(mix(halo, rgb255(36, 56, 92), up * 0.6), cover * (0.62 - 0.14 * up));
    });
    paint(c, [&](vec2 p) { return with_alpha(rim, 0.45 * line_coverage(disc_radius - length(p - arc_centre), 1.0)); });
    // Divisions every 20 km/h across the band.
    paint(c, [&](vec2 p) {
        if (arc_distance(p) < -0.5) return rgba{};
        double nearest = 1e9;
        for (int kmh = 20; kmh < 160; kmh += 20) {
            const double angle = (225 - 180 * fraction_of_speed(kmh)) * pi / 180;
            const vec2 dir{std::cos(angle), std::sin(angle)};
            nearest = std::min(nearest, std::fabs((p.x - arc_centre.x) * dir.y - (p.y - arc_centre.y) * dir.x));
        }
        return with_alpha(halo, 0.55 * line_coverage(nearest, 0.9) * coverage(arc_distance(p)));
    });
    // Halo, then the white rim, around the band and the bar.
    for (double (*shape)(vec2) : {arc_distance, bar_distance}) {
        paint(c, [&](vec2 p) { return with_alpha(halo, 0.6 * line_coverage(shape(p), 3.6)); });
        paint(c, [&](vec2 p) { return with_alpha(rim, line_coverage(shape(p), 1.3)); });
    }
    return finish(c);
}

} // namespace content
