/*
 * Draws the pictures of the menus and splash screen from distance shapes and colour gradients, and
 * writes the credits text as a Tcl script. menu_theme_jobs lists the work; a job, when run, calls
 * a make function, which paints a canvas of its own and finishes it at twice the layout size, and
 * rgba_file then encodes the result. Coordinates are layout pixels with y upwards, and shapes are
 * negative inside. Fills are painted back to front, so their order is part of the picture. Random
 * details come from generators with fixed seeds, which keeps the output the same from run to run.
 */
#include "menu_theme.h"

#include "random.h"
#include "sgi_writer.h"
#include "vector_art.h"

#include <cmath>
#include <functional>

namespace content {

namespace {

constexpr int ss = 4;   // samples per pixel along each axis
// The pictures are made at twice the size they are laid out at, so that on
// a window that scales the menus up (three times at 1920 x 1440) they are
// magnified less than twice.
constexpr int resolution = 2;

// The palette of the menus, matched to the game's sky-blue background and
// the dark outline and gold of its fonts.
const vec3 ink = rgb255(14, 20, 40);
const vec3 navy = rgb255(24, 40, 92);
const vec3 deep_blue = rgb255(34, 66, 150);
const vec3 bright_blue = rgb255(70, 128, 226);
const vec3 snow = rgb255(250, 252, 255);
const vec3 snow_shade = rgb255(188, 210, 242);
const vec3 ice = rgb255(168, 212, 250);
// Stands for the active state in the widgets: the highlighted and pressed looks of buttons and
// arrows have gold borders. The title's track and the splash invitation share it, so a change here
// shows in many pictures.
const vec3 gold = rgb255(255, 214, 76);
const vec3 amber = rgb255(240, 150, 30);
const vec3 fir_dark = rgb255(20, 70, 72);
const vec3 fir_light = rgb255(44, 112, 98);
const vec3 bark = rgb255(90, 60, 40);
const vec3 beak_orange = rgb255(255, 150, 36);
const vec3 kiv_black = rgb255(26, 30, 46);

text_style bold(const content_options& options, double size, double outline = 0)
{
    // Lettering in these pictures gets its style here, so they share one font file from the font
    // folder. The outline stays 0 where a style serves just to measure a text's width.
    return {options.font_dir / "DejaVuSans-Bold.ttf", size, outline};
}

// The region below the curve y = f(x), as a distance for a gentle curve.
sdf below_curve(std::function<double(double)> f)
{
    // The height of p above the curve is divided by the curve's local steepness to come near the
    // true distance. On a slope of 1, a point 10 pixels above gives 10 / 1.41, about 7.1. f runs
    // three times for a point, so it must be cheap and give the same answer each time. It is moved
    // into the result, which may outlive this call; a lambda passed in should hold its values by
    // copy or refer to something that lives longer.
    return [f = std::move(f)](vec2 p) {
        const double slope = (f(p.x + 0.5) - f(p.x - 0.5));
        return (p.y - f(p.x)) / std::sqrt(1 + slope * slope);
    };
}

sdf above_curve(std::function<double(double)> f)
{
    // The same measure with the sign turned round: negative above the curve.
    return [f = std::move(f)](vec2 p) {
        const double slope = (f(p.x + 0.5) - f(p.x - 0.5));
        return (f(p.x) - p.y) / std::sqrt(1 + slope * slope);
    };
}

// ------------------------------------------------------------ scenery

// A fir of `height` pixels standing at `base`: layered tiers, each with
// snow along its upper edges, and a short trunk.
void draw_fir(art_canvas& c, vec2 base, double height, const sdf& clip = {})
{
    // An unset clip tests false and leaves the shape whole, as in the corner pictures; the splash
    // passes its card's inside.
    const auto clipped = [&](sdf s) { return clip ? intersected(std::move(s), clip) : s; };
    // The box handed to each fill must hold the whole tree. The widest tier reaches 0.40 of the
    // height to either side, so 0.45 leaves room for soft edges.
    const vec2 lo{base.x - height * 0.45, base.y - 2}, hi{base.x + height * 0.45, base.y + height + 2};
    const double trunk = height * 0.1;
    c.fill(clipped(rounded_box({base.x - height * 0.045, base.y - 1}, {base.x + height * 0.045, base.y + trunk + 2}, 1)),
           solid(bark), lo, hi);
    const int tiers = 4;
    // Tiers go from the ground up, each painted over the tip of the one below. At height 100 the
    // trunk takes 10; tier 0 spans 10 to 51.4 with half width 40, and tier 3 spans 62.65 to 100
    // with half width 17.5. The factors 0.78, 0.46 and 0.06 together put the last tip exactly at
    // `height`, so changing one moves the treetop.
    for (int t = 0; t < tiers; ++t) {
        const double k = static_cast<double>(t) / tiers;
        const double bottom = base.y + trunk + (height - trunk) * k * 0.78;
        const double top = bottom + (height - trunk) * (0.46 - 0.06 * k);
        const double half = height * (0.40 - 0.075 * t);
        const vec2 apex{base.x, top};
        const sdf tier = polygon({{base.x - half, bottom}, {base.x + half, bottom}, apex});
        c.fill(clipped(tier), vertical_gradient(bottom, fir_dark, top, fir_light), lo, hi);
        // Snow lies on the tier's upper part, with a soft scalloped edge.
        const double line = bottom + (top - bottom) * 0.45;
        // Starts at 45% of the tier's height and droops a quarter pixel for each pixel away from
        // the trunk. The ripple is in pixels, not in parts of the height, so it looks coarser on a
        // small fir.
        const sdf cap = intersected(tier, above_curve([=](double x) {
                                        return line + 2.2 * std::sin((x - base.x) * 0.9) - 0.25 * std::fabs(x - base.x);
                                    }));
        c.fill(clipped(cap), vertical_gradient(line, snow_shade, top, snow), lo, hi);
    }
}

// Kiv standing, `height` pixels tall, his feet at `base`, looking towards
// `facing` (+1 right, -1 left).
void draw_kiv_standing(art_canvas& c, vec2 base, double height, double facing)
{
    const double h = height;
    // Maps parts of the height to the canvas: u sideways, v up from the feet. Multiplying u by
    // `facing` mirrors positions, and the head circle, centred at 0.8 with radius 0.2, ends
    // exactly at the full height.
    const auto at = [&](double u, double v) { return vec2{base.x + facing * u * h, base.y + v * h}; };
    const vec2 lo{base.x - h * 0.6, base.y - 2}, hi{base.x + h * 0.6, base.y + h + 2};
    // Shadow, feet, body, white front, wing, head, face, eye and beak follow in this order because
    // each covers part of what came before.
    c.fill(ellipse(at(0, 0.01), h * 0.34, h * 0.05), solid(navy, 0.25), lo, hi);
    c.fill(ellipse(at(-0.12, 0.02), h * 0.12, h * 0.045), solid(beak_orange), lo, hi);
    c.fill(ellipse(at(0.12, 0.02), h * 0.12, h * 0.045), solid(beak_orange), lo, hi);
    c.fill(ellipse(at(0, 0.38), h * 0.27, h * 0.36), solid(kiv_black), lo, hi);
    c.fill(ellipse(at(0.06, 0.34), h * 0.19, h * 0.28), vertical_gradient(base.y, snow_shade, base.y + h * 0.6, snow), lo,
           hi);
    // `at` mirrors the wing's place but not its tilt, so the angle needs `facing` as well.
    c.fill(ellipse(at(-0.24, 0.42), h * 0.07, h * 0.22, facing * -12), solid(kiv_black), lo, hi);
    c.fill(circle(at(0.02, 0.8), h * 0.2), solid(kiv_black), lo, hi);
    c.fill(ellipse(at(0.09, 0.79), h * 0.11, h * 0.12), solid(snow), lo, hi);
    c.fill(circle(at(0.12, 0.83), h * 0.035), solid(ink), lo, hi);
    c.fill(circle(at(0.13, 0.845), h * 0.012), solid(snow), lo, hi);
    c.fill(polygon({at(0.17, 0.8), at(0.17, 0.73), at(0.36, 0.765)}), solid(beak_orange), lo, hi);
}

// Kiv on his belly, sliding down a slope that falls at `angle` degrees to
// the right: `contact` is where his belly touches the snow, `length` his
// length from feet to beak.
void draw_kiv_sliding(art_canvas& c, vec2 contact, double angle, double length)
{
    const double a = angle * pi / 180;
    // Two unit vectors at right angles: along the slope and away from the snow. At angle 0 they
    // are (1, 0) and (0, 1); a positive angle turns the first one downwards.
    const vec2 dir{std::cos(a), -std::sin(a)}, up{std::sin(a), std::cos(a)};
    // The shapes below are given in units of 1/130 of `length`; the splash's 132 makes one unit
    // about 1.015 pixels.
    const double s = length / 130;
    const auto local = [&](sdf shape) {
        // Shapes given in Kiv's frame: u down the slope, v up from it.
        return [=](vec2 p) {
            const vec2 d = p - contact;
            // The point is shrunk into Kiv's units and the distance grown back by the same factor.
            // Without the last `* s` edges and offsets would no longer be measured in pixels.
            return shape(vec2{dot(d, dir), dot(d, up)} * (1 / s)) * s;
        };
    };
    const vec2 lo = contact - vec2{length, length}, hi = contact + vec2{length, length};
    c.fill(local(ellipse({0, 0}, 60, 4.5)), solid(navy, 0.22), lo, hi);
    c.fill(local(ellipse({-56, 11}, 10, 4, -12)), solid(beak_orange), lo, hi);
    c.fill(local(ellipse({-54, 18}, 9, 3.6, 8)), solid(beak_orange), lo, hi);
    c.fill(local(ellipse({0, 19}, 54, 19)), solid(kiv_black), lo, hi);
    // The half-plane cuts the white ellipse off 15 units above the snow, leaving the back dark.
    c.fill(local(intersected(ellipse({6, 14}, 47, 12), [](vec2 q) { return q.y - 15; })), solid(snow), lo, hi);
    c.fill(local(ellipse({-14, 34}, 27, 6, 14)), solid(rgb255(40, 46, 66)), lo, hi);
    c.fill(local(circle({46, 27}, 16.5)), solid(kiv_black), lo, hi);
    c.fill(local(ellipse({53, 26}, 9, 10.5)), solid(snow), lo, hi);
    c.fill(local(circle({55, 30}, 3)), solid(ink), lo, hi);
    c.fill(local(circle({56, 31.3}, 1.1)), solid(snow), lo, hi);
    c.fill(local(polygon({{60, 30}, {60, 21}, {79, 25}})), solid(beak_orange), lo, hi);
    // Laid over the lower part of the beak just drawn, as its darker underside.
    c.fill(local(polygon({{60, 24}, {60, 21}, {78, 24.6}})), solid(amber), lo, hi);
}

void draw_herring(art_canvas& c, vec2 centre, double length, double angle)
{
    // Here a positive angle lifts the nose, the opposite of draw_kiv_sliding, so the splash passes
    // its slope angle negated. The nose is on the +x side, where the eye sits; one unit is 1/40 of
    // `length`.
    const double a = angle * pi / 180, s = length / 40;
    const vec2 dir{std::cos(a), std::sin(a)}, up{-std::sin(a), std::cos(a)};
    const auto local = [&](sdf shape) {
        return [=](vec2 p) {
            const vec2 d = p - centre;
            return shape(vec2{dot(d, dir), dot(d, up)} * (1 / s)) * s;
        };
    };
    const vec2 lo = centre - vec2{length, length}, hi = centre + vec2{length, length};
    c.fill(local(polygon({{-14, 0}, {-24, 8}, {-22, 0}, {-24, -8}})), solid(rgb255(120, 150, 190)), lo, hi);
    // The gradient runs by height on the canvas, not along the fish's own axes: the back stays
    // dark and the belly light, but the shading does not tilt with the body.
    c.fill(local(ellipse({2, 0}, 17, 6.5)), vertical_gradient(centre.y - 6 * s, rgb255(200, 214, 232), centre.y + 6 * s,
                                                              rgb255(96, 126, 176)),
           lo, hi);
    c.fill(local(circle({12, 1.5}, 1.6)), solid(ink), lo, hi);
}

// ------------------------------------------------------------ the splash

float_image make_splash(const content_options& options)
{
    const int size = 512;
    art_canvas c(size, size, ss);
    const vec2 card_lo{6, 34}, card_hi{506, 478};
    const sdf card = rounded_box(card_lo, card_hi, 20);
    // The scene is clipped 5 pixels inside the card's edge, through `clip` or as the firs' clip
    // argument. That margin is where the white frame goes at the end.
    const sdf inside = offset(card, -5);
    const auto clip = [&](sdf s) { return intersected(std::move(s), inside); };

    // The card's shadow, then the card.
    for (int k = 0; k < 6; ++k) c.fill(offset(rounded_box(card_lo - vec2{-4, 5}, card_hi - vec2{-4, 5}, 20), k * 1.5),
                                       solid(ink, 0.07));
    c.fill(card, solid(snow));

    // Sky, sun and mountains.
    const double horizon = 230;
    c.fill(inside, vertical_gradient(horizon, rgb255(182, 210, 246), 478, rgb255(52, 98, 194)));
    // A glow fading from 0.85 to nothing at 110 pixels, painted before the mountains so that they
    // stand in front of it.
    c.fill(clip(circle({400, 330}, 110)), radial_gradient({400, 330}, 110, rgb255(255, 248, 220), 0.85,
                                                          rgb255(255, 248, 220), 0));
    c.fill(clip(circle({400, 330}, 24)), solid(rgb255(255, 250, 226)));
    const sdf far_range = polygon({{0, 190},   {36, 262},  {62, 244},  {104, 300}, {142, 262}, {170, 276},
                                   {204, 246}, {240, 288}, {286, 318}, {318, 276}, {356, 296}, {392, 258},
                                   {428, 282}, {470, 244}, {512, 268}, {512, 190}});
    c.fill(clip(far_range), vertical_gradient(200, rgb255(150, 176, 222), 320, rgb255(126, 150, 200)));
    // Reuses the range's outline cut at a wavy line near 258, so snow lies on the peaks and the
    // lower saddles stay bare.
    c.fill(clip(intersected(far_range, above_curve([](double x) { return 258 + 7 * std::sin(x / 11.0); }))),
           vertical_gradient(250, rgb255(214, 228, 250), 320, snow));
    const sdf hills = below_curve([](double x) { return 214 + 18 * std::sin(x / 47.0 + 1) + 8 * std::sin(x / 19.0); });
    c.fill(clip(hills), vertical_gradient(150, rgb255(206, 222, 246), 236, rgb255(228, 238, 252)));
    // The feet follow the hills' long wave, with the same x / 47 + 1, but start at 200 where the
    // hills start at 214, which mostly sinks them into the hill. If the hills change, this has to
    // follow.
    for (double x : {40.0, 70.0, 300.0, 330.0, 350.0, 470.0}) draw_fir(c, {x, 200 + 10 * std::sin(x / 47.0 + 1)}, 26, inside);

    // The slope Kiv slides down, falling to the right.
    const double angle = 21;
    const double fall = std::tan(angle * pi / 180);
    // The one source of height for things on the slope: firs, track, spray, Kiv and herring ask
    // it. It begins near 262 at the card's left edge and falls tan 21°, about 0.38, per pixel;
    // under Kiv at x = 250 it is about 170.6.
    const auto surface = [=](double x) { return 262 - fall * (x - 6) + 5 * std::sin(x / 37.0); };
    const sdf slope = below_curve(surface);
    c.fill(clip(slope), vertical_gradient(40, snow_shade, 270, snow));
    c.fill(clip(intersected(ring(slope, 1.2), [](vec2 p) { return p.y - 300; })), solid(rgb255(160, 186, 228), 0.7));
    for (double x : {26.0, 58.0, 96.0}) draw_fir(c, {x, surface(x) - 4}, x < 60 ? 70 : 52, inside);
    // Set 40 and 60 pixels under the surface line, these two stand on the face of the slope,
    // nearer to the viewer than the three at its edge.
    draw_fir(c, {484, surface(484) - 40}, 84, inside);
    draw_fir(c, {452, surface(452) - 60}, 60, inside);

    // His track, the spray and the herring ahead of him.
    const double kx = 250;
    // Overlapping faint dots, one per pixel, build up into a continuous groove. It stops 58 pixels
    // behind the contact point, about where Kiv's feet are (56 of his units).
    for (double x = 118; x < kx - 58; x += 1) {
        const double y = surface(x) - 2.5;
        c.fill(clip(circle({x, y}, 1.3)), solid(rgb255(150, 180, 228), 0.35), {x - 3, y - 3}, {x + 3, y + 3});
    }
    // Values are drawn in a fixed order: x, y, radius, opacity. An added or moved draw changes the
    // grains after it. The 5 pixel box around each grain holds the largest radius, 3.4.
    split_mix64 rng(77);
    for (int i = 0; i < 26; ++i) {
        const double x = kx + 58 + rng.uniform(0, 40), y = surface(x) + rng.uniform(0, 22);
        const double r = rng.uniform(1.2, 3.4);
        c.fill(clip(circle({x, y}, r)), solid(snow, rng.uniform(0.6, 0.95)), {x - 5, y - 5}, {x + 5, y + 5});
    }
    // Speed lines behind him: each is 10 pixels higher above the snow and 10 longer than the last,
    // with lengths along x of 50, 60 and 70.
    for (int i = 0; i < 3; ++i) {
        const double y = surface(kx - 70 - 18 * i) + 16 + 10 * i;
        c.fill(clip(capsule({kx - 120 - 30 * i, y + 6}, {kx - 70 - 20 * i, y}, 1.4)), solid(snow, 0.8));
    }
    // Painted after track, spray and speed lines so that he covers them, and sunk one pixel so
    // that no gap shows under his belly.
    draw_kiv_sliding(c, {kx, surface(kx) - 1}, angle + 1, 132);
    for (int i = 0; i < 3; ++i) {
        const double x = 372 + 40 * i;
        draw_herring(c, {x, surface(x) + 20 + 6 * std::sin(i * 2.1)}, 30, -angle + 8 * std::sin(i * 1.7));
    }

    // The name and the invitation.
    const text_style title_base = bold(options, 80);
    // Measured at size 80, then shrunk if the name is wider than 420 pixels: a width of 500 gives
    // 80 * 420 / 500 = 67.2. A narrower name keeps 80. The 5 pixel outline is not part of this
    // measure.
    const double title_size = std::min(80.0, 80 * 420 / c.text_width(title_base, "Glissora"));
    const text_style title = bold(options, title_size, 5);
    // The name's shadow: same text, 3 right and 4 down, with fill and outline in one translucent
    // colour. It has to come before the name itself.
    c.text_centred(title, "Glissora", {259, 375}, solid(ink, 0.45), solid(ink, 0.45));
    c.text_centred(title, "Glissora", {256, 379}, vertical_gradient(379, ice, 379 + title_size * 0.72, snow),
                   solid(navy));
    c.text_centred(bold(options, 21, 3), "A penguin's downhill race", {256, 346}, solid(snow), solid(navy));
    c.text_centred(bold(options, 20, 3), "Press any key", {256, 56}, solid(gold), solid(navy));

    // The frame comes last so that it lies over the clipped edge of the scene.
    c.fill(ring(offset(card, -2.5), 2.5), solid(snow));
    c.fill(ring(card, 0.8), solid(rgb255(150, 176, 220), 0.8));
    return c.finish(resolution);
}

// ------------------------------------------------------------ decorations

// Snow banks in the bottom corners, higher towards the corner and gone by
// the square's inner edge, so the screen's middle stays clear.
float_image make_bottom_corner(bool right)
{
    art_canvas c(256, 256, ss);
    const auto bank = [right](double x) {
        // Distance from the picture's outer side, so one profile serves both corners.
        const double u = right ? 256 - x : x;
        // Down to nothing at the square's inner edge, so no step shows there.
        const double fade = 1 - (u / 256) * (u / 256);
        // At u = 0 the fade is 1 and the height 104 + 16 = 120; at u = 128 the fade is 0.75 and
        // the height about 19; at u = 256 it is 0. The exponential makes the steep heap in the
        // corner, the linear part the long tail, and the sine small drifts that die away inwards.
        return fade * (104 * std::exp(-u / 72) + 16 * (1 - u / 256) + 5 * std::sin(u / 14.0) * std::exp(-u / 90));
    };
    const sdf shape = below_curve(bank);
    // Turns a distance from the outer side into x. It is the same mirroring as in `bank`, which
    // takes x, so calls read bank(pos(u)).
    const auto pos = [right](double u) { return right ? 256 - u : u; };
    // Firs come before the bank, with their feet 6 to 14 pixels below its surface, so the snow
    // painted next buries the trunks. The right corner has two instead of three and leaves u = 66
    // to Kiv.
    if (right) {
        draw_fir(c, {pos(22), bank(pos(22)) - 14}, 110);
        draw_fir(c, {pos(118), bank(pos(118)) - 6}, 50);
    } else {
        draw_fir(c, {pos(24), bank(pos(24)) - 14}, 124);
        draw_fir(c, {pos(62), bank(pos(62)) - 10}, 88);
        draw_fir(c, {pos(100), bank(pos(100)) - 6}, 58);
    }
    c.fill(shape, [&](vec2 p) {
        // 0 at the surface and 1 from 70 pixels down; the colour moves at most 70% of the way to
        // the shaded tone.
        const double depth = clamp01((bank(p.x) - p.y) / 70);
        return with_alpha(mix(snow, snow_shade, depth * 0.7), 1);
    });
    // The half-plane keeps the line above y = 1, so no outline runs along the picture's bottom
    // edge where the bank thins out.
    c.fill(intersected(ring(shape, 0.9), [](vec2 p) { return -p.y + 1; }), solid(rgb255(150, 180, 228), 0.8));
    // Unlike the firs he is drawn after the bank, so his feet stay visible on the snow.
    if (right) draw_kiv_standing(c, {pos(66), bank(pos(66)) - 6}, 50, -1);
    split_mix64 rng(right ? 31 : 17);
    for (int i = 0; i < 18; ++i) {
        const double u = rng.uniform(4, 180);
        // The lower limit of 6 keeps the range valid where the bank is thin: at u = 180 it is
        // about 7 high, and 7 - 6 would lie below the range's start of 4.
        const double x = pos(u), y = rng.uniform(4, std::max(6.0, bank(x) - 6));
        c.fill(circle({x, y}, rng.uniform(0.7, 1.4)), solid(rgb255(232, 244, 255), 0.9), {x - 3, y - 3}, {x + 3, y + 3});
    }
    return c.finish(resolution);
}

// A snowy ledge along the top with icicles hanging from it, thickest at
// the corner.
float_image make_top_corner(bool right)
{
    art_canvas c(256, 256, ss);
    const auto pos = [right](double u) { return right ? 256 - u : u; };
    const auto ledge = [right](double x) {
        const double u = right ? 256 - x : x;
        const double fade = 1 - (u / 256) * (u / 256);
        // Height of the ledge's lower edge: 256 - 41 = 215 at the outer side, rising to 256, no
        // thickness at all, at the inner one.
        return 256 - fade * (34 * std::exp(-u / 95) + 7 + 3.5 * std::sin(u / 8.0) * std::exp(-u / 140));
    };
    const sdf top = above_curve(ledge);
    // A strip of snow down the outer side, 18 pixels wide at the top and about 6.6 wide 58 pixels
    // lower. The value is the horizontal gap to its edge, near enough to a distance because the
    // edge is steep.
    const sdf side = [right](vec2 p) {
        const double u = right ? 256 - p.x : p.x;
        return u - 18 * std::exp(-(256 - p.y) / 58);
    };
    split_mix64 rng(right ? 53 : 41);
    // The gap to the next icicle is drawn after this one's length and width, so the three draws
    // keep a fixed order and each side's seed gives its own fixed row.
    for (double u = 8; u < 200; u += rng.uniform(10, 22)) {
        // The top end lies 2 pixels inside the ledge, which is painted afterwards and hides the
        // joint.
        const double x = pos(u), edge = ledge(x) + 2;
        // Longest near the corner: at u = 8 up to about 58 pixels, at u = 199 up to about 11, each
        // cut by a random factor of at least 0.45.
        const double l = (58 * std::exp(-u / 80) + 6) * rng.uniform(0.45, 1.0), w = rng.uniform(2.6, 4.8);
        const sdf icicle = polygon({{x - w, edge}, {x + w, edge}, {x + w * 0.15, edge - l}, {x - w * 0.1, edge - l}});
        const vec2 lo{x - w - 2, edge - l - 2}, hi{x + w + 2, edge + 2};
        c.fill(icicle, vertical_gradient(edge - l, rgb255(196, 228, 255), edge, rgb255(140, 196, 246), 0.9), lo, hi);
        c.fill(capsule({x - w * 0.35, edge - 1}, {x - w * 0.05, edge - l * 0.7}, 0.55), solid(snow, 0.9), lo, hi);
    }
    const sdf snowfall = united(top, side);
    // Brightens over 30 pixels upwards from the ledge's edge. In the side strip below that edge
    // the depth is clamped to 0, which leaves an even, shaded tone.
    c.fill(snowfall, [&](vec2 p) {
        const double depth = clamp01((p.y - ledge(p.x)) / 30);
        return with_alpha(mix(snow_shade, snow, 0.35 + 0.65 * depth), 1);
    });
    c.fill(intersected(ring(snowfall, 0.9), [](vec2 p) { return 255 - p.y; }), solid(rgb255(150, 180, 228), 0.8));
    return c.finish(resolution);
}

// "Glissora" over a gold ski track, in the top middle of every menu.
float_image make_title(const content_options& options)
{
    art_canvas c(256, 128, ss);
    // The largest size at which the name is 236 pixels wide, leaving 10 free at either side: a
    // width of 500 at size 100 gives 47.2. The next line caps it at 60, so a narrow font does not
    // grow too tall.
    const double fit = 236 / c.text_width(bold(options, 100), "Glissora") * 100;
    const double size = std::min(60.0, fit);
    const text_style style = bold(options, size, 3.5);
    const vec2 base{128, 56};
    // Half a sine wave hanging between x = 24 and 232: y is 44 at both ends and 34 in the middle.
    const auto track = [](double x) { return 44 - 10 * std::sin((x - 24) / 208 * pi); };
    // Dots every half pixel merge into a line that swells from radius 1 at the ends to 3.2 in the
    // middle. It is drawn first so that the name lies over it.
    for (double x = 24; x <= 232; x += 0.5) {
        const double t = (x - 24) / 208, w = 1 + 2.2 * std::sin(t * pi);
        c.fill(circle({x, track(x)}, w), solid(gold), {x - 5, track(x) - 5}, {x + 5, track(x) + 5});
    }
    c.text_centred(style, "Glissora", base + vec2{2, -3}, solid(ink, 0.4), solid(ink, 0.4));
    c.text_centred(style, "Glissora", base, vertical_gradient(base.y, ice, base.y + size * 0.73, snow), solid(navy));
    // Four-pointed stars: eight corners, with tips 7 pixels out alternating with notches at 1.6.
    for (vec2 star : {vec2{236, 100}, vec2{20, 92}}) {
        c.fill(polygon({star + vec2{0, 7}, star + vec2{1.6, 1.6}, star + vec2{7, 0}, star + vec2{1.6, -1.6},
                        star + vec2{0, -7}, star + vec2{-1.6, -1.6}, star + vec2{-7, 0}, star + vec2{-1.6, 1.6}}),
               solid(snow, 0.95));
    }
    return c.finish(resolution);
}

// ------------------------------------------------------------ widgets

// Four looks of a text button one above the other, 64 texels apart from
// the top: normal, highlighted, pressed, disabled.
float_image make_button_sheet(int texture_width, int width, int height)
{
    art_canvas c(texture_width, 256, ss);
    // `low` colours the bottom edge and `high` the top. The pressed look has its darker tone on
    // top, which makes it seem sunken. `glow` works as a switch: above 0 it adds a ring of fixed
    // strength.
    struct look {
        vec3 low, high;
        double fill_alpha;
        vec3 border;
        double border_alpha;
        double glow;
    };
    const look looks[4] = {
        {rgb255(26, 54, 124), rgb255(46, 92, 186), 0.82, snow, 0.9, 0},
        {rgb255(44, 88, 190), rgb255(86, 146, 238), 0.92, gold, 1.0, 0.5},
        {rgb255(40, 80, 170), rgb255(20, 42, 102), 0.95, gold, 1.0, 0},
        {rgb255(92, 108, 140), rgb255(120, 136, 168), 0.45, snow, 0.4, 0},
    };
    for (int i = 0; i < 4; ++i) {
        // Rows hang from their upper edge: with height 40 they fill 216 to 256, 152 to 192, 88 to
        // 128 and 24 to 64, with 24 clear texels under each. The height must stay below 64 or rows
        // overlap.
        const double top = 256 - 64 * i, bottom = top - height;
        const look& l = looks[i];
        const vec2 lo{1, bottom + 1}, hi{width - 1.0, top - 1};
        const sdf panel = rounded_box(lo, hi, 10);
        c.fill(panel, vertical_gradient(bottom, l.low, top, l.high, l.fill_alpha), {0, bottom}, {double(width), top});
        // A soft sheen on the upper half.
        c.fill(intersected(offset(panel, -3), [=](vec2 p) { return bottom + height * 0.58 - p.y; }),
               [=](vec2 p) { return with_alpha(snow, 0.16 * clamp01((p.y - bottom - height * 0.58) / (height * 0.4))); },
               {0, bottom}, {double(width), top});
        if (l.glow > 0) c.fill(ring(offset(panel, 1), 1.2), solid(gold, 0.35), {0, bottom}, {double(width), top});
        c.fill(ring(offset(panel, -1), 1.1), solid(l.border, l.border_alpha), {0, bottom}, {double(width), top});
    }
    return c.finish(resolution);
}

// The list and text box arrows: 27 x 15 looks at the places the game's
// texture coordinates name in a 64 x 64 texture.
float_image make_arrow_sheet()
{
    art_canvas c(64, 64, ss);
    // `up_at` and `down_at` are lower-left corners. These places, not the order of the table,
    // decide which look is which, so they have to agree with the game's coordinates.
    struct look {
        vec2 up_at, down_at;
        vec3 pill;
        double pill_alpha;
        vec3 arrow;
        double arrow_alpha;
        vec3 border;
        double border_alpha;
        double press;
    };
    const look looks[4] = {
        {{2, 17}, {2, 1}, deep_blue, 0.8, snow, 1, snow, 0.9, 0},                        // normal
        {{34, 17}, {34, 1}, rgb255(110, 130, 170), 0.35, snow, 0.4, snow, 0.3, 0},      // disabled
        {{34, 49}, {34, 33}, bright_blue, 0.95, gold, 1, gold, 1, 0},                  // highlighted
        {{2, 49}, {2, 33}, navy, 0.95, gold, 1, gold, 1, 1},                           // pressed
    };
    for (const look& l : looks) {
        for (int down = 0; down < 2; ++down) {
            const vec2 at = down ? l.down_at : l.up_at;
            const vec2 lo = at, hi = at + vec2{27, 15};
            const sdf pill = rounded_box(lo + vec2{0.5, 0.5}, hi - vec2{0.5, 0.5}, 5);
            c.fill(pill, solid(l.pill, l.pill_alpha), lo, hi);
            c.fill(ring(offset(pill, -0.6), 0.6), solid(l.border, l.border_alpha), lo, hi);
            // The middle of the 27 x 15 field; the pressed look moves its arrow 0.8 down.
            const double cx = at.x + 13.5, cy = at.y + 7.5 - l.press * 0.8;
            // Turns the triangle over: +1 puts the point 3.6 above the middle, -1 the same
            // distance below.
            const double s = down ? -1 : 1;
            c.fill(polygon({{cx - 6, cy - 3 * s}, {cx + 6, cy - 3 * s}, {cx, cy + 3.6 * s}}),
                   solid(l.arrow, l.arrow_alpha), lo, hi);
        }
    }
    return c.finish(resolution);
}

float_image make_mouse_cursor()
{
    art_canvas c(32, 32, ss);
    // The tip is near the upper-left corner but 2 and 1.5 pixels in, so that the outline, 1.3
    // wide, still fits on the canvas.
    const std::vector<vec2> arrow = {{2, 30.5}, {2, 8}, {7.5, 13.2}, {11.4, 4.6},
                                     {15.2, 6.3}, {11.4, 14.6}, {18.6, 14.6}};
    std::vector<vec2> shadow;
    for (vec2 p : arrow) shadow.push_back(p + vec2{1.6, -1.6});
    // Shadow, a dark copy grown by 1.3, then the arrow at its true size: what shows of the dark
    // copy is the outline.
    c.fill(offset(polygon(shadow), 1), solid(ink, 0.35));
    c.fill(offset(polygon(arrow), 1.3), solid(ink));
    c.fill(polygon(arrow), vertical_gradient(4, ice, 30, snow));
    return c.finish(resolution);
}

// A rounded badge for the 32 x 32 toggles, in colours from `low` to
// `high`, with a gloss and a white rim.
void badge(art_canvas& c, vec2 at, vec3 low, vec3 high)
{
    // `at` is the lower-left corner of a 32 x 32 cell. The badge stays 1 pixel inside it, which
    // leaves 2 clear pixels between neighbours.
    const vec2 lo = at + vec2{1, 1}, hi = at + vec2{31, 31};
    const sdf shape = rounded_box(lo, hi, 7);
    c.fill(shape, vertical_gradient(lo.y, low, hi.y, high), at, at + vec2{32, 32});
    c.fill(intersected(offset(shape, -2), [=](vec2 p) { return at.y + 20 - p.y; }), solid(snow, 0.14), at,
           at + vec2{32, 32});
    c.fill(ring(offset(shape, -0.7), 0.7), solid(snow, 0.95), at, at + vec2{32, 32});
}

sdf cloud_shape(vec2 at, double s)
{
    // Points are given in cell units and scaled from the cell's corner; the radii need the same
    // factor `s`. Three puffs sit on a flat-bottomed bar whose lower edge is at y = 10.
    const auto p = [&](double x, double y) { return at + vec2{x, y} * s; };
    return united(united(circle(p(11, 15), 5 * s), circle(p(17, 18), 6.5 * s)),
                  united(circle(p(22.5, 14.5), 4.5 * s), rounded_box(p(7, 10), p(26, 15), 4 * s)));
}

void draw_cloud(art_canvas& c, vec2 at, double s, double shift_y, vec3 top_colour)
{
    const sdf shape = cloud_shape(at + vec2{0, shift_y}, s);
    // The gradient's ends, 9 and 24, follow the shift but not `s`; they suit the scale of 1 that
    // both callers pass. The fill box stays on the unshifted cell, so the cloud must not be moved
    // out of it.
    c.fill(shape, vertical_gradient(at.y + shift_y + 9, rgb255(196, 206, 226), at.y + shift_y + 24, top_colour), at,
           at + vec2{32, 32});
}

void draw_snowflake(art_canvas& c, vec2 centre, double r)
{
    // Three strokes through the centre, 60 degrees apart, make six arms.
    for (int k = 0; k < 3; ++k) {
        const double a = k * pi / 3;
        const vec2 d{std::cos(a) * r, std::sin(a) * r};
        c.fill(capsule(centre - d, centre + d, 0.75), solid(snow), centre - vec2{r + 2, r + 2},
               centre + vec2{r + 2, r + 2});
    }
}

float_image make_conditions_toggle()
{
    // Three of the four cells are painted; the lower-left one stays transparent.
    art_canvas c(64, 64, ss);
    // Sunny (upper left).
    {
        const vec2 at{0, 32}, centre = at + vec2{16, 16};
        badge(c, at, rgb255(60, 140, 230), rgb255(130, 196, 250));
        for (int k = 0; k < 8; ++k) {
            const double a = k * pi / 4;
            const vec2 d{std::cos(a), std::sin(a)};
            c.fill(capsule(centre + d * 8.5, centre + d * 12, 1.2), solid(gold), at, at + vec2{32, 32});
        }
        // The bright centre sits 1.5 up and to the left of the disc's middle, which makes the sun
        // look round.
        c.fill(circle(centre, 6.5), radial_gradient(centre + vec2{-1.5, 1.5}, 7, rgb255(255, 246, 170), 1, gold, 1), at,
               at + vec2{32, 32});
        c.fill(ring(circle(centre, 6.5), 0.5), solid(amber), at, at + vec2{32, 32});
    }
    // Cloudy (lower right).
    {
        const vec2 at{32, 0};
        badge(c, at, rgb255(104, 122, 156), rgb255(160, 176, 204));
        draw_cloud(c, at + vec2{-0.5, 0}, 1.0, 0, snow);
    }
    // Night (upper right).
    {
        const vec2 at{32, 32};
        badge(c, at, rgb255(14, 22, 58), rgb255(40, 58, 120));
        // A crescent: a disc of 8 minus one of 6.8 set 4.5 right and 3 up, which leaves the
        // lower-left side lit.
        c.fill(subtracted(circle(at + vec2{15, 16}, 8), circle(at + vec2{19.5, 19}, 6.8)), solid(rgb255(255, 240, 170)),
               at, at + vec2{32, 32});
        for (vec2 s : {vec2{24, 9}, vec2{25, 25}, vec2{8, 25}}) {
            const vec2 p = at + s;
            c.fill(polygon({p + vec2{0, 2.6}, p + vec2{0.7, 0.7}, p + vec2{2.6, 0}, p + vec2{0.7, -0.7}, p + vec2{0, -2.6},
                            p + vec2{-0.7, -0.7}, p + vec2{-2.6, 0}, p + vec2{-0.7, 0.7}}),
                   solid(snow), at, at + vec2{32, 32});
        }
    }
    return c.finish(resolution);
}

float_image make_wind_toggle()
{
    art_canvas c(64, 64, ss);
    // Calm goes to the upper-left cell and windy to the upper right; the lower half stays
    // transparent. The snow and mirror toggles use the same layout, off on the left and on at the
    // right.
    for (int windy = 0; windy < 2; ++windy) {
        const vec2 at{windy ? 32.0 : 0.0, 32};
        badge(c, at, rgb255(48, 118, 150), rgb255(110, 190, 214));
        const auto p = [&](double x, double y) { return at + vec2{x, y}; };
        c.fill(capsule(p(8, 5), p(8, 26), 1.1), solid(rgb255(220, 226, 236)), at, at + vec2{32, 32});
        if (windy) {
            // The sock stands out straight; wind streams past it.
            c.fill(polygon({p(9, 25.5), p(9, 18.5), p(26, 20.5), p(26, 23.5)}), solid(beak_orange), at,
                   at + vec2{32, 32});
            c.fill(polygon({p(14.5, 25), p(14.5, 19), p(19.5, 19.6), p(19.5, 24.4)}), solid(snow), at,
                   at + vec2{32, 32});
            for (double y : {8.5, 13.0}) {
                c.fill(capsule(p(12, y), p(26, y), 1.0), solid(snow, 0.95), at, at + vec2{32, 32});
            }
        } else {
            // Calm: the sock hangs down the pole.
            const sdf sock = polygon({p(9, 26), p(15, 24.5), p(17, 11), p(12.5, 9.5), p(9, 19)});
            c.fill(sock, solid(beak_orange), at, at + vec2{32, 32});
            // Keeps the part of the sock within 2.2 of height 17.5, so the white band runs from
            // 15.3 to 19.7 and follows the sock's slanted sides.
            c.fill(intersected(sock, [&](vec2 q) { return std::fabs(q.y - p(0, 17.5).y) - 2.2; }), solid(snow), at,
                   at + vec2{32, 32});
        }
    }
    return c.finish(resolution);
}

float_image make_snow_toggle()
{
    art_canvas c(64, 64, ss);
    for (int snowing = 0; snowing < 2; ++snowing) {
        const vec2 at{snowing ? 32.0 : 0.0, 32};
        badge(c, at, rgb255(86, 106, 150), rgb255(150, 170, 206));
        // With snow the cloud moves up 5 instead of 1: its base is then at 15, clear of the flakes
        // below, whose arms end near 12.
        draw_cloud(c, at, 1.0, snowing ? 5 : 1, snow);
        if (snowing) {
            draw_snowflake(c, at + vec2{10, 8}, 3.2);
            draw_snowflake(c, at + vec2{17.5, 5.5}, 2.6);
            draw_snowflake(c, at + vec2{24, 8.5}, 3.2);
        }
    }
    return c.finish(resolution);
}

float_image make_mirror_toggle()
{
    art_canvas c(64, 64, ss);
    for (int flipped = 0; flipped < 2; ++flipped) {
        const vec2 at{flipped ? 32.0 : 0.0, 32};
        badge(c, at, rgb255(60, 90, 170), rgb255(120, 156, 230));
        // Reflects about the cell's middle, x = 16, before the cell's corner is added. The course
        // and its arrow head both go through it, so they turn round together.
        const auto x_of = [&](double x) { return flipped ? 32 - x : x; };
        // A course winding down to an arrow head; the other way round when
        // mirrored.
        for (double t = 0; t <= 1.0; t += 0.01) {
            const double y = 26 - 16 * t, x = 16 + 7 * std::sin(t * pi * 1.6 - 0.4);
            const vec2 p = at + vec2{x_of(x), y};
            c.fill(circle(p, 1.6), solid(snow), p - vec2{3, 3}, p + vec2{3, 3});
        }
        // The path's x at t = 1, about 9.0, from the same formula as in the loop. The arrow head
        // is placed from it, so a change to the curve has to be made in both places.
        const double ex = 16 + 7 * std::sin(pi * 1.6 - 0.4);
        const vec2 tip = at + vec2{x_of(ex - 2), 5};
        c.fill(polygon({tip, at + vec2{x_of(ex - 6.5), 12}, at + vec2{x_of(ex + 3), 10.5}}), solid(gold), at,
               at + vec2{32, 32});
        if (flipped) {
            // A dashed mirror axis: strokes 2 long every 4.5 pixels, which mark this cell as the
            // mirrored one.
            for (double y = 4; y < 28; y += 4.5) {
                c.fill(capsule(at + vec2{16, y}, at + vec2{16, y + 2}, 0.6), solid(gold, 0.9), at, at + vec2{32, 32});
            }
        }
    }
    return c.finish(resolution);
}

// A life: Kiv's face above, the same face faded below for a life lost.
float_image make_life_icon()
{
    art_canvas c(32, 64, ss);
    for (int lost = 0; lost < 2; ++lost) {
        const vec2 at{0, lost ? 0.0 : 32.0};
        const auto p = [&](double x, double y) { return at + vec2{x, y}; };
        // The lost face differs in two ways, 0.4 of the opacity and paler colours; the shapes are
        // shared, so both halves line up exactly.
        const double a = lost ? 0.4 : 1;
        const vec3 body = lost ? rgb255(90, 104, 140) : kiv_black;
        const vec3 face = lost ? rgb255(180, 194, 222) : snow;
        const vec3 beak = lost ? rgb255(170, 170, 190) : beak_orange;
        const vec2 lo = at, hi = at + vec2{32, 32};
        // The dark disc is 1.1 wider than the body painted over it and shows as a rim.
        c.fill(circle(p(16, 15.5), 13.6), solid(ink, 0.9 * a), lo, hi);
        c.fill(circle(p(16, 15.5), 12.5), solid(body, a), lo, hi);
        c.fill(united(ellipse(p(12, 14), 6, 7.5), ellipse(p(20, 14), 6, 7.5)), solid(face, a), lo, hi);
        c.fill(circle(p(12.2, 16), 2.1), solid(ink, a), lo, hi);
        c.fill(circle(p(19.8, 16), 2.1), solid(ink, a), lo, hi);
        c.fill(circle(p(12.8, 16.8), 0.7), solid(snow, a), lo, hi);
        c.fill(circle(p(20.4, 16.8), 0.7), solid(snow, a), lo, hi);
        c.fill(polygon({p(13, 11.5), p(19, 11.5), p(16, 6.5)}), solid(beak, a), lo, hi);
    }
    return c.finish(resolution);
}

float_image make_no_preview(const content_options& options)
{
    // Laid out at 4:3 and finished at 512 x 384; the stretch at the end makes it 512 x 512, so
    // shapes in the file are a third taller than drawn here.
    art_canvas c(256, 192, ss);
    c.fill(rounded_box({0, 0}, {256, 192}, 2), vertical_gradient(0, rgb255(40, 70, 140), 192, rgb255(90, 140, 214)));
    const sdf peaks = polygon({{58, 70}, {104, 140}, {124, 114}, {150, 152}, {200, 70}});
    c.fill(peaks, solid(rgb255(150, 180, 230), 0.5));
    c.fill(ring(peaks, 2), solid(snow, 0.9));
    c.text_centred(bold(options, 28, 3), "No preview", {128, 30}, solid(snow), solid(navy));
    // Kept as a power-of-two square like the course pictures.
    return stretch_to_height(c.finish(resolution), 256 * resolution);
}

// ------------------------------------------------------------ files

output_file rgba_file(const std::string& path, const float_image& picture)
{
    // Four channels keep the transparency that corners, cursor and widgets rely on. The path
    // serves both as the output's name and as an argument to the encoder.
    return {path, encode_sgi(to_image(picture, 4, 0.0), sgi_storage::run_length, path)};
}

content_job picture_job(const std::string& path, std::function<float_image(const content_options&)> make)
{
    // For jobs that make one file: the job's name is the file's path. Path and function are copied
    // into the closure because the job runs after this call has returned.
    return {path, [path, make](const content_options& options) {
                return std::vector<output_file>{rgba_file(path, make(options))};
            }};
}

} // namespace

// Turns the table of lines into a Tcl script that sets one list, glissora_credits, with a pair for
// each line.
std::string make_credits_script()
{
    // Font binding and text of each line, top to bottom. The texts use only
    // the characters the game's fonts hold (Latin-1), and each fits across
    // the smallest window (640 pixels).
    const std::pair<const char*, const char*> lines[] = {
        {"credits_h1", "Glissora"},
        {"credits_text", "A penguin's downhill race"},
        {"credits_text", "on snow, ice and rock"},
        {"credits_text", "Version 0.61"},
        {"credits_text", ""},
        {"credits_h2", "Made by"},
        {"credits_text", "The Glissora developers"},
        {"credits_text_small", "Code, courses, pictures, sounds and music,"},
        {"credits_text_small", "all made for Glissora with its own tools:"},
        {"credits_text_small", "the content tool, the events tool,"},
        {"credits_text_small", "the course viewer and the race bench"},
        {"credits_text", ""},
        {"credits_h2", "Built With"},
        {"credits_text_small", "Free software, with thanks to everyone who made it"},
        {"credits_text", "SDL2 and SDL2_mixer"},
        {"credits_text_small", "zlib licence"},
        {"credits_text", "Tcl 8.6"},
        {"credits_text_small", "Tcl/Tk licence (BSD style)"},
        {"credits_text", "Mesa and GLU"},
        {"credits_text_small", "MIT licence and SGI Free Software Licence B"},
        {"credits_text", "FreeType"},
        {"credits_text_small", "FreeType licence (BSD style)"},
        {"credits_text", "libvorbis and libogg"},
        {"credits_text_small", "BSD licence (Xiph.Org)"},
        {"credits_text", "DejaVu fonts"},
        {"credits_text_small", "Bitstream Vera font licence; DejaVu changes in the public domain"},
        {"credits_text", ""},
        {"credits_text_small", "Glissora is free software under the GNU General Public License,"},
        {"credits_text_small", "version 2 or later. It comes with ABSOLUTELY NO WARRANTY."},
    };
    std::string script =
        "# Made by the content tool: the lines of the credits screen, top to\n"
        "# bottom, each a font binding and a text.\n"
        "set glissora_credits {\n";
    // The first row becomes {credits_h1 {Glissora}}; an empty text becomes {}, a blank line.
    // Braces stop Tcl from substituting $ or [ in a text, but a text with an unmatched brace would
    // break the script. The binding stands without braces, so it has to be a single word.
    for (const auto& [binding, text] : lines) {
        script += "    {";
        script += binding;
        script += " {";
        script += text;
        script += "}}\n";
    }
    script += "}\n";
    return script;
}

// Nothing is drawn here; the closures do that when they are run. Each builds its own canvas and
// generator and shares just constants with the others. Files made together form one job with a
// group name, and --only goes by job names: "toggles" makes four files, while "wind_button"
// matches nothing in this list.
std::vector<content_job> menu_theme_jobs()
{
    std::vector<content_job> jobs;
    jobs.push_back({"textures/menu/splash", [](const content_options& options) {
                        const float_image splash = make_splash(options);
                        // The splash is painted once and cut up: 1024 texels wide, so each quarter
                        // is 512 square.
                        const int half = splash.width / 2;
                        // Quarters as the splash screen names them.
                        const std::pair<const char*, vec2> quarters[] = {
                            {"tl", {0, 1}}, {"bl", {0, 0}}, {"tr", {1, 1}}, {"br", {1, 0}}};
                        std::vector<output_file> files;
                        // `at` counts halves from the lower-left corner, as y runs upwards: "tl"
                        // with (0, 1) is cut from x = 0, y = 512.
                        for (const auto& [name, at] : quarters) {
                            const std::string path = std::string("textures/menu/splash_") + name + ".rgb";
                            files.push_back(rgba_file(path, crop(splash, static_cast<int>(at.x) * half,
                                                                 static_cast<int>(at.y) * half, half, half)));
                        }
                        return files;
                    }});
    jobs.push_back(picture_job("textures/menu/title.rgb", make_title));
    jobs.push_back({"textures/menu/corners", [](const content_options&) {
                        return std::vector<output_file>{
                            rgba_file("textures/menu/corner_bottom_left.rgb", make_bottom_corner(false)),
                            rgba_file("textures/menu/corner_bottom_right.rgb", make_bottom_corner(true)),
                            rgba_file("textures/menu/corner_top_left.rgb", make_top_corner(false)),
                            rgba_file("textures/menu/corner_top_right.rgb", make_top_corner(true))};
                    }});
    jobs.push_back({"textures/menu/buttons", [](const content_options&) {
                        // Both sheets keep four rows of height 40. The looks are 150 and 300 wide
                        // and the rest of the 256 and 512 texels stays transparent.
                        return std::vector<output_file>{
                            rgba_file("textures/menu/button.rgb", make_button_sheet(256, 150, 40)),
                            rgba_file("textures/menu/button_wide.rgb", make_button_sheet(512, 300, 40))};
                    }});
    jobs.push_back(picture_job("textures/menu/arrows.rgb", [](const content_options&) { return make_arrow_sheet(); }));
    jobs.push_back(picture_job("textures/menu/mouse_cursor.rgb", [](const content_options&) { return make_mouse_cursor(); }));
    jobs.push_back({"textures/menu/toggles", [](const content_options&) {
                        return std::vector<output_file>{
                            rgba_file("textures/menu/conditions_button.rgb", make_conditions_toggle()),
                            rgba_file("textures/menu/wind_button.rgb", make_wind_toggle()),
                            rgba_file("textures/menu/snow_button.rgb", make_snow_toggle()),
                            rgba_file("textures/menu/mirror_button.rgb", make_mirror_toggle())};
                    }});
    jobs.push_back(picture_job("textures/menu/kiv_life.rgb", [](const content_options&) { return make_life_icon(); }));
    jobs.push_back(picture_job("textures/menu/no_preview.rgb", make_no_preview));
    jobs.push_back({"credits.tcl", [](const content_options&) {
                        const std::string text = make_credits_script();
                        return std::vector<output_file>{{"credits.tcl", std::vector<std::uint8_t>(text.begin(), text.end())}};
                    }});
    return jobs;
}

} // namespace content
