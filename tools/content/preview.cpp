// glissora_content_preview: renders review pictures of the generated
// content as the game draws it: the terrain textures seen from a racing
// camera (texture coordinates x/6, z/6, nearest mipmap with bilinear
// filtering, the ice reflection through its sphere map), the sky box
// around the camera (repeating textures, so its edges wrap as in the
// game), trees and herring as alpha-tested rectangles, and text drawn from
// the font metrics exactly as the game builds its glyph quads.
//
//   glissora_content_preview DATA_DIR OUT_DIR
//
// Writes PPM pictures into OUT_DIR. A developer tool: the contact sheet
// script (tools/contact_sheet.sh) lays them out for review.
#include "image.h"
#include "maths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace content;
namespace fs = std::filesystem;

namespace {

using bytes = std::vector<std::uint8_t>;

// Returns the whole file, which may be empty; a file that cannot be opened throws. The loaders
// read headers and tables from the result with at(), so a truncated one ends in an out_of_range
// exception that main reports.
bytes read_all(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + p.string());
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A texture with its mipmap chain, RGBA floats, row 0 at the bottom.
struct texture {
    struct level {
        int w = 0, h = 0;
        std::vector<float> px;  // 4 per texel
    };
    // levels[0] is the full image and each later entry halves the one before it, down to 1 x 1.
    // The list must not be empty when sampling, because width() and sample() index it directly.
    std::vector<level> levels;
    bool repeat = true;

    // The returned pointer addresses four floats, either inside l.px or in the shared border, so
    // it must not outlive the level.
    const float* texel(const level& l, int x, int y) const
    {
        // The remainder takes the sign of x, so the width is added and a second remainder taken:
        // with w = 64, x = -1 becomes -1 + 64 = 63, the opposite edge.
        if (repeat) {
            x = ((x % l.w) + l.w) % l.w;
            y = ((y % l.h) + l.h) % l.h;
        } else {
            // GL_CLAMP: outside the image is the transparent black border.
            static const float border[4] = {0, 0, 0, 0};
            if (x < 0 || y < 0 || x >= l.w || y >= l.h) return border;
        }
        return &l.px[(static_cast<std::size_t>(y) * l.w + x) * 4];
    }

    // Bilinear sample of a level.
    rgba sample(int lv, double s, double t) const
    {
        // Strong minification can ask for a level past the 1 x 1 one; clamping the index then
        // gives the smallest level.
        const level& l = levels[static_cast<std::size_t>(std::clamp(lv, 0, static_cast<int>(levels.size()) - 1))];
        if (!repeat) {
            s = clamp01(s);
            t = clamp01(t);
        }
        // Texel centres lie at half-integers, hence the shift by 0.5. With w = 64, s = 0 gives u =
        // -0.5, x0 = -1 and fx = 0.5: an even blend of texel 0 with its wrapped neighbour or with
        // the border. The floor matters here, since a plain cast would turn -0.5 into 0.
        const double u = s * l.w - 0.5, v = t * l.h - 0.5;
        const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
        const double fx = u - x0, fy = v - y0;
        double out[4] = {};
        // The four weights add up to 1 and must stay in the same order as the texel pointers
        // below.
        const double w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
        const float* p[4] = {texel(l, x0, y0), texel(l, x0 + 1, y0), texel(l, x0, y0 + 1), texel(l, x0 + 1, y0 + 1)};
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 4; ++c) out[c] += w[k] * p[k][c];
        return {out[0], out[1], out[2], out[3]};
    }

    // Minification by `texels_per_pixel`, as GL_LINEAR_MIPMAP_NEAREST does.
    rgba sample_mip(double s, double t, double texels_per_pixel) const
    {
        // The lower limit keeps log2 away from zero. The level is lambda rounded to the nearest
        // integer, with no blending between levels: 4 texels per pixel give lambda 2 and level 2,
        // while 2.5 give about 1.32 and level 1. Magnified textures stay on level 0.
        const double lambda = std::log2(std::max(texels_per_pixel, 1e-9));
        const int lv = lambda <= 0.5 ? 0 : static_cast<int>(std::floor(lambda + 0.5));
        return sample(lv, s, t);
    }
    int width() const { return levels[0].w; }
};

