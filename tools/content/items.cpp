/*
 * Paints the textures of the herring, the flags, the snow flakes and the ski-like tracks from
 * formulas. Except for the track, a texture is drawn on a canvas enlarged by supersample, part
 * after part from back to front, then shrunk by downsample and finished by bleed_colour. Depths
 * here are in canvas pixels and positive inside a shape, so adding 0.5 and clamping gives an edge
 * one pixel wide. The track is evaluated once per texel, with edges soft enough to need no larger
 * canvas.
 */
#include "items.h"

#include "noise.h"
#include "painter.h"
#include "random.h"

#include <cmath>

namespace content {

namespace {

constexpr int supersample = 4;

// The herring in a w x h canvas, facing right. `outline` is the width of
// its dark edge in canvas pixels; it keeps the fish readable when small.
void paint_herring(float_image& c, double outline)
{
    const double W = c.width, H = c.height;
    const double x0 = 0.17 * W, x1 = 0.975 * W;           // tail base to snout
    // H cancels out, so the thickness follows the width alone: 0.1025 * W, or about 19.7 pixels on
    // the icon's 192-pixel canvas.
    const double half_height = 0.205 * H * (W / H) / 2.0;  // chubby enough to read
    // The spine is a gentle wave. Fins, eye and body take their heights from it, so they stay
    // attached if the bend changes.
    auto centre = [&](double x) { return 0.5 * H + 0.05 * H * std::sin((x / W) * pi * 1.2 - 0.4); };
    auto body_profile = [&](double x) {
        const double t = (x - x0) / (x1 - x0);
        // Beyond the ends the profile is zero, which keeps negative values out of pow and lets the
        // body painter skip those columns.
        if (t <= 0 || t >= 1) return 0.0;
        // Blunt head, slender tail.
        return std::pow(std::sin(pi * std::pow(t, 0.82)), 0.75) * (0.35 + 0.65 * std::sqrt(t));
    };
    const vec3 back = rgb255(28, 66, 104), flank = rgb255(176, 192, 210), belly = rgb255(244, 246, 250);
    const vec3 edge = rgb255(18, 28, 44), fin = rgb255(120, 140, 162);

    // Tail fin: two tapering lobes forking from the tail base.
    const vec2 base{x0 + 0.035 * W, centre(x0 + 0.035 * W)};
    const vec2 tips[2] = {{0.025 * W, base.y + 0.4 * H}, {0.03 * W, base.y - 0.38 * H}};
    // The region reaches past the tail base into the body, which is painted later and covers the
    // joint.
    paint_region(c, 0, 0, x0 + 0.06 * W, H, [&](double x, double y) {
        double inside = -1e9;
        double along = 0;
        for (const vec2& tip : tips) {
            double t = 0;
            const double d = segment_distance({x, y}, base, tip, &t);
            // Wide at the root, with a rounded, slightly widened tip.
            const double r = H * (0.09 * (1 - t) + 0.04 * t);
            // The lobe in which the pixel lies deepest wins, and its position along the lobe is
            // kept for the shading.
            if (r - d > inside) {
                inside = r - d;
                along = t;
            }
        }
        // Web between the lobes near the base; the fork opens beyond it.
        const double web_end = x0 - 0.05 * W;
        if (x > web_end && x < base.x) {
            // The web is 0.075 * H high to either side at the base and widens towards the tail by
            // 0.9 pixels per pixel.
            const double half = (0.075 * H) + (base.x - x) * 0.9;
            inside = std::max(inside, std::min(half - std::fabs(y - base.y), x - web_end));
        }
        const double cover = clamp01(inside + 0.5);
        if (cover <= 0) return rgba{};
        // Stripes fan out from the tail base. The angle is measured from the leftward direction,
        // so its jump at half a turn falls on the body side, away from the lobes.
        const double rays = 0.88 + 0.12 * std::sin(std::atan2(y - base.y, base.x - x) * 40.0);
        vec3 colour = mix(fin, back, y > base.y ? 0.55 : 0.15) * rays * (1.0 - 0.15 * along);
        // The edge colour is full down to a depth of outline - 1 and gone at outline.
        colour = mix(colour, edge, clamp01(outline - inside));
        return with_alpha(colour, cover);
    });
    // Dorsal fin.
    paint_region(c, 0.42 * W, centre(0.5 * W), 0.62 * W, H, [&](double x, double y) {
        const double t = (x - 0.43 * W) / (0.18 * W);
        if (t < 0 || t > 1) return rgba{};
        // The last term is zero at both ends of the fin and peaks near t = 1/3 at about 0.1 * H.
        // The factor 0.9 starts the fin below the back, so the body painted next hides its root.
        const double top = centre(x) + half_height * body_profile(x) * 0.9 + 0.16 * H * (1 - t) * std::sqrt(t) * 1.6;
        const double cover = clamp01(top - y + 0.5);
        const double rim = clamp01(outline - (top - y));
        return with_alpha(mix(back * 0.9, edge, rim), cover);
    });
    // Body.
    paint_region(c, x0 - 2, 0, x1 + 2, H, [&](double x, double y) {
        const double p = body_profile(x);
        if (p <= 0) return rgba{};
        const double cy = centre(x);
        const double top = cy + half_height * p * 1.0, bottom = cy - half_height * p * 0.95;
        // Depth is measured straight up and down, to the closer of back and belly.
        const double inside = std::min(top - y, y - bottom);
        const double cover = clamp01(inside + 0.5);
        if (cover <= 0) return rgba{};
        // The lower bound protects the division where the body thins to nothing.
        const double v = (y - bottom) / std::max(top - bottom, 1e-9);  // 0 belly .. 1 back
        vec3 colour = mix(belly, flank, smoothstep(0.1, 0.5, v));
        colour = mix(colour, back, smoothstep(0.58, 0.8, v));
        // Scales: a faint diamond lattice on the flank.
        const double sx = x * 0.09, sy = y * 0.09;
        // Each sine is zero along one set of diagonals, and their product leaves diamonds. The
        // spacing is fixed in canvas pixels, so a larger texture shows more scales rather than
        // bigger ones.
        const double scales = std::fabs(std::sin(sx + sy) * std::sin(sx - sy));
        colour = colour * (0.94 + 0.06 * scales);
        // A bright sheen along the upper flank.
        colour = mix(colour, vec3{1, 1, 1}, 0.45 * std::exp(-std::pow((v - 0.55) / 0.07, 2)) *
                                              smoothstep(0.2, 0.5, (x - x0) / (x1 - x0)));
        // Gill cover.
        const double gx = x1 - 0.2 * (x1 - x0);
        // Distance to an oval ring centred in front of gx. The test below keeps only its rear
        // part, which leaves a curved line bulging towards the tail.
        const double gill = std::fabs(std::hypot((x - gx - 0.06 * W) * 0.9, (y - cy) * 1.1) - 0.075 * W);
        if (x < gx + 0.02 * W && v < 0.85) colour = colour * (1.0 - 0.35 * clamp01(1.2 - gill / (0.006 * W)));
        // Mouth.
        const double mouth = std::fabs(y - (cy - 0.1 * half_height)) + (x1 - x) * 0.25;
        if (x > x1 - 0.05 * W) colour = colour * (1.0 - 0.6 * clamp01(1.0 - mouth / (0.008 * W)));
        // The rim comes after the markings so that they do not break the dark edge.
        colour = mix(colour, edge, clamp01(outline - inside));
        return with_alpha(colour, cover);
    });
    // Eye.
    const vec2 eye{x1 - 0.09 * W, centre(x1 - 0.09 * W) + 0.18 * half_height};
    const double er = 0.032 * W;
    paint_region(c, eye.x - er - 2, eye.y - er - 2, eye.x + er + 2, eye.y + er + 2, [&](double x, double y) {
        const double d = length(vec2{x, y} - eye);
        const double cover = clamp01(er - d + 0.5);
        vec3 colour = d < er * 0.6 ? rgb255(10, 12, 18) : rgb255(222, 200, 120);
        if (length(vec2{x, y} - (eye + vec2{-0.25 * er, 0.25 * er})) < er * 0.22) colour = vec3{1, 1, 1};
        // The ring around the eye is at least one pixel wide however thin the outline is, which
        // also keeps the divisor above zero.
        colour = mix(colour, rgb255(18, 28, 44), clamp01(1.0 - (er - d) / std::max(outline * 0.6, 1.0)));
        return with_alpha(colour, cover);
    });
    // Pectoral fin behind the gill.
    paint_region(c, x1 - 0.35 * W, 0, x1 - 0.15 * W, H, [&](double x, double y) {
        const vec2 a{x1 - 0.2 * W, centre(x1 - 0.2 * W) - 0.35 * half_height};
        const vec2 b{x1 - 0.31 * W, centre(x1 - 0.31 * W) - 0.55 * half_height};
        double t = 0;
        const double d = segment_distance({x, y}, a, b, &t);
        // The fin narrows to 40 percent of its root width at the tip. Its alpha stops at 0.9, so a
        // little of the flank shows through.
        const double r = 0.022 * W * (1 - 0.6 * t);
        return with_alpha(mix(fin, belly, 0.4), clamp01(r - d + 0.5) * 0.9);
    });
}

} // namespace

float_image make_herring(int width, int height)
{
    float_image c(width * supersample, height * supersample);
    // The outline is 1.6 texels in the finished texture; the factor converts it to canvas pixels.
    paint_herring(c, 1.6 * supersample);
    float_image out = downsample(c, supersample);
    bleed_colour(out);
    return out;
}

namespace {

float_image make_flag(int width, int height, vec3 cloth)
{
    float_image c(width * supersample, height * supersample);
    const double W = c.width, H = c.height;
    const double pole_x = 0.5 * W, pole_r = 0.035 * W;
    const double top = 0.97 * H;
    const vec3 edge = rgb255(20, 24, 34);
    // Pennant: from the pole to the right, waving, its lower edge rising
    // towards the tip.
    const double p_top = 0.94 * H, p_bottom = 0.58 * H, tip = 0.97 * W;
    // The cloth starts at the middle of the pole, which is painted afterwards and covers that
    // edge.
    paint_region(c, pole_x, p_bottom - 0.1 * H, W, H, [&](double x, double y) {
        const double t = (x - pole_x) / (tip - pole_x);
        if (t < 0 || t > 1) return rgba{};
        const double wave = 0.035 * H * std::sin(t * pi * 1.6);
        // Both edges share the wave, so the cloth moves as a whole while its height shrinks from
        // 0.36 * H at the pole to 0.15 * H at the tip.
        const double hi = p_top + wave - 0.05 * H * t, lo = p_bottom + wave + 0.16 * H * t;
        const double inside = std::min({hi - y, y - lo, (tip - x)});
        const double cover = clamp01(inside + 0.5);
        if (cover <= 0) return rgba{};
        // Uses the same frequency as the wave, so light and dark follow the folds.
        const double shade = 0.82 + 0.18 * std::cos(t * pi * 1.6 + 0.6);
        vec3 colour = cloth * shade;
        // A white stripe across the middle reads at a distance.
        const double mid = 0.5 * (hi + lo);
        if (std::fabs(y - mid) < 0.035 * H) colour = mix(colour, vec3{0.96, 0.97, 1.0}, 0.85);
        colour = mix(colour, edge, clamp01(1.2 * supersample - inside));
        return with_alpha(colour, cover);
    });
    // Pole, dark with a bright cap.
    paint_region(c, pole_x - pole_r - 2, 0, pole_x + pole_r + 2, top + 2, [&](double x, double y) {
        const double inside = std::min(pole_r - std::fabs(x - pole_x), top - y);
        const double cover = clamp01(inside + 0.5);
        if (cover <= 0) return rgba{};
        // Runs from 0.5 at the left side of the pole to 1 at the right, which makes it look round.
        const double light = 0.75 + 0.25 * (x - pole_x) / pole_r;
        vec3 colour = rgb255(70, 74, 84) * light;
        if (y > top - 0.03 * H) colour = rgb255(235, 200, 80);
        return with_alpha(colour, cover);
    });
    float_image out = downsample(c, supersample);
    bleed_colour(out);
    return out;
}

} // namespace

float_image make_red_flag(int width, int height) { return make_flag(width, height, rgb255(214, 38, 40)); }
float_image make_blue_flag(int width, int height) { return make_flag(width, height, rgb255(34, 86, 214)); }

float_image make_herring_icon()
{
    // The fish fills 48 x 30 texels at the lower left of the 64 x 64 texture; the rest stays
    // clear.
    float_image c(48 * supersample, 30 * supersample);
    paint_herring(c, 1.2 * supersample);
    const float_image fish = downsample(c, supersample);
    float_image out(64, 64);
    for (int y = 0; y < fish.height; ++y)
        for (int x = 0; x < fish.width; ++x) out.at(x, y) = fish.at(x, y);
    bleed_colour(out);
    return out;
}

float_image make_snow_particles(int size)
{
    const int S = size * supersample;
    float_image c(S, S);
    // The fixed seed gives the same flakes on every run. They share one sequence, so one more or
    // one fewer draw changes every flake after it.
    split_mix64 rng(2001);
    const double quarter = S / 2.0;
    // Quarters in the order of the flake kinds: lower left, lower right,
    // upper right, upper left.
    const vec2 origins[4] = {{0, 0}, {quarter, 0}, {quarter, quarter}, {0, quarter}};
    for (const vec2& o : origins) {
        // Each flake is a small clump of crystals: a few overlapping blobs.
        struct blob {
            vec2 p;
            double r;
        };
        blob blobs[5];
        // The count must not exceed the five slots of blobs.
        const int n = 3 + static_cast<int>(rng.below(3));
        for (int i = 0; i < n; ++i) {
            const double angle = rng.uniform(0, 2 * pi);
            // The first blob sits at the centre of the quarter and the others overlap it from
            // around.
            const double dist = i == 0 ? 0.0 : rng.uniform(0.12, 0.22) * quarter;
            blobs[i] = {o + vec2{quarter / 2 + std::cos(angle) * dist, quarter / 2 + std::sin(angle) * dist},
                        rng.uniform(0.13, 0.2) * quarter};
        }
        // Stops one pixel short of the next quarter, because the blobs have no hard end and could
        // otherwise reach into the neighbouring flake.
        paint_region(c, o.x, o.y, o.x + quarter - 1, o.y + quarter - 1, [&](double x, double y) {
            double density = 0;
            double shade = 0;
            for (int i = 0; i < n; ++i) {
                const vec2 d = vec2{x, y} - blobs[i].p;
                // A bell curve: 1 at the blob's centre and about 0.37 at its radius. Overlapping
                // blobs add up, which fuses them into one clump.
                const double k = std::exp(-dot(d, d) / (blobs[i].r * blobs[i].r));
                density += k;
                // Weighted by k so that the division by density below gives an average. Each blob
                // is brighter towards its upper left.
                shade += k * clamp01(0.5 + 0.5 * (d.y - d.x) / blobs[i].r);
            }
            // Opaque core fading out: as the flake fades, the alpha test
            // shrinks it rather than cutting it off.
            const double alpha = clamp01(density * 1.1);
            const vec3 colour = mix(rgb255(206, 222, 246), rgb255(255, 255, 255), clamp01(shade / std::max(density, 1e-9)));
            return with_alpha(colour, alpha);
        });
    }
    float_image out = downsample(c, supersample);
    bleed_colour(out);
    return out;
}

float_image make_track(track_piece piece, int size)
{
    float_image img(size, size);
    const vec3 groove = rgb255(146, 166, 204), ridge = rgb255(252, 253, 255), floor_streak = rgb255(122, 144, 188);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double u = (x + 0.5) / size, v = (y + 0.5) / size;
            const double across = std::fabs(u - 0.5) * 2;  // 0 centre .. 1 edge
            // Striations along the direction of travel, repeating every tile.
            const double streaks = fbm(u * 24, v * 2, 0, 2, 3, 0.5, 2101);
            // Shifts the whole profile a little in or out, so that the borders of the track are
            // not ruler-straight.
            const double wobble = 0.03 * fbm(u * 2, v * 4, 0, 4, 2, 0.5, 2102);
            const double a = across + wobble;
            // Groove floor, its walls, and the ridges of pushed-aside snow.
            const double floor_part = 1.0 - smoothstep(0.5, 0.66, a);
            const double ridge_part = std::exp(-std::pow((a - 0.74) / 0.1, 2));
            vec3 colour = mix(groove, floor_streak, clamp01(0.5 + 0.9 * streaks) * 0.6);
            colour = mix(colour, ridge, clamp01(ridge_part * 1.2));
            // The floor has an alpha of 0.85 and the ridge 0.6 at its crest, a = 0.74, where the
            // floor has already faded out.
            double alpha = std::max(floor_part * 0.85, ridge_part * 0.6);
            // Reaches zero at a = 0.98, so the track fades out before the sides of the texture.
            alpha *= 1.0 - smoothstep(0.88, 0.98, a);
            // The head starts and the tail ends in a rounded end.
            double end = 1.0;
            // The half width left at this row, following an ellipse. At v = 0.1 it is sqrt(1 -
            // 0.64) = 0.6, so the track there reaches out to about a = 0.6; from v = 0.5 on it is
            // full.
            if (piece == track_piece::head) end = v < 0.5 ? std::sqrt(std::max(0.0, 1.0 - std::pow((0.5 - v) / 0.5, 2))) : 1.0;
            if (piece == track_piece::tail) end = v > 0.5 ? std::sqrt(std::max(0.0, 1.0 - std::pow((v - 0.5) / 0.5, 2))) : 1.0;
            alpha *= smoothstep(0.0, 0.08, end - a * 0.98);
            // Clear texels get the track's colour as well, which is why no bleed_colour follows.
            img.at(x, y) = with_alpha(colour, clamp01(alpha));
        }
    }
    return img;
}

} // namespace content
