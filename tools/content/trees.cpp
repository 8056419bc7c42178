/*
 * Paints tree sprites procedurally on a canvas four times the requested size, then shrinks it so
 * that edges come out smooth. Each tree is built from layers, back to front: a layer hands
 * paint_region a rectangle and a function giving colour and coverage at a position, with y counted
 * upwards from the foot. The two conifers share make_conifer and differ only in their style
 * values, while the pine and the bare tree have their own builders. Random numbers come from
 * generators with fixed seeds, so the order of the draws is part of the picture: adding or moving
 * one changes everything drawn after it. Every builder ends in finish.
 */
#include "trees.h"

#include "noise.h"
#include "painter.h"
#include "random.h"

#include <cmath>
#include <vector>

namespace content {

namespace {

constexpr int supersample = 4;

const vec3 snow_lit = rgb255(252, 253, 255);
const vec3 snow_shade = rgb255(186, 204, 234);
const vec3 bark_dark = rgb255(58, 46, 40);
const vec3 bark_light = rgb255(112, 96, 82);

// Light falls from the upper left; shapes are a little brighter there.
double side_light(double x, double centre, double half_width)
{
    // Gives 1.12 at the left edge, 1 at the centre and 0.88 at the right edge; the clamp holds
    // those limits for points further out.
    return 1.0 + 0.12 * std::clamp((centre - x) / half_width, -1.0, 1.0);
}

float_image finish(const float_image& canvas)
{
    // Shrinking comes first, so that the row cleared below is one whole row of the final texture
    // and is not averaged with the samples above it. The colour bleed comes last, so that it sees
    // the final alpha.
    float_image out = downsample(canvas, supersample);
    // The bottom row stays clear: a clamped texture blends its edge texels
    // half with the transparent black border, which would leave a dark seam
    // at the foot of the tree.
    for (int x = 0; x < out.width; ++x) out.at(x, 0).a = 0;
    bleed_colour(out);
    return out;
}

void paint_snow_mound(float_image& c, double cx, double half_width, double height)
{
    paint_region(c, cx - half_width, 0, cx + half_width, height, [=](double x, double y) {
        const double u = (x - cx) / half_width;
        // A parabola, full height at the centre and zero at both ends, made uneven by noise that
        // depends on x alone.
        const double top = height * (1 - u * u) * (0.85 + 0.15 * value_noise(x * 0.05, 0.5, 0, 0, 91));
        // The edge fades over one sample: coverage is 1 half a sample below the surface, 0.5 on it
        // and 0 half a sample above. Other shapes here use the same form.
        const double cover = clamp01(top - y + 0.5);
        // The divisor is held at 1 or more because top falls to zero at the ends of the mound.
        const double shade = clamp01(y / std::max(top, 1.0));
        return with_alpha(mix(snow_shade, snow_lit, 0.4 + 0.6 * shade) * side_light(x, cx, half_width), cover);
    });
}

void paint_trunk(float_image& c, double cx, double y0, double y1, double w0, double w1, vec3 dark, vec3 light,
                 std::uint32_t seed)
{
    // The region is as wide as the foot, so w0 must be at least w1 or the upper end would be cut
    // off.
    paint_region(c, cx - w0, y0, cx + w0, y1, [=](double x, double y) {
        const double t = (y - y0) / (y1 - y0);
        const double half = mix(w0, w1, t);
        const double cover = clamp01(half - std::fabs(x - cx) + 0.5);
        if (cover <= 0) return rgba{};
        const double across = (x - cx) / half;                         // -1 .. 1
        // The noise changes far more slowly along y than along x, which stretches it into streaks
        // running up the trunk.
        const double stripes = fbm(x * 0.25, y * 0.02, 0, 0, 3, 0.5, seed);
        // Shades the trunk as a cylinder lit from the left: about 0.85 at the left edge, 1 in the
        // middle and 0.45 at the right. The clamp is needed because across slightly exceeds 1 in
        // the soft edge, where the root would otherwise be of a negative number.
        const double round = 0.65 + 0.35 * std::sqrt(clamp01(1 - across * across)) - 0.2 * across;
        return with_alpha(mix(dark, light, clamp01(0.5 + 0.6 * stripes)) * round, cover);
    });
}

// Shape and colours of one conifer. The values are given by position in make_spruce and
// make_snowy_fir, so reordering fields means reordering them there too. Lengths are fractions,
// which lets a style work at any texture size.
struct conifer_style {
    int tiers;
    double crown_base;       // crown starts at this fraction of the height
    double width;            // widest half-width, fraction of half the texture
    double droop;            // how far branch tips hang, fraction of length
    double thickness;        // branch thickness, fraction of tier spacing
    double snow;             // snow load, about 0.3 light to 1.2 buried
    vec3 needle_dark, needle_light;
    std::uint32_t seed;
};

// Builds the tree from the foot up: trunk, snow mound, a dark inner crown, then tiers of branches
// from the lowest to the highest, and the leader last. Upper tiers therefore lie over the ones
// below them.
float_image make_conifer(int width, int height, const conifer_style& s)
{
    const int W = width * supersample, H = height * supersample;
    float_image c(W, H);
    const double cx = W / 2.0;
    // The top tier's snow rises above the leader's tip: the heavier the
    // snow, the lower the tip, so that the picture never cuts it flat.
    const double yb = s.crown_base * H, yt = (0.97 - 0.06 * s.snow) * H;
    const double wmax = s.width * W / 2;
    // Half-width of the crown at height y: wmax at the crown's base and below, 0 at the tip and
    // above. The exponent below 1 makes the outline bulge slightly, so half way up it is about
    // 0.54 of wmax instead of 0.5. The clamp keeps the base of the power from going negative.
    auto envelope = [&](double y) { return wmax * std::pow(clamp01((yt - y) / (yt - yb)), 0.9); };
    split_mix64 rng(s.seed);

    paint_trunk(c, cx, 0, yb + 0.3 * (yt - yb), W * 0.035, W * 0.02, bark_dark, bark_light, s.seed + 1);
    paint_snow_mound(c, cx, W * 0.16, H * 0.022);

    // Inner foliage, so that the crown is not see-through between branches.
    paint_region(c, cx - wmax, yb, cx + wmax, yt, [&](double x, double y) {
        // Reaches only about half way to the outline, so the dark filling stays behind the
        // branches and does not show as a smooth cone.
        const double e = envelope(y) * (0.5 + 0.08 * fbm(y * 0.05, x * 0.01, 0, 0, 3, 0.5, s.seed + 2));
        const double cover = clamp01(e - std::fabs(x - cx) + 0.5);
        const double n = fbm(x * 0.08, y * 0.08, 0, 0, 3, 0.5, s.seed + 3);
        return with_alpha(s.needle_dark * (0.55 + 0.2 * n) * side_light(x, cx, wmax), cover);
    });

    const double spacing = (yt - yb) / s.tiers;
    for (int k = 0; k < s.tiers; ++k) {
        // The top two tiers are short and get 2 branches a side, the others 4. With the spruce's
        // 11 tiers that makes 9 * 8 + 2 * 4 = 80 branches.
        const int per_side = k < s.tiers - 2 ? 4 : 2;
        for (int b = 0; b < per_side; ++b) {
            for (int side = -1; side <= 1; side += 2) {
                // The last branches of a tier point partly towards the viewer:
                // they start off the trunk and look shorter.
                const bool front = b == per_side - 1 && per_side > 2;
                const double y0 = yb + spacing * (k + 0.75 + rng.uniform(-0.3, 0.3) - (front ? 0.25 : 0.0));
                // The outline is measured at a lower point, nearer to where the drooping tip ends
                // up. The constant part keeps branches near the tip, where the envelope shrinks to
                // nothing, from vanishing.
                const double full = envelope(y0 - s.droop * spacing) * rng.uniform(0.8, 1.02) + spacing * 0.15;
                // Distance from the trunk's axis at which the branch begins. Ordinary branches
                // start slightly beyond the axis on the opposite side, so left and right overlap
                // and leave no gap. Since length is full minus start, the tip is at distance full
                // in both cases.
                const double start = front ? rng.uniform(0.1, 0.45) * full : -0.08 * full;
                const double length = full - start;
                const double droop = s.droop * length * rng.uniform(0.8, 1.2);
                const double thick = s.thickness * spacing * rng.uniform(0.85, 1.15);
                const double snow = s.snow * spacing * rng.uniform(0.7, 1.1);
                const std::uint32_t seed = static_cast<std::uint32_t>(rng.next());
                const double origin = cx + side * start;
                // Centre line of the branch for t from 0 at its root to 1 at its tip: a slight
                // arch, highest half way at 0.02 of the length, minus a droop that grows towards
                // the tip and ends at y0 - droop.
                auto centre = [=](double t) { return y0 + length * 0.08 * t * (1 - t) - droop * std::pow(t, 1.6); };
                const double xa = side < 0 ? origin - length - 4 : origin - 4;
                const double xb = side < 0 ? origin + 4 : origin + length + 4;
                paint_region(c, xa, y0 - droop - thick * 2, xb, y0 + thick + snow * 1.5, [=](double x, double y) {
                    // Multiplying by side mirrors the left branches, so t grows outwards on both
                    // sides and the rest of the function need not tell them apart.
                    const double t = (x - origin) * side / length;
                    if (t < 0 || t > 1.05) return rgba{};
                    const double yc = centre(std::min(t, 1.0));
                    // The noise varies with x but is fixed in y for a given branch, so the
                    // thickness changes along the branch and gives it a ragged outline.
                    const double jag = 1.0 + 0.35 * gradient_noise(x * 0.22, y0 * 0.01, 0, 0, seed);
                    const double half = 0.5 * thick * (1.0 - 0.7 * t) * jag;
                    const double dy = y - yc;
                    // Needles.
                    double needle_cover = clamp01(half - std::fabs(dy) + 0.5);
                    // Fades the needles out past the tip, from full at t = 1 to nothing at t =
                    // 1.05, where the early return takes over.
                    if (t > 1.0) needle_cover *= clamp01((1.05 - t) * 20);
                    const double n = fbm(x * 0.12, y * 0.12, 0, 0, 3, 0.5, seed + 1);
                    const double up = clamp01(0.5 + dy / (2 * std::max(half, 1.0)));
                    vec3 colour = mix(s.needle_dark, s.needle_light, clamp01(0.25 + 0.5 * up + 0.35 * n));
                    colour = colour * side_light(x, cx, wmax);
                    // Snow resting on the upper side, heaviest mid-branch.
                    const double load = snow * std::pow(std::sin(pi * std::min(1.0, t * 1.1)), 0.6) *
                                        (0.6 + 0.3 * value_noise(x * 0.05, y0 * 0.05, 0, 0, seed + 2) +
                                         0.25 * value_noise(x * 0.2, y0 * 0.05, 0, 0, seed + 3));
                    // Heavier loads reach further down over the needles: the lower edge is 0.025
                    // of half below the centre line for the spruce (snow 0.45) and 0.3 of half
                    // below for the fir (snow 1.1, capped at 1).
                    const double snow_bottom = yc + half * (0.2 - 0.5 * std::min(1.0, s.snow));
                    const double snow_top = yc + half * 0.4 + load;
                    const double snow_cover = clamp01(std::min(dy + yc - snow_bottom, snow_top - y) + 0.5) *
                                              (t <= 1.0 ? 1.0 : 0.0);
                    // The load runs out at about t = 0.91, yet the band between snow_bottom and
                    // snow_top would still have some height there. Testing the load keeps branch
                    // tips green.
                    if (snow_cover > 0 && load > 0.5) {
                        const double h = clamp01((y - snow_bottom) / std::max(snow_top - snow_bottom, 1.0));
                        const vec3 sc = mix(snow_shade, snow_lit, 0.3 + 0.7 * std::sqrt(h)) * side_light(x, cx, wmax);
                        colour = mix(colour, sc, snow_cover);
                        // Takes the larger coverage, so snow piled above the needles widens the
                        // silhouette instead of being cut off at their edge.
                        needle_cover = std::max(needle_cover, snow_cover);
                    }
                    return with_alpha(colour, needle_cover);
                });
            }
        }
    }
    // The leader at the top, with a little snow.
    paint_region(c, cx - spacing, yt - spacing * 1.5, cx + spacing, yt + 2, [=](double x, double y) {
        const double t = (yt - y) / (spacing * 1.5);
        // Above the tip t is negative, and the root below would not be a number.
        if (t < 0) return rgba{};
        const double half = spacing * 0.22 * std::sqrt(t) + 1.5;
        const double cover = clamp01(half - std::fabs(x - cx) + 0.5);
        const double n = fbm(x * 0.12, y * 0.12, 0, 0, 2, 0.5, s.seed + 9);
        const vec3 needles = mix(s.needle_dark, s.needle_light, clamp01(0.4 + 0.4 * n));
        // Subtracting t thins the snow downwards, so the leader is whitest at its tip.
        const double snow = smoothstep(0.2, 0.6, n + 0.8 * s.snow - 0.4 * t);
        return with_alpha(mix(needles, snow_lit, snow) * side_light(x, cx, wmax), cover);
    });
    return finish(c);
}

} // namespace

float_image make_spruce(int width, int height)
{
    return make_conifer(width, height,
                        {11, 0.09, 0.92, 0.35, 0.55, 0.45, rgb255(16, 44, 34), rgb255(46, 92, 62), 1001});
}

float_image make_snowy_fir(int width, int height)
{
    // More snow also lowers the tip: 0.904 of the height here against 0.943 for the spruce.
    return make_conifer(width, height,
                        {9, 0.07, 0.95, 0.5, 0.6, 1.1, rgb255(20, 52, 40), rgb255(54, 100, 70), 1002});
}

float_image make_pine(int width, int height)
{
    const int W = width * supersample, H = height * supersample;
    float_image c(W, H);
    const double cx = W / 2.0;
    split_mix64 rng(1003);
    const vec3 upper_bark = rgb255(168, 98, 56);
    paint_trunk(c, cx, 0, H * 0.55, W * 0.05, W * 0.035, bark_dark, bark_light, 1004);
    // Overlaps the lower trunk between 0.5 and 0.55 of the height. At the joint the lower part has
    // tapered to about 0.036 W and this one starts at 0.035 W, so the outline shows no step.
    paint_trunk(c, cx, H * 0.5, H * 0.93, W * 0.035, W * 0.012, upper_bark * 0.6, upper_bark, 1005);
    paint_snow_mound(c, cx, W * 0.17, H * 0.022);

    // Crown: clumps of needles on short limbs, each with a cap of snow.
    struct clump {
        vec2 centre;
        double rx, ry;
        std::uint32_t seed;
    };
    std::vector<clump> clumps;
    const int count = 13;
    for (int i = 0; i < count; ++i) {
        // Runs from about 0.04 for the first clump to 0.96 for the last. Clumps are listed from
        // the bottom up, alternate left and right, and get closer to the trunk and narrower with
        // height.
        const double t = (i + 0.5) / count;
        const double y = H * mix(0.5, 0.93, t) + rng.uniform(-0.02, 0.02) * H;
        const double spread = W * 0.4 * (1.0 - 0.55 * t);
        const double side = (i % 2 == 0 ? -1 : 1) * rng.uniform(0.3, 1.0);
        // Members of a braced list are evaluated left to right, which fixes the order of these
        // random draws. Arguments of an ordinary function call would not give that guarantee.
        clumps.push_back({{cx + side * spread, y}, W * rng.uniform(0.13, 0.19) * (1.0 - 0.3 * t),
                          H * rng.uniform(0.035, 0.05), static_cast<std::uint32_t>(rng.next())});
    }
    // Limbs are painted in a loop of their own before any clump, so that foliage covers their ends
    // and no limb crosses in front of a clump.
    for (const clump& k : clumps) {
        // The limb from the trunk to the clump.
        const vec2 a{cx, k.centre.y - H * 0.03}, b = k.centre;
        const double r = W * 0.012;
        paint_region(c, std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r,
                     std::max(a.y, b.y) + r, [=](double x, double y) {
                         const double d = segment_distance({x, y}, a, b);
                         return with_alpha(bark_dark * 1.2, clamp01(r - d + 0.5));
                     });
    }
    const vec3 needle_dark = rgb255(22, 50, 36), needle_light = rgb255(62, 104, 66);
    for (const clump& k : clumps) {
        paint_region(c, k.centre.x - k.rx * 1.3, k.centre.y - k.ry * 1.3, k.centre.x + k.rx * 1.3,
                     k.centre.y + k.ry * 1.6, [=](double x, double y) {
                         // Position relative to the clump in units of its radii, so the plain
                         // ellipse has d = 1 on its edge. The noise in edge then moves that line
                         // in and out.
                         const double u = (x - k.centre.x) / k.rx, v = (y - k.centre.y) / k.ry;
                         const double edge = 1.0 + 0.3 * fbm(x * 0.06, y * 0.06, 0, 0, 3, 0.5, k.seed);
                         const double d = std::sqrt(u * u + v * v);
                         // The smaller radius turns the relative distance back into samples; the
                         // factor 0.5 makes this edge about two samples wide.
                         const double cover = clamp01((edge - d) * std::min(k.rx, k.ry) * 0.5 + 0.5);
                         if (cover <= 0) return rgba{};
                         const double n = fbm(x * 0.1, y * 0.1, 0, 0, 3, 0.5, k.seed + 1);
                         vec3 colour = mix(needle_dark, needle_light, clamp01(0.35 + 0.35 * v + 0.35 * n));
                         // Snow cap over the upper part of the clump.
                         const double cap_line = 0.25 + 0.35 * value_noise(x * 0.05, 0.5, 0, 0, k.seed + 2);
                         // The snow line is a height in units of ry that wavers with x, and the
                         // colour changes over 0.16 of ry around it.
                         const double snow = smoothstep(cap_line - 0.08, cap_line + 0.08, v);
                         colour = mix(colour, mix(snow_shade, snow_lit, clamp01(0.4 + 0.6 * v)), snow);
                         return with_alpha(colour * side_light(x, cx, W * 0.4), cover);
                     });
    }
    return finish(c);
}

float_image make_bare_tree(int width, int height)
{
    const int W = width * supersample, H = height * supersample;
    float_image c(W, H);
    const double cx = W / 2.0;
    struct limb {
        vec2 a, b;
        double ra, rb;
    };
    std::vector<limb> limbs;
    split_mix64 rng(1006);
    // Grows limbs recursively, each fork narrower and shorter.
    struct grower {
        std::vector<limb>& out;
        split_mix64& rng;
        // Adds one limb as two tapering halves, then calls itself for the forks at its end. Angles
        // are in radians from the vertical, positive to the right. A limb is stored before its
        // forks, so they are painted over it. With depth 0 the limb is still added but does not
        // fork.
        void grow(vec2 from, double angle, double length, double radius, int depth)
        {
            const vec2 dir{std::sin(angle), std::cos(angle)};
            // A slight bend half way.
            const double bend = rng.uniform(-0.25, 0.25);
            const vec2 mid = from + dir * (length * 0.5);
            const vec2 dir2{std::sin(angle + bend), std::cos(angle + bend)};
            const vec2 to = mid + dir2 * (length * 0.5);
            out.push_back({from, mid, radius, radius * 0.85});
            out.push_back({mid, to, radius * 0.85, radius * 0.7});
            if (depth == 0) return;
            // The first three levels, depths 6 to 4, split in two; the thinner ones split in two
            // or three with equal chance.
            const int forks = depth > 3 ? 2 : (rng.uniform() < 0.5 ? 2 : 3);
            for (int i = 0; i < forks; ++i) {
                // Two forks go to either side. With three, the middle one gets a spread of 0 and
                // carries on, though it still uses up a random number.
                const double spread = forks == 2 ? (i == 0 ? -1 : 1) * rng.uniform(0.3, 0.6)
                                                 : (i - 1) * rng.uniform(0.35, 0.6);
                // Limbs tend back towards the vertical, as a crown does.
                const double a = (angle + bend) * 0.55 + spread * 0.8;
                grow(to, a, length * rng.uniform(0.7, 0.82), radius * 0.64, depth - 1);
            }
        }
    } g{limbs, rng};
    g.grow({cx, 0}, 0.0, H * 0.32, W * 0.06, 6);

    // Fit the crown into the texture.
    double x0 = 1e9, x1 = -1e9, y1 = 0;
    for (const limb& l : limbs) {
        x0 = std::min({x0, l.a.x - l.ra, l.b.x - l.rb});
        x1 = std::max({x1, l.a.x + l.ra, l.b.x + l.rb});
        y1 = std::max({y1, l.a.y + l.ra, l.b.y + l.rb});
    }
    // Fill the height; squeeze the crown sideways if it is too wide.
    const double scale = (H * 0.985) / y1;
    // Keeps the limbs within 0.47 W of the centre. Taking the smaller factor means a narrow crown
    // is scaled evenly and never stretched sideways to fill the width.
    const double scale_x = std::min(scale, W * 0.47 / std::max(cx - x0, x1 - cx));
    for (limb& l : limbs) {
        l.a = vec2{cx + (l.a.x - cx) * scale_x, l.a.y * scale};
        l.b = vec2{cx + (l.b.x - cx) * scale_x, l.b.y * scale};
        // Twigs stay at least two texels wide, so they survive the alpha test.
        l.ra = std::max(l.ra * scale, supersample * 1.0);
        l.rb = std::max(l.rb * scale, supersample * 1.0);
    }
    paint_snow_mound(c, cx, W * 0.2, H * 0.025);
    for (const limb& l : limbs) {
        const double r = std::max(l.ra, l.rb);
        // Snow is at most 10 samples deep, or 2.5 texels, and shallower on twigs: a radius of 4
        // gives 3.6. The region below is widened by the same amount so that the snow is not
        // clipped.
        const double snow_depth = std::min(r * 0.9, supersample * 2.5);
        paint_region(c, std::min(l.a.x, l.b.x) - r - snow_depth, std::min(l.a.y, l.b.y) - r - snow_depth,
                     std::max(l.a.x, l.b.x) + r + snow_depth, std::max(l.a.y, l.b.y) + r + snow_depth,
                     [=](double x, double y) {
                         double t = 0;
                         const double d = segment_distance({x, y}, l.a, l.b, &t);
                         const double radius = mix(l.ra, l.rb, t);
                         const vec2 axis = l.b - l.a;
                         const vec2 normal = vec2{-axis.y, axis.x} * (1.0 / std::max(length(axis), 1e-9));
                         const vec2 closest = l.a + axis * t;
                         const double across = dot(vec2{x, y} - closest, normal);  // signed
                         // The normal points down for a limb that runs to the left. Flipping the
                         // sign in that case makes up_side positive on the upper side whichever
                         // way the limb was grown.
                         const double up_side = (normal.y >= 0 ? across : -across) / std::max(radius, 1.0);
                         const double bark = clamp01(radius - d + 0.5);
                         vec3 colour = mix(bark_dark, bark_light, clamp01(0.45 - 0.35 * up_side +
                                                                           0.3 * fbm(x * 0.1, y * 0.03, 0, 0, 2, 0.5, 1007)));
                         // Snow lies along the upper side of limbs that are not too steep.
                         const double flatness = std::fabs(normal.y);
                         const double lying = smoothstep(0.12, 0.45, flatness);
                         const double top = radius + snow_depth * lying * (0.6 + 0.4 * value_noise(x * 0.08, y * 0.08, 0, 0, 1008));
                         const double snow = (up_side > 0.1 ? 1.0 : 0.0) * lying * clamp01(top - d + 0.5);
                         if (snow > 0 && up_side > 0.1) {
                             colour = mix(colour, mix(snow_shade, snow_lit, clamp01(up_side)), clamp01(snow * 1.2));
                         }
                         return with_alpha(colour * side_light(x, cx, W * 0.5), std::max(bark, snow));
                     });
    }
    return finish(c);
}

} // namespace content