// Reads a big-endian SGI file (verbatim or run-length) and builds box-filtered mipmaps.
texture load_texture(const fs::path& p, bool repeat)
{
    const bytes f = read_all(p);
    auto u16 = [&](std::size_t at) { return static_cast<int>(f.at(at) << 8 | f.at(at + 1)); };
    auto u32 = [&](std::size_t at) { return static_cast<std::size_t>(u16(at)) << 16 | static_cast<std::size_t>(u16(at + 2)); };
    if (u16(0) != 474) throw std::runtime_error(p.string() + " is not an SGI file");
    const bool rle = f.at(2) == 1;
    const int w = u16(6), h = u16(8), zs = u16(10);
    texture tex;
    tex.repeat = repeat;
    texture::level base;
    base.w = w;
    base.h = h;
    // Starting from 1.0 leaves alpha opaque for files with one or three channels, which never
    // write it.
    base.px.assign(static_cast<std::size_t>(w) * h * 4, 1.0f);
    for (int z = 0; z < zs; ++z) {
        for (int y = 0; y < h; ++y) {
            bytes row;
            if (!rle) {
                // Verbatim data holds one whole channel after another, each as h rows of w bytes,
                // directly behind the 512 byte header.
                const std::size_t at = 512 + (static_cast<std::size_t>(z) * h + y) * w;
                row.assign(f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + w));
            } else {
                const std::size_t index = static_cast<std::size_t>(y) + static_cast<std::size_t>(z) * h;
                // The table of row starts is indexed by y + z * h. The length table behind it is
                // not needed, because each packed row ends with a zero count.
                std::size_t at = u32(512 + index * 4);
                for (;;) {
                    const std::uint8_t c = f.at(at++);
                    // The low seven bits are the count and the high bit selects the kind of
                    // packet: 0x83 is followed by three literal bytes, 0x05 by one byte to be
                    // repeated five times.
                    const int n = c & 0x7F;
                    if (n == 0) break;
                    if (c & 0x80) for (int i = 0; i < n; ++i) row.push_back(f.at(at++));
                    else row.insert(row.end(), static_cast<std::size_t>(n), f.at(at++));
                }
            }
            for (int x = 0; x < w; ++x) {
                float* t = &base.px[(static_cast<std::size_t>(y) * w + x) * 4];
                // at() makes a packed row that decodes to fewer than w bytes throw; bytes beyond w
                // are ignored.
                const float v = row.at(static_cast<std::size_t>(x)) / 255.0f;
                if (zs == 1) t[0] = t[1] = t[2] = v;
                else t[z] = v;
            }
        }
    }
    tex.levels.push_back(std::move(base));
    while (tex.levels.back().w > 1 || tex.levels.back().h > 1) {
        // This reference points into tex.levels and is invalidated by the push_back at the end of
        // the loop, so b must be complete before that call.
        const texture::level& a = tex.levels.back();
        texture::level b;
        // Each side stops at 1 on its own, so a 64 x 16 image continues as 4 x 1, 2 x 1 and 1 x 1.
        b.w = std::max(1, a.w / 2);
        b.h = std::max(1, a.h / 2);
        b.px.assign(static_cast<std::size_t>(b.w) * b.h * 4, 0.0f);
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x)
                for (int c = 0; c < 4; ++c) {
                    float sum = 0;
                    for (int j = 0; j < 2; ++j)
                        for (int i = 0; i < 2; ++i) {
                            // The limit matters once a side has shrunk to 1: both samples then
                            // read the same row or column, and dividing by 4 still gives the
                            // average.
                            const int sx = std::min(a.w - 1, x * 2 + i), sy = std::min(a.h - 1, y * 2 + j);
                            sum += a.px[(static_cast<std::size_t>(sy) * a.w + sx) * 4 + c];
                        }
                    b.px[(static_cast<std::size_t>(y) * b.w + x) * 4 + c] = sum / 4;
                }
        tex.levels.push_back(std::move(b));
    }
    return tex;
}

// A linear RGB canvas with row 0 at the top, the order in which PPM stores its rows, so save() can
// write px straight through. Values may exceed 0..1 while drawing; save() clamps them before
// rounding to bytes.
struct picture {
    int w, h;
    std::vector<vec3> px;
    picture(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height) {}
    vec3& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }  // y from the top
    void save(const fs::path& p) const
    {
        std::ofstream f(p, std::ios::binary);
        f << "P6\n" << w << " " << h << "\n255\n";
        for (const vec3& c : px) {
            const unsigned char b[3] = {static_cast<unsigned char>(std::lround(clamp01(c.x) * 255)),
                                        static_cast<unsigned char>(std::lround(clamp01(c.y) * 255)),
                                        static_cast<unsigned char>(std::lround(clamp01(c.z) * 255))};
            f.write(reinterpret_cast<const char*>(b), 3);
        }
    }
};

