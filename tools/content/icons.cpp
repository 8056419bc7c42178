/*
 * Draws event and cup icons as stacks of shapes, evaluated pixel by pixel in a unit square. A
 * shape is a distance, negative inside, so min joins shapes, max intersects them, and max with a
 * negated one cuts a hole. badge_at and trophy_at turn distances into coverage and lay colours
 * over each other from back to front, so the order of their calls decides what hides what.
 * make_icon runs one of the two over an enlarged canvas, shrinks the result and places it in the
 * corner of the texture.
 */
#include "icons.h"

#include "painter.h"

#include <cmath>
#include <functional>

namespace content {

namespace {

constexpr int picture = 44;        // texels of the picture
constexpr int texture = 64;        // texels of the texture
constexpr int supersample = 4;
// Canvas pixels per unit of the picture square: 44 * 4 = 176. It scales positions in make_icon and
// distances in cover, which keeps edges one canvas pixel soft.
constexpr double canvas = picture * supersample;

// Signed distances in the picture's unit square (y up); negative inside.
using shape = std::function<double(vec2)>;

double circle(vec2 p, vec2 c, double r) { return length(p - c) - r; }

double box(vec2 p, vec2 lo, vec2 hi)
{
    // Offsets past the nearer side on each axis, negative between the sides. Inside, the larger
    // one is the nearest side: (0.5, 0.7) in the box (0.2, 0.64)-(0.8, 0.93) has dx = -0.3 and dy
    // = -0.06, giving -0.06.
    const double dx = std::max(lo.x - p.x, p.x - hi.x), dy = std::max(lo.y - p.y, p.y - hi.y);
    if (dx <= 0 && dy <= 0) return std::max(dx, dy);
    return length(vec2{std::max(dx, 0.0), std::max(dy, 0.0)});
}

double polygon(vec2 p, const std::vector<vec2>& points)
{
    double d = 1e9;
    bool inside = false;
    // j trails i by one and starts at the last point, so the first edge closes the outline.
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const vec2 a = points[j], b = points[i];
        d = std::min(d, segment_distance(p, a, b));
        // Each edge crossed to the right of p flips the sign. Comparing both ends with the same
        // strict test counts a shared corner once and skips level edges, so a.y - b.y is not zero
        // in the division.
        if ((b.y > p.y) != (a.y > p.y) && p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
    }
    return inside ? -d : d;
}

double capsule(vec2 p, vec2 a, vec2 b, double r) { return segment_distance(p, a, b) - r; }

// Coverage of a pixel of the canvas by a shape at distance d.
double cover(double d) { return clamp01(0.5 - d * canvas); }

// Straight-alpha "over".
void over(rgba& dst, vec3 c, double a)
{
    // Besides saving work, this keeps out above zero for the division below.
    if (a <= 0) return;
    // With a = 0.5 over dst.a = 0.5, out is 0.75 and the new colour weighs 0.5 / 0.75, two thirds.
    const double out = a + dst.a * (1 - a);
    const vec3 mixed = (c * a + rgb_of(dst) * (dst.a * (1 - a))) * (1.0 / out);
    dst = with_alpha(mixed, out);
}

vec3 metal_colour(icon_metal m)
{
    switch (m) {
    case icon_metal::bronze: return rgb255(196, 120, 62);
    case icon_metal::silver: return rgb255(196, 204, 218);
    // Gold leaves the switch for the final return, so the function returns a colour on every path.
    case icon_metal::gold: break;
    }
    return rgb255(240, 196, 64);
}

// Polished metal: light from the upper left, a bright streak across.
vec3 metal_at(icon_metal m, vec2 p)
{
    // The factor runs from 1.095 at the upper left corner to 0.345 at the lower right, so the
    // brightest parts may exceed 1 until the image is quantised.
    const double light = 0.72 + 0.5 * (p.y - 0.5) - 0.25 * (p.x - 0.5);
    const double streak = 0.35 * std::exp(-std::pow((p.x + 0.6 * p.y - 0.75) / 0.06, 2));
    return mix(metal_colour(m) * light, vec3{1, 1, 1}, clamp01(streak));
}

const vec3 outline = rgb255(24, 28, 44);
const vec3 enamel = rgb255(30, 58, 128);
const vec3 white = rgb255(246, 249, 255);

double star_shape(vec2 p, vec2 c, double outer, double inner)
{
    std::vector<vec2> points;
    for (int k = 0; k < 10; ++k) {
        // Corners are 36 degrees apart and start straight up; even ones are tips, odd ones the
        // notches between them.
        const double a = pi / 2 + k * pi / 5;
        const double r = k % 2 == 0 ? outer : inner;
        points.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return polygon(p, points);
}

// The emblem in its own square [-1, 1]^2.
double emblem_shape(icon_emblem e, vec2 q)
{
    switch (e) {
    case icon_emblem::fir:
        return std::min({polygon(q, {{0, 0.95}, {-0.5, 0.3}, {0.5, 0.3}}),
                         polygon(q, {{0, 0.55}, {-0.75, -0.4}, {0.75, -0.4}}), box(q, {-0.13, -0.8}, {0.13, -0.4})});
    case icon_emblem::snowflake: {
        double d = circle(q, {0, 0}, 0.2);
        // Three bars through the centre make six arms.
        for (int k = 0; k < 3; ++k) {
            const double a = k * pi / 3 + pi / 2;
            const vec2 dir{std::cos(a), std::sin(a)};
            d = std::min(d, capsule(q, dir * -0.85, dir * 0.85, 0.11));
            for (double s : {-1.0, 1.0}) {
                // A pair of barbs near each tip.
                const vec2 at = dir * (0.5 * s);
                for (double turn : {-0.8, 0.8}) {
                    // The arm on the negative side points the other way, so half a turn is added
                    // to make its barbs lean outwards too.
                    const double b = a + (s > 0 ? 0 : pi) + turn;
                    d = std::min(d, capsule(q, at, at + vec2{std::cos(b), std::sin(b)} * 0.32, 0.08));
                }
            }
        }
        return d;
    }
    case icon_emblem::iceberg:
        return std::min(polygon(q, {{-0.85, -0.15}, {-0.45, 0.45}, {-0.15, 0.25}, {0.15, 0.85}, {0.8, -0.15}}),
                        capsule(q, {-0.75, -0.5}, {0.75, -0.5}, 0.08));
    case icon_emblem::ridge:
        return polygon(q, {{-0.95, -0.55}, {-0.45, 0.3}, {-0.15, -0.05}, {0.3, 0.75}, {0.95, -0.55}});
    case icon_emblem::glacier:
        return std::max(polygon(q, {{0, 0.9}, {0.65, 0.3}, {0.4, -0.8}, {-0.4, -0.8}, {-0.65, 0.3}}),
                        -capsule(q, {-0.1, 0.55}, {0.15, -0.2}, 0.06));
    case icon_emblem::timberline:
        return std::min({polygon(q, {{-0.45, 0.55}, {-0.85, -0.35}, {-0.05, -0.35}}),
                         box(q, {-0.52, -0.7}, {-0.38, -0.35}),
                         polygon(q, {{0.35, 0.85}, {-0.05, 0.05}, {0.25, 0.05}, {0.95, -0.6}, {0.95, 0.05}, {0.75, 0.3}})});
    case icon_emblem::storm:
        return polygon(q, {{0.2, 0.95}, {-0.5, -0.05}, {-0.05, -0.05}, {-0.3, -0.95}, {0.5, 0.15}, {0.05, 0.15}, {0.4, 0.95}});
    case icon_emblem::moon:
        // The second disc, shifted to the upper right, is cut out of the first and leaves a
        // crescent open to that side.
        return std::max(circle(q, {0, 0}, 0.8), -circle(q, {0.38, 0.22}, 0.68));
    case icon_emblem::star: break;
    }
    return star_shape(q, {0, 0}, 0.9, 0.4);
}

// A round badge: the mountain under a sky, stars for the event's place.
rgba badge_at(const icon_design& d, vec2 p)
{
    rgba c;
    const vec2 centre{0.5, 0.5};
    const double edge = circle(p, centre, 0.48);
    over(c, outline, cover(edge));
    over(c, metal_at(d.metal, p), cover(edge + 0.03));
    const double disc = circle(p, centre, 0.38);
    // The layers below reach only a fraction of a canvas pixel beyond the disc, so the ring is
    // finished here and the scene need not be evaluated.
    if (disc - 0.02 > 0) return c;
    over(c, outline, cover(disc));
    // Sky, paler towards the horizon.
    rgba inner;
    // Full alpha makes inner opaque from the start, and later layers keep it so. That is why only
    // its colour is needed when it is laid into the badge.
    over(inner, mix(rgb255(160, 200, 240), rgb255(50, 110, 200), smoothstep(0.35, 0.85, p.y)), 1);
    // Far range, then the near mountain with snow on its peaks.
    const double far = polygon(p, {{0.05, 0.35}, {0.25, 0.55}, {0.35, 0.48}, {0.5, 0.6}, {0.62, 0.5}, {0.95, 0.42}, {0.95, 0}, {0.05, 0}});
    over(inner, rgb255(120, 140, 176), cover(far));
    const std::vector<vec2> near = {{0.05, 0.2}, {0.3, 0.5}, {0.4, 0.42}, {0.56, 0.68}, {0.95, 0.22}, {0.95, 0}, {0.05, 0}};
    const double mountain = polygon(p, near);
    over(inner, mix(rgb255(70, 86, 120), rgb255(110, 124, 156), clamp01((p.x - 0.3) * 2)), cover(mountain));
    // The part of the mountain above a wavy snow line around y = 0.52. At x = 0.3 the line dips to
    // about 0.493, so the lower peak at 0.5 just gets a cap.
    const double snow = std::max(mountain, -(p.y - 0.52 - 0.05 * std::sin(p.x * 40)));
    over(inner, white, cover(snow));
    // Snow at the mountain's foot.
    over(inner, white, cover(std::max(mountain, p.y - 0.16 - 0.02 * std::sin(p.x * 25))));
    // Stars over the peak.
    for (int k = 0; k < d.stars; ++k) {
        // Centres the row for any count: two stars sit at 0.415 and 0.585, three at 0.33, 0.5 and
        // 0.67. The 2.0 keeps the half step that integer division would drop.
        const double x = 0.5 + (k - (d.stars - 1) / 2.0) * 0.17;
        const vec2 at{x, 0.76 - 0.03 * std::fabs(x - 0.5) / 0.17};
        over(inner, outline, cover(star_shape(p, at, 0.075, 0.035)));
        over(inner, rgb255(255, 226, 90), cover(star_shape(p, at, 0.058, 0.026)));
    }
    // Shrinking the scene by 0.008 leaves a thin dark line between it and the metal ring.
    over(c, rgb_of(inner), cover(disc + 0.008));
    return c;
}

// A trophy in the event's metal with the cup's emblem on an enamel disc.
rgba trophy_at(const icon_design& d, vec2 p)
{
    const double bowl = std::min(box(p, {0.2, 0.64}, {0.8, 0.93}),
                                 std::max(circle(vec2{(p.x - 0.5) / 0.3, (p.y - 0.64) / 0.26}, {0, 0}, 1.0) * 0.26,
                                          p.y - 0.64));
    // The absolute value turns each circle into a ring 0.06 wide. The body is painted later and
    // hides the inner halves.
    const double handles = std::min(std::fabs(circle(p, {0.19, 0.73}, 0.11)) - 0.03,
                                    std::fabs(circle(p, {0.81, 0.73}, 0.11)) - 0.03);
    const double stem = std::min({box(p, {0.45, 0.2}, {0.55, 0.42}),
                                  circle(vec2{(p.x - 0.5) / 0.1, (p.y - 0.4) / 0.045}, {0, 0}, 1.0) * 0.045,
                                  polygon(p, {{0.25, 0.04}, {0.75, 0.04}, {0.65, 0.2}, {0.35, 0.2}})});
    const double body = std::min(bowl, stem);
    rgba c;
    const double all = std::min(body, handles);
    // Growing the joined silhouette by 0.028, about 1.2 texels, draws one outline around the whole
    // trophy and none between its parts.
    over(c, outline, cover(all - 0.028));
    over(c, metal_at(d.metal, p) * 0.85, cover(handles));
    over(c, metal_at(d.metal, p), cover(body));
    // The rim of the bowl, a darker band under its lip.
    over(c, metal_colour(d.metal) * 0.6, cover(std::max(body, std::fabs(p.y - 0.9) - 0.012)));
    // Enamel disc and emblem.
    const vec2 at{0.5, 0.7};
    const double disc = circle(p, at, 0.17);
    over(c, outline, cover(disc - 0.015));
    over(c, enamel, cover(disc));
    // Maps the emblem's square to 0.13 either side of the disc's centre. Distances found in q must
    // be multiplied by 0.13 again before cover can use them.
    const vec2 q = (p - at) * (1.0 / 0.13);
    // The corners of the emblem square lie 0.18 from the centre, outside the 0.17 disc, so the
    // emblem is clipped to the enamel.
    over(c, white, cover(std::max(emblem_shape(d.emblem, q) * 0.13, disc)));
    return c;
}

} // namespace

const std::vector<icon_design>& icon_designs()
{
    // Built on the first call and kept, so the returned reference stays valid. Badges do not read
    // their emblem, nor trophies their stars.
    static const std::vector<icon_design> designs = {
        {"event_herring_hunt", true, icon_metal::bronze, 1, icon_emblem::star},
        {"event_mountain_challenge", true, icon_metal::silver, 2, icon_emblem::star},
        {"event_summit_masters", true, icon_metal::gold, 3, icon_emblem::star},
        {"cup_fir", false, icon_metal::bronze, 0, icon_emblem::fir},
        {"cup_snowflake", false, icon_metal::bronze, 0, icon_emblem::snowflake},
        {"cup_iceberg", false, icon_metal::bronze, 0, icon_emblem::iceberg},
        {"cup_ridge", false, icon_metal::silver, 0, icon_emblem::ridge},
        {"cup_glacier", false, icon_metal::silver, 0, icon_emblem::glacier},
        {"cup_timberline", false, icon_metal::silver, 0, icon_emblem::timberline},
        {"cup_storm", false, icon_metal::gold, 0, icon_emblem::storm},
        {"cup_moonlight", false, icon_metal::gold, 0, icon_emblem::moon},
        {"cup_champion", false, icon_metal::gold, 0, icon_emblem::star},
    };
    return designs;
}

float_image make_icon(const icon_design& design)
{
    const int size = picture * supersample;
    float_image c(size, size);
    paint_region(c, 0, 0, size, size, [&](double x, double y) {
        const vec2 p{x / canvas, y / canvas};
        return design.event ? badge_at(design, p) : trophy_at(design, p);
    });
    const float_image small = downsample(c, supersample);
    float_image out(texture, texture);
    // Row 0 is the bottom, so equal coordinates put the picture in the lower left corner.
    for (int y = 0; y < picture; ++y)
        for (int x = 0; x < picture; ++x) out.at(x, y) = small.at(x, y);
    // Done after the copy so that the clear margin takes on the picture's edge colours too.
    bleed_colour(out);
    return out;
}

} // namespace content
