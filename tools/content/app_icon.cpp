#include "app_icon.h"

#include "png_writer.h"
#include "vector_art.h"

#include <algorithm>

namespace content {

namespace {

constexpr double design = 256;   // the drawing is made on a 256-unit square

const vec3 ink = rgb255(14, 20, 40);
const vec3 navy = rgb255(24, 40, 92);
const vec3 sky_top = rgb255(40, 84, 176);
const vec3 sky_low = rgb255(150, 200, 246);
const vec3 ridge = rgb255(112, 150, 214);
const vec3 snow = rgb255(250, 252, 255);
const vec3 snow_shade = rgb255(188, 210, 242);
const vec3 kiv_black = rgb255(26, 30, 46);
const vec3 beak_orange = rgb255(255, 150, 36);
const vec3 amber = rgb255(240, 150, 30);

// Kiv's face with its centre at `c` and head radius `r` in design units,
// drawn at `s` pixels per unit, with a dark outline `outline` units wide.
void draw_face(art_canvas& canvas, double s, vec2 c, double r, double outline)
{
    const double k = r / 12.5;    // the face is laid out on a head of radius 12.5
    const auto at = [&](double x, double y) { return vec2{(c.x + x * k) * s, (c.y + y * k) * s}; };
    const auto len = [&](double d) { return d * k * s; };
    canvas.fill(circle(at(0, 0), len(12.5) + outline * s), solid(ink, 0.92));
    canvas.fill(circle(at(0, 0), len(12.5)), solid(kiv_black));
    canvas.fill(united(ellipse(at(-4, -1.5), len(6), len(7.5)), ellipse(at(4, -1.5), len(6), len(7.5))),
                vertical_gradient(at(0, -9).y, snow_shade, at(0, 2).y, snow));
    for (double side : {-1.0, 1.0}) {
        canvas.fill(circle(at(side * 3.8, 0.5), len(2.2)), solid(ink));
        canvas.fill(circle(at(side * 3.8 + 0.6, 1.3), len(0.75)), solid(snow));
    }
    canvas.fill(polygon({at(-3.2, -4), at(3.2, -4), at(0, -9.4)}), solid(beak_orange));
    canvas.fill(polygon({at(-3.2, -4), at(0, -4), at(0, -9.4)}), solid(amber));
}

} // namespace

const std::vector<int>& app_icon_sizes()
{
    static const std::vector<int> sizes{16, 32, 48, 64, 128, 256};
    return sizes;
}

float_image make_app_icon(int size)
{
    // Small icons get more samples per pixel: their edges are most of them.
    art_canvas c(size, size, size <= 32 ? 8 : 4);
    const double s = size / design;
    const auto px = [s](vec2 p) { return vec2{p.x * s, p.y * s}; };
    const bool small = size <= 32;

    // A dark rim keeps the badge visible on light and dark desktops alike.
    const sdf badge = rounded_box(px({12, 12}), px({244, 244}), 52 * s);
    c.fill(offset(badge, std::max(1.0, 6 * s)), solid(navy));
    c.fill(badge, vertical_gradient(px({0, 96}).y, sky_low, px({0, 244}).y, sky_top));

    if (!small) {
        const sdf range = polygon({px({0, 118}), px({58, 190}), px({92, 150}), px({140, 212}), px({196, 140}),
                                   px({226, 170}), px({256, 140}), px({256, 100}), px({0, 100})});
        c.fill(intersected(range, badge), solid(ridge));
        const sdf caps = intersected(range, united(polygon({px({38, 165}), px({58, 190}), px({78, 168})}),
                                                   polygon({px({116, 180}), px({140, 212}), px({166, 176})})));
        c.fill(caps, solid(snow, 0.9));
    }
    // The slope Kiv races down, falling to the right.
    const sdf slope = polygon({px({0, 128}), px({256, 64}), px({256, 0}), px({0, 0})});
    c.fill(intersected(slope, badge), vertical_gradient(px({0, 12}).y, snow_shade, px({0, 110}).y, snow));

    if (small) draw_face(c, s, {128, 130}, 100, 8);
    else draw_face(c, s, {128, 116}, 74, 5);
    return c.finish();
}

std::string app_icon_path(int size)
{
    const std::string n = std::to_string(size);
    return "desktop/icons/hicolor/" + n + "x" + n + "/apps/glissora.png";
}

content_job app_icon_job()
{
    return {"desktop/icons", [](const content_options&) {
                std::vector<output_file> files;
                for (int size : app_icon_sizes())
                    files.push_back({app_icon_path(size), encode_png(to_image(make_app_icon(size), 4, 0.0))});
                return files;
            }};
}

} // namespace content