// The sky box faces as the course drawing lays them out.
struct box_face {
    const char* name;
    // A face covers origin + s * along_s + t * along_t for s and t in 0..1, on a cube reaching
    // from -1 to 1. The order of the two edges matters: colour() derives the outward normal from
    // their cross product.
    vec3 origin, along_s, along_t;
};
const box_face box[6] = {
    {"front", {-1, -1, -1}, {2, 0, 0}, {0, 2, 0}}, {"top", {-1, 1, -1}, {2, 0, 0}, {0, 0, 2}},
    {"bottom", {-1, -1, 1}, {2, 0, 0}, {0, 0, -2}}, {"left", {-1, -1, 1}, {0, 0, -2}, {0, 2, 0}},
    {"right", {1, -1, -1}, {0, 0, 2}, {0, 2, 0}}, {"back", {1, -1, 1}, {-2, 0, 0}, {0, 2, 0}},
};

struct sky_box {
    texture faces[6];
    texture envmap;
    vec3 horizon;

    // Finds the sky in direction d, which must not be zero, by scaling d until it touches the cube
    // and looking for the face that holds the point. On a shared edge the first match in the order
    // of box wins.
    vec3 colour(vec3 d) const
    {
        const double m = std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
        const vec3 p = d * (1.0 / m);
        for (int f = 0; f < 6; ++f) {
            // The cross product of the two edges points into the cube, so it is negated. For the
            // front face it is (0, 0, 4), which gives the outward normal (0, 0, -1); comparing
            // plane distances then rejects the opposite face.
            const vec3 n = normalise(cross(box[f].along_s, box[f].along_t)) * -1.0;
            if (std::fabs(dot(p, n) - dot(box[f].origin, n)) > 1e-9) continue;
            // The edges are 2 long, so the dot product runs from 0 to 4 across a face and the
            // division by 4 brings it to 0..1. Straight ahead on the front face, p - origin is (1,
            // 1, 0), giving s = t = 2 / 4 = 0.5.
            const double s = dot(p - box[f].origin, box[f].along_s) / 4, t = dot(p - box[f].origin, box[f].along_t) / 4;
            if (s < -1e-9 || s > 1 + 1e-9 || t < -1e-9 || t > 1 + 1e-9) continue;
            return rgb_of(faces[f].sample(0, s, t));
        }
        return {};
    }
};

sky_box load_sky(const fs::path& data, const std::string& conditions, vec3 horizon)
{
    sky_box s;
    // The images are stored in the order of box, because colour() uses one index for both arrays.
    for (int f = 0; f < 6; ++f) s.faces[f] = load_texture(data / "textures/sky" / conditions / (std::string(box[f].name) + ".rgb"), true);
    s.envmap = load_texture(data / "textures/sky" / conditions / "envmap.rgb", true);
    s.horizon = horizon;
    return s;
}

struct camera {
    vec3 pos, forward, right, up;
    double tan_half_v, aspect;

    // Yaw 0 looks along -z and positive yaw turns towards +x; positive pitch looks up. The pitch
    // must stay short of straight up or down, where forward is parallel to the vertical and right
    // has no direction.
    camera(vec3 p, double yaw_deg, double pitch_deg, double vfov_deg, double asp) : pos(p), aspect(asp)
    {
        const double yaw = yaw_deg * pi / 180, pitch = pitch_deg * pi / 180;
        forward = normalise(vec3{std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)});
        right = normalise(cross(forward, vec3{0, 1, 0}));
        up = cross(right, forward);
        tan_half_v = std::tan(vfov_deg * pi / 360);
    }
    // Takes pixel coordinates with y running down and returns a unit vector, so distances along
    // the ray are in metres. Pixel centres are at + 0.5; px = w / 2 and py = h / 2 give exactly
    // forward.
    vec3 ray(double px, double py, int w, int h) const
    {
        const double x = (2 * px / w - 1) * tan_half_v * aspect, y = (1 - 2 * py / h) * tan_half_v;
        return normalise(forward + right * x + up * y);
    }
};

struct billboard {
    const texture* tex;
    // x is the middle of the rectangle and z the plane it stands in; its lower edge rests on the
    // ground height at that z.
    double x, z, width, height;
    bool faces_eye;
};

// A belly track on the ground: head, middle tiles of 0.7 m, tail.
struct track {
    const texture* head = nullptr;
    const texture* mark = nullptr;
    const texture* tail = nullptr;
    double z_start = 0, z_end = 0;  // the track runs from z_start towards z_end (< z_start)
    double x(double z) const { return 3.5 + 1.2 * std::sin(z * 0.12); }
};

// The pointers are borrowed, so the sky, textures and track must outlive the call to render(). A
// null ground[2] removes the ground altogether, which leaves a picture of the sky and any
// billboards.
struct scene {
    const sky_box* sky = nullptr;
    const track* tracks = nullptr;
    double slope_deg = 20;
    const texture* ground[3] = {};   // ice, rock, snow
    int layout = 0;                  // 0: all ground[2]; 1: ice strip, snow, rock sides
    double light = 1.0;
    double fog_start = 35, fog_end = 75;
    std::vector<billboard> boards;
};

// The slope is a plane through the origin that falls towards -z, the direction of travel: at 20
// degrees, z = -10 lies about 3.64 m below the origin.
double ground_height(const scene& sc, double z) { return std::tan(sc.slope_deg * pi / 180) * z; }

// Terrain weights of ice, rock and snow at x.
void ground_weights(const scene& sc, double x, double w[3])
{
    if (sc.layout == 0) {
        w[0] = w[1] = 0;
        w[2] = 1;
        return;
    }
    // The two transitions do not overlap, so the weights add up to 1. At |x| = 2 ice and snow have
    // 0.5 each, between 2.5 and 8.5 there is only snow, and beyond 9.5 only rock.
    const double ax = std::fabs(x);
    w[0] = 1 - smoothstep(1.5, 2.5, ax);
    w[1] = smoothstep(8.5, 9.5, ax);
    w[2] = std::max(0.0, 1 - w[0] - w[1]);
}

// Casts one ray through each pixel centre. The sky is the default colour, the ground replaces it
// where the ray meets the slope, and billboards are then tested against the nearest distance so
// far.
void render(const scene& sc, const camera& cam, picture& out)
{
    const vec3 n = normalise(vec3{0, 1, -std::tan(sc.slope_deg * pi / 180)});
    auto hit_ground = [&](vec3 d, double* t) {
        // A ray parallel to the slope or leading away from it never meets it. In that case *t
        // keeps its old value, which the footprint code below relies on.
        const double dn = dot(d, n);
        if (dn >= -1e-9) return false;
        *t = -dot(cam.pos - vec3{0, 0, 0}, n) / dn;
        return *t > 0;
    };
    for (int py = 0; py < out.h; ++py) {
        for (int px = 0; px < out.w; ++px) {
            const vec3 d = cam.ray(px + 0.5, py + 0.5, out.w, out.h);
            vec3 colour = sc.sky->colour(d);
            double depth = 1e30;
            double t = 0;
            if (sc.ground[2] && hit_ground(d, &t)) {
                const vec3 p = cam.pos + d * t;
                const double along_forward = dot(p - cam.pos, cam.forward);
                // This compares the distance along the viewing axis, not along the ray, as the fog
                // does. depth stays at 1e30 here, so billboards further away can still appear, in
                // pure horizon colour.
                if (along_forward >= sc.fog_end) {
                    // Beyond the far clipping plane the game's fog curtain stands.
                    colour = sc.sky->horizon;
                } else {
                    depth = t;
                    // Footprint from the neighbouring pixels' rays.
                    double t1 = t, t2 = t;
                    // When a neighbouring ray misses the slope, t1 or t2 keeps the distance of
                    // this pixel, so the footprint stays finite near the horizon.
                    hit_ground(cam.ray(px + 1.5, py + 0.5, out.w, out.h), &t1);
                    hit_ground(cam.ray(px + 0.5, py + 1.5, out.w, out.h), &t2);
                    const vec3 p1 = cam.pos + cam.ray(px + 1.5, py + 0.5, out.w, out.h) * t1;
                    const vec3 p2 = cam.pos + cam.ray(px + 0.5, py + 1.5, out.w, out.h) * t2;
                    // Only x and z count, because the texture coordinates ignore height. The
                    // larger of the two steps is used, so grazing views pick the level by their
                    // long direction.
                    const double metres = std::max(length(vec2{p1.x - p.x, p1.z - p.z}), length(vec2{p2.x - p.x, p2.z - p.z}));
                    double w[3];
                    ground_weights(sc, p.x, w);
                    vec3 g;
                    for (int k = 0; k < 3; ++k) {
                        if (w[k] <= 0 || !sc.ground[k]) continue;
                        const texture& tx = *sc.ground[k];
                        // Metres become texels through the 6 m tile: with a 256 texel texture, a
                        // step of 0.05 m spans 0.05 / 6 * 256 = 2.1 texels, which selects level 1.
                        g += rgb_of(tx.sample_mip(p.x / 6, p.z / 6, metres / 6 * tx.width())) * w[k];
                    }
                    if (w[0] > 0) {
                        // The faint reflection on ice through the sphere map.
                        const vec3 r = d - n * (2 * dot(d, n));
                        // The reflected ray is expressed in eye space, where +z points back at the
                        // viewer. A reflection straight at the viewer is (0, 0, 1), so m = 4 and
                        // the lookup hits the centre of the map at (0.5, 0.5).
                        const vec3 re{dot(r, cam.right), dot(r, cam.up), -dot(r, cam.forward)};
                        const double m = 2 * std::sqrt(re.x * re.x + re.y * re.y + (re.z + 1) * (re.z + 1));
                        const vec3 env = rgb_of(sc.sky->envmap.sample(0, re.x / m + 0.5, re.y / m + 0.5));
                        g = mix(g, env, 50.0 / 255 * w[0]);
                    }
                    if (sc.tracks) {
                        // Track quads are drawn over the snow, blended by their alpha.
                        const track& tr = *sc.tracks;
                        const double u = (p.x - tr.x(p.z)) / 0.7 + 0.5;
                        if (u >= 0 && u <= 1 && p.z <= tr.z_start && p.z >= tr.z_end) {
                            // Both lengths count tiles of 0.7 m from the start. For a track from
                            // -1 to -29 total is 40: z = -8 gives along = 10 and the middle piece,
                            // z = -28.5 gives about 39.3, so the tail is read at v = 0.3. The
                            // middle piece gets the uncut value and needs a repeating texture.
                            const double along = (tr.z_start - p.z) / 0.7;
                            const double total = (tr.z_start - tr.z_end) / 0.7;
                            const texture* piece = along < 1 ? tr.head : along > total - 1 ? tr.tail : tr.mark;
                            const double v = along < 1 ? along : along > total - 1 ? along - (total - 1) : along;
                            const rgba m = piece->sample_mip(u, v, metres / 0.7 * piece->width());
                            g = mix(g, rgb_of(m), m.a);
                        }
                    }
                    // Light is applied before fog, so the horizon colour is not darkened and
                    // distant ground fades into it exactly.
                    colour = g * sc.light;
                    const double fog = smoothstep(sc.fog_start, sc.fog_end, along_forward);
                    colour = mix(colour, sc.sky->horizon, fog);
                }
            }
            for (const billboard& b : sc.boards) {
                // Trees face +z; items turn to face the eye (approximated likewise here).
                if (std::fabs(d.z) < 1e-9) continue;
                // d is the same ray as for the ground, so tb and depth compare directly. Results
                // at or below zero lie behind the eye.
                const double tb = (b.z - cam.pos.z) / d.z;
                if (tb <= 0 || tb >= depth) continue;
                const vec3 p = cam.pos + d * tb;
                const double base = ground_height(sc, b.z);
                const double s = (p.x - (b.x - b.width / 2)) / b.width, tt = (p.y - base) / b.height;
                if (s < 0 || s > 1 || tt < 0 || tt > 1) continue;
                // At distance tb a pixel covers about tb * 2 * tan_half_v / out.h metres; dividing
                // by the board height and multiplying by the image height turns that into texels.
                const double texels = tb * 2 * cam.tan_half_v / out.h / b.height * b.tex->levels[0].h;
                const rgba c = b.tex->sample_mip(s, tt, texels);
                // A rejected texel must leave depth untouched, otherwise the gaps between branches
                // would hide what stands behind them.
                if (c.a < 0.5) continue;
                depth = tb;
                colour = rgb_of(c) * sc.light * 0.95;
                const double fog = smoothstep(sc.fog_start, sc.fog_end, dot(p - cam.pos, cam.forward));
                colour = mix(colour, sc.sky->horizon, fog);
            }
            out.at(px, py) = colour;
        }
    }
}

// Font metrics and drawing, as the game builds glyph quads.
struct glyph {
    int w, h, dx, dy, adv, tx, ty;
};
struct font {
    int tw = 0, th = 0, ascent = 0, descent = 0;
    std::map<int, glyph> glyphs;
    texture tex;
};

// Reads the metrics and the matching image. Glyph records are 12 bytes each from offset 28; if a
// character code occurs twice, the later record replaces the earlier one.
font load_font(const fs::path& data, const std::string& name)
{
    const bytes b = read_all(data / "fonts" / (name + ".tfm"));
    // This byte tells the byte order of the file; both number readers below depend on it.
    const bool big = b.at(4) == 0x12;
    auto u16 = [&](std::size_t at) { return big ? (b.at(at) << 8 | b.at(at + 1)) : (b.at(at + 1) << 8 | b.at(at)); };
    auto s32 = [&](std::size_t at) {
        const std::uint32_t v = big ? (static_cast<std::uint32_t>(u16(at)) << 16 | u16(at + 2))
                                    : (static_cast<std::uint32_t>(u16(at + 2)) << 16 | u16(at));
        return static_cast<int>(static_cast<std::int32_t>(v));
    };
    font f;
    f.tw = s32(8);
    f.th = s32(12);
    f.ascent = s32(16);
    f.descent = s32(20);
    for (int i = 0; i < s32(24); ++i) {
        const std::size_t r = 28 + 12 * static_cast<std::size_t>(i);
        // Sizes are unsigned bytes, but offsets and advance are signed: a stored 0xFF in dx means
        // -1, a glyph starting left of the pen.
        f.glyphs[u16(r)] = {b.at(r + 2), b.at(r + 3), static_cast<std::int8_t>(b.at(r + 4)),
                            static_cast<std::int8_t>(b.at(r + 5)), static_cast<std::int8_t>(b.at(r + 6)),
                            static_cast<std::int16_t>(u16(r + 8)), static_cast<std::int16_t>(u16(r + 10))};
    }
    f.tex = load_texture(data / "fonts" / (name + ".rgb"), false);
    return f;
}

// Draws text with its baseline start at (x, y) (y up from the bottom of the picture).
void draw_text(picture& pic, const font& f, const std::string& text, double x, double y, double size, vec3 colour)
{
    // size is the height of the ascent in pixels, so the ascent must not be zero. With an ascent
    // of 40, size 20 scales the metrics by 0.5.
    const double s = size / f.ascent;
    const double hx = 0.5 / f.tw, hy = 0.5 / f.th;
    double pen = 0;
    // The unsigned type keeps codes above 127 positive, as the glyph keys are. A character without
    // a glyph is skipped and does not move the pen.
    for (unsigned char ch : text) {
        auto it = f.glyphs.find(ch);
        if (it == f.glyphs.end()) continue;
        const glyph& g = it->second;
        // Texture corners exactly as the game derives them.
        const vec2 tbl{static_cast<double>(g.tx) / f.tw + hx, static_cast<double>(g.ty) / f.th + hy};
        // Each corner builds on the previous one, so the half texels add up and the quad is
        // slightly skewed. For tx = 0 and w = 10 the x values in texels are 0.5, 11, 11.5 and 2,
        // going round from the bottom left.
        const vec2 tbr{tbl.x + hx + static_cast<double>(g.w) / f.tw, tbl.y + hy};
        const vec2 ttr{tbr.x + hx, tbr.y + hy + static_cast<double>(g.h) / f.th};
        const vec2 ttl{ttr.x + hx - static_cast<double>(g.w) / f.tw, ttr.y + hy};
        const double x0 = x + (pen + g.dx) * s, y0 = y + g.dy * s, x1 = x0 + g.w * s, y1 = y0 + g.h * s;
        // The picture counts rows from the top while y0 and y1 count from the bottom, hence pic.h
        // - y. The range is rounded outwards, and the u, v test drops pixels whose centres lie
        // outside the quad.
        for (int py = static_cast<int>(std::floor(pic.h - y1)); py <= static_cast<int>(std::ceil(pic.h - y0)); ++py) {
            for (int px = static_cast<int>(std::floor(x0)); px <= static_cast<int>(std::ceil(x1)); ++px) {
                if (px < 0 || py < 0 || px >= pic.w || py >= pic.h) continue;
                const double u = (px + 0.5 - x0) / (x1 - x0), v = (pic.h - (py + 0.5) - y0) / (y1 - y0);
                if (u < 0 || u > 1 || v < 0 || v > 1) continue;
                // Bilinear interpolation of the quad's corner coordinates
                // (the quad is split into two triangles by GL; close enough).
                const vec2 bottom = tbl + (tbr - tbl) * u, top = ttl + (ttr - ttl) * u;
                const vec2 tc = bottom + (top - bottom) * v;
                // A glyph w texels wide is drawn w * s pixels wide, so a pixel covers 1 / s
                // texels.
                const rgba c = f.tex.sample_mip(tc.x, tc.y, 1.0 / s);
                pic.at(px, py) = mix(pic.at(px, py), rgb_of(c) * colour, c.a);
            }
        }
        pen += g.adv;
    }
}

} // namespace

// Returns 0 on success, 1 when loading or drawing throws and 2 for a wrong argument count.
// Pictures saved before a failure remain in OUT_DIR.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: glissora_content_preview DATA_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path data = argv[1], out = argv[2];
    try {
        fs::create_directories(out);
        const texture ice = load_texture(data / "textures/terrain/ice.rgb", true);
        const texture rock = load_texture(data / "textures/terrain/rock.rgb", true);
        const texture snow = load_texture(data / "textures/terrain/snow.rgb", true);
        std::map<std::string, texture> sprites;
        for (const char* t : {"spruce", "snowy_fir", "pine", "bare_tree"})
            sprites[t] = load_texture(data / "textures/trees" / (std::string(t) + ".rgb"), false);
        sprites["herring"] = load_texture(data / "textures/items/herring.rgb", false);
        const std::map<std::string, vec3> horizon = {
            {"sunny", rgb255(204, 226, 246)}, {"cloudy", rgb255(206, 210, 218)}, {"night", rgb255(28, 44, 84)}};

        const int W = 640, H = 400;
        // The racing camera on a 20 degree slope: 4 m behind the racer and
        // 30 degrees up, kept 1.5 m above the snow, looking 10 degrees down.
        const double slope = 20;
        // The racer is at the origin, so the camera sits at z = 4 * cos(30) = 3.46 and y = 1.26 +
        // 1.5 = 2.76. The slope here must equal slope_deg in the scenes, which keep their default
        // of 20.
        const double back = 4 * std::cos((slope + 10) * pi / 180);
        const camera racing({0, std::tan(slope * pi / 180) * back + 1.5, back}, 0, -(slope - 10), 60, 1.0 * W / H);
        // Ground alone, one texture at a time.
        {
            const sky_box sky = load_sky(data, "sunny", horizon.at("sunny"));
            const std::pair<const char*, const texture*> grounds[] = {{"snow", &snow}, {"ice", &ice}, {"rock", &rock}};
            for (const auto& [name, tex] : grounds) {
                scene sc;
                sc.sky = &sky;
                sc.ground[0] = tex == &ice ? &ice : nullptr;
                sc.ground[2] = tex;
                sc.layout = 0;
                if (tex == &ice) {
                    // Only layout 1 gives ice a weight and thereby a reflection. With ice in all
                    // three slots the base texture is the same everywhere and the reflection shows
                    // along the middle strip.
                    sc.layout = 1;
                    sc.ground[2] = &ice;
                    sc.ground[1] = &ice;
                }
                picture pic(W, H);
                render(sc, racing, pic);
                pic.save(out / (std::string("ground_") + name + ".ppm"));
            }
        }
        // A course: an icy strip down the middle, snow, rock at the sides,
        // trees along the edges and herring to collect.
        for (const char* conditions : {"sunny", "cloudy", "night"}) {
            const sky_box sky = load_sky(data, conditions, horizon.at(conditions));
            scene sc;
            sc.sky = &sky;
            sc.ground[0] = &ice;
            sc.ground[1] = &rock;
            sc.ground[2] = &snow;
            sc.layout = 1;
            const texture head = load_texture(data / "textures/effects/track_head.rgb", false);
            // The middle piece must repeat, as its v runs on through the whole track; head and
            // tail are sampled only within 0..1.
            const texture mark = load_texture(data / "textures/effects/track_mark.rgb", true);
            const texture tail = load_texture(data / "textures/effects/track_tail.rgb", false);
            // The length is a whole number of tiles, so the tail starts where a middle tile ends.
            const track tr{&head, &mark, &tail, -1.0, -1.0 - 0.7 * 40};
            sc.tracks = &tr;
            sc.light = std::string(conditions) == "night" ? 0.55 : std::string(conditions) == "cloudy" ? 0.85 : 1.0;
            const char* kinds[] = {"spruce", "snowy_fir", "pine", "bare_tree", "spruce", "snowy_fir"};
            int k = 0;
            for (double z = -2; z > -80; z -= 5.5) {
                for (int side = -1; side <= 1; side += 2) {
                    // Trees stand between 6.5 and 10.5 m from the centre line, clear of the ice; h
                    // below varies between 3.5 and 6.5 m.
                    const double x = side * (6.5 + 4 * std::fabs(std::sin(z * 0.7 + side)));
                    const double h = 5.0 + 1.5 * std::sin(z * 1.3 + side * 2);
                    const std::string kind = kinds[(k++) % 6];
                    // Pointers to map elements stay valid, and sprites is not changed after
                    // loading.
                    sc.boards.push_back({&sprites.at(kind), x, z, h * (kind == "bare_tree" ? 0.5 : 0.44), h, false});
                }
            }
            for (double z = -3; z > -40; z -= 3.5)
                sc.boards.push_back({&sprites.at("herring"), 1.6 * std::sin(z * 0.25), z, 0.9, 0.45, true});
            // Larger z is nearer to the camera, so this sorts front to back and render() can
            // reject hidden boards before sampling them. The depth test gives the same picture in
            // another order.
            std::sort(sc.boards.begin(), sc.boards.end(), [](const billboard& a, const billboard& b) { return a.z > b.z; });
            picture pic(W, H);
            render(sc, racing, pic);
            pic.save(out / (std::string("course_") + conditions + ".ppm"));

            // Looking up at a corner of the sky box, where four faces meet.
            picture up(W, H);
            scene sky_only;
            sky_only.sky = &sky;
            render(sky_only, camera({0, 0, 0}, -45, 30, 75, 1.0 * W / H), up);
            up.save(out / (std::string("sky_corner_") + conditions + ".ppm"));
            picture level(W, H);
            render(sky_only, camera({0, 0, 0}, 135, 5, 60, 1.0 * W / H), level);
            level.save(out / (std::string("sky_behind_") + conditions + ".ppm"));
        }
        // Text over the race: the fonts at the sizes the screens use.
        {
            const sky_box sky = load_sky(data, "sunny", horizon.at("sunny"));
            scene sc;
            sc.sky = &sky;
            sc.ground[0] = &ice;
            sc.ground[1] = &rock;
            sc.ground[2] = &snow;
            sc.layout = 1;
            picture pic(W, H);
            render(sc, racing, pic);
            const font outline = load_font(data, "sans_bold_outline");
            const font bold = load_font(data, "sans_bold");
            const font regular = load_font(data, "sans");
            // Heights are baselines measured from the bottom: 400 - 12 - 20 = 368 puts the top of
            // 20 pixel text 12 pixels below the upper edge.
            draw_text(pic, outline, "Time", 12, H - 12 - 20, 20, {0.82, 0.91, 1.0});
            draw_text(pic, outline, "01:23", 30, H - 12 - 20 - 5 - 36, 36, {1, 1, 1});
            draw_text(pic, outline, "45", 150, H - 12 - 20 - 5 - 22 - 2, 22, {1, 1, 1});
            draw_text(pic, outline, " x 007", W - 112, H - 41, 30, {1, 1, 1});
            draw_text(pic, outline, "Race Over", W / 2 - 120, 250, 48, {1.0, 0.86, 0.32});
            draw_text(pic, outline, "Herring: 12   Score: 004200", W / 2 - 150, 200, 24, {1, 1, 1});
            // Characters are single bytes used directly as glyph codes, so this is not UTF-8. The
            // space after the last escape also ends it; without it the digits would be read as
            // part of the hexadecimal number.
            draw_text(pic, outline, "\xC0\xC9\xCE\xD5\xDC \xE7\xF1\xF8\xDF \xBF\xA1 \xAB\xBB  \xA3\xA5\xA9 0123456789", 20, 150, 18, {1, 1, 1});
            draw_text(pic, bold, "Sans Bold 22: The quick brown fox", 20, 110, 22, {0.05, 0.1, 0.3});
            draw_text(pic, regular, "Sans 16: jumps over the lazy penguin. Kiv glisse!", 20, 80, 16, {0.05, 0.1, 0.3});
            draw_text(pic, outline, "FPS: 60.0", 12, 12, 18, {1, 1, 1});
            draw_text(pic, outline, "14 px: credits and small print", 20, 45, 14, {0.82, 0.91, 1.0});
            pic.save(out / "text_over_race.ppm");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glissora_content_preview: %s\n", e.what());
        return 1;
    }
    return 0;
}
