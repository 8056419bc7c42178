#include "sky.h"

#include "noise.h"
#include "random.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace content {

namespace {

constexpr double degrees = pi / 180.0;

vec3 direction_from(double azimuth_deg, double elevation_deg)
{
    // Azimuth 0 looks down the course (towards -z), positive to the right (+x).
    const double a = azimuth_deg * degrees, e = elevation_deg * degrees;
    return {std::sin(a) * std::cos(e), std::sin(e), -std::cos(a) * std::cos(e)};
}

struct palette {
    vec3 zenith, middle, horizon, below;
    vec3 light_dir;          // sun or moon
    vec3 light_colour;
    vec3 cloud_lit, cloud_shade;
    double cloud_cover;      // threshold shift: higher is cloudier
    double cloud_opacity;
    vec3 far_snow, far_rock, near_snow, near_rock, valley;
    double far_haze, near_haze;
    double mountain_light;   // how strongly the mountains show light and shade
    vec3 valley_snow, valley_forest, valley_lake;
    double valley_haze;      // metres over which the valley floor fades into the haze
};

const palette& palette_for(sky_conditions c)
{
    static const palette sunny = {
        rgb255(38, 92, 196), rgb255(92, 150, 226), rgb255(204, 226, 246), rgb255(214, 230, 244),
        direction_from(32, 30), rgb255(255, 246, 222),
        rgb255(255, 255, 255), rgb255(170, 186, 212), 0.0, 0.95,
        rgb255(236, 242, 252), rgb255(104, 118, 146), rgb255(240, 244, 250), rgb255(44, 60, 70), rgb255(150, 170, 196),
        0.3, 0.12, 1.0,
        rgb255(236, 242, 252), rgb255(38, 62, 66), rgb255(150, 186, 214), 5200,
    };
    static const palette cloudy = {
        rgb255(118, 128, 146), rgb255(150, 158, 172), rgb255(206, 210, 218), rgb255(200, 204, 212),
        direction_from(32, 30), rgb255(255, 250, 240),
        rgb255(226, 228, 234), rgb255(112, 118, 132), 0.55, 1.0,
        rgb255(214, 218, 226), rgb255(104, 110, 124), rgb255(222, 226, 232), rgb255(56, 66, 72), rgb255(170, 176, 188),
        0.55, 0.3, 0.35,
        rgb255(214, 218, 226), rgb255(58, 70, 74), rgb255(150, 162, 176), 3000,
    };
    static const palette night = {
        rgb255(2, 5, 16), rgb255(8, 16, 40), rgb255(28, 44, 84), rgb255(20, 30, 56),
        direction_from(-28, 27), rgb255(220, 230, 255),
        rgb255(70, 82, 112), rgb255(12, 16, 30), -0.15, 0.8,
        rgb255(78, 94, 132), rgb255(20, 26, 42), rgb255(70, 84, 118), rgb255(8, 12, 22), rgb255(26, 36, 64),
        0.35, 0.15, 0.8,
        rgb255(64, 80, 116), rgb255(8, 12, 22), rgb255(36, 50, 84), 4500,
    };
    switch (c) {
    case sky_conditions::sunny: return sunny;
    case sky_conditions::cloudy: return cloudy;
    case sky_conditions::night: return night;
    }
    return sunny;
}

// Azimuth as a fraction of a turn in [0, 1); 0 straight down the course.
double azimuth01(vec3 d) { return fract(std::atan2(d.x, -d.z) / (2 * pi) + 1.0); }

double elevation_deg(vec3 d) { return std::asin(std::clamp(d.y, -1.0, 1.0)) / degrees; }

// Ridge profile around the horizon, in degrees of elevation.
double ridge_noise(double a, int period, int octaves, std::uint32_t seed)
{
    double sum = 0, w = 1, total = 0, f = 1;
    for (int i = 0; i < octaves; ++i) {
        const int p = period * static_cast<int>(f);
        const double n = 1.0 - std::fabs(gradient_noise(a * p, 0.5, p, 0, seed + 13u * static_cast<std::uint32_t>(i)));
        sum += w * n * n;
        total += w;
        w *= 0.5;
        f *= 2;
    }
    return sum / total;
}

// The sky box's vertical edges stand at azimuths of 45 + k * 90 degrees.
// A repeating texture blends each face's edge columns with its opposite
// edge, so the ridges dip to the same low pass at every edge, where the
// columns then agree.
double corner_envelope(double a)
{
    const double to_edge = std::fabs(fract(a * 4 + 0.5) - 0.5) / 4;  // turns from the nearest edge
    return smoothstep(0.004, 0.03, to_edge);
}

double far_ridge(double a)
{
    const double envelope = 0.3 + 0.7 * smoothstep(-0.5, 0.6, fbm1(a * 3, 3, 3, 0.5, 301));
    const double r = ridge_noise(a, 6, 7, 302);
    return mix(1.0, 1.0 + 22.0 * envelope * r * r, corner_envelope(a));
}

double near_ridge(double a)
{
    const double envelope = 0.35 + 0.65 * (0.5 + 0.5 * fbm1(a * 4, 4, 2, 0.5, 311));
    return mix(0.4, 0.2 + 4.5 * envelope * ridge_noise(a, 11, 6, 312), corner_envelope(a));
}

// The ridge lines depend only on azimuth: tabulate them once.
class ridge_table {
public:
    explicit ridge_table(double (*ridge)(double))
    {
        for (int i = 0; i <= samples; ++i) {
            values_[static_cast<std::size_t>(i)] = ridge(static_cast<double>(i) / samples);
            highest_ = std::max(highest_, values_[static_cast<std::size_t>(i)]);
        }
    }

    double operator()(double a) const
    {
        const double x = fract(a) * samples;
        const int i = std::min(static_cast<int>(x), samples - 1);
        return mix(values_[static_cast<std::size_t>(i)], values_[static_cast<std::size_t>(i) + 1], x - i);
    }

    double highest() const { return highest_; }

private:
    static constexpr int samples = 16384;
    std::array<double, samples + 1> values_{};
    double highest_ = -90;
};

const ridge_table& far_ridges()
{
    static const ridge_table table(far_ridge);
    return table;
}

const ridge_table& near_ridges()
{
    static const ridge_table table(near_ridge);
    return table;
}

vec3 gradient_colour(const palette& p, double y)
{
    const double h = std::max(y, 0.0);
    vec3 c = mix(p.horizon, p.middle, smoothstep(0.0, 0.3, std::pow(h, 0.8)));
    c = mix(c, p.zenith, smoothstep(0.2, 1.0, h));
    if (y < 0) c = mix(p.horizon, p.below, smoothstep(0.0, 0.12, -y));
    return c;
}

// Cloud density on the cloud layer. `detail` (0..1) fades out the fine
// octaves towards the horizon, where the layer is seen edge-on and fine
// detail would only smear into streaks.
double cloud_density(sky_conditions c, double x, double z, int octaves, double detail)
{
    switch (c) {
    case sky_conditions::sunny: {
        const double base = fbm(x * 0.9, z * 0.9, 0, 0, octaves, 0.5, 401);
        const double fine = octaves > 4 ? fbm(x * 3.1, z * 3.1, 0, 0, 4, 0.55, 402) : 0.0;
        return base + 0.25 * fine * detail;
    }
    case sky_conditions::cloudy: {
        const double base = fbm(x * 0.5, z * 0.5, 0, 0, std::min(octaves, 5), 0.5, 411);
        const double lumps = octaves > 4 ? fbm(x * 1.6, z * 1.6, 0, 0, 4, 0.5, 412) : 0.0;
        return base + 0.35 * lumps * detail;
    }
    case sky_conditions::night: return fbm(x * 0.6, z * 1.4, 0, 0, std::min(octaves, 6), 0.5, 421);
    }
    return 0;
}

// Clouds on a flat layer overhead: returns colour and opacity.
rgba clouds(sky_conditions c, const palette& p, vec3 d)
{
    if (d.y <= 0.0) return {};
    const double scale = 0.6 / std::max(d.y, 0.03);
    const double x = d.x * scale, z = d.z * scale;
    const double detail = smoothstep(0.08, 0.45, d.y);
    const double density = cloud_density(c, x, z, 7, detail);
    double cover = 0;
    switch (c) {
    case sky_conditions::sunny: cover = smoothstep(0.12, 0.45, density); break;
    case sky_conditions::cloudy: cover = smoothstep(-0.45, 0.05, density + 0.1); break;
    case sky_conditions::night: cover = smoothstep(0.15, 0.55, density) * 0.7; break;
    }
    // Thin wisps high up on sunny days.
    double wisps = 0;
    if (c == sky_conditions::sunny) {
        const double s = 0.25 / std::max(d.y, 0.03);
        wisps = smoothstep(0.1, 0.5, fbm(d.x * s * 0.5 + 3.0, d.z * s * 2.2, 0, 0, 5, 0.55, 403)) * 0.45;
    }
    // Light through the cloud: thinner towards the light is brighter.
    const vec3 l = normalise(vec3{p.light_dir.x, 0, p.light_dir.z});
    const double ahead = cloud_density(c, x + l.x * 0.12, z + l.z * 0.12, 4, detail);
    const double lit = clamp01(0.55 + (density - ahead) * 2.2 - 0.35 * smoothstep(0.3, 0.8, density));
    vec3 colour = mix(p.cloud_shade, p.cloud_lit, lit);
    if (c == sky_conditions::cloudy) colour = mix(p.cloud_shade, p.cloud_lit, clamp01(0.35 + 0.5 * (lit - 0.3) + 0.3 * density));
    const double alpha_clouds = cover * p.cloud_opacity;
    const double alpha = alpha_clouds + wisps * (1 - alpha_clouds);
    if (alpha <= 0) return {};
    colour = mix(p.cloud_lit, colour, alpha_clouds / alpha);
    // Far clouds dissolve into the haze at the horizon.
    const double fade = smoothstep(0.0, 0.18, d.y);
    return with_alpha(colour, alpha * fade);
}

vec3 light_glow(sky_conditions c, const palette& p, vec3 d, double pixel_angle)
{
    const double angle = std::acos(std::clamp(dot(d, p.light_dir), -1.0, 1.0));
    switch (c) {
    case sky_conditions::sunny: {
        const double disc = clamp01((1.5 * degrees - angle) / pixel_angle + 0.5);
        const double glow = 0.6 * std::exp(-angle / (2.5 * degrees)) + 0.3 * std::exp(-angle / (14.0 * degrees));
        return p.light_colour * (glow + disc * 2.0);
    }
    case sky_conditions::cloudy: return p.light_colour * (0.16 * std::exp(-angle / (14.0 * degrees)));
    case sky_conditions::night:
        return p.light_colour * (0.22 * std::exp(-angle / (3.0 * degrees)) + 0.08 * std::exp(-angle / (15.0 * degrees)));
    }
    return {};
}

// The moon: a disc with darker seas and a soft edge.
rgba moon(const palette& p, vec3 d, double pixel_angle)
{
    const double radius = 1.8 * degrees;
    const double angle = std::acos(std::clamp(dot(d, p.light_dir), -1.0, 1.0));
    const double cover = clamp01((radius - angle) / pixel_angle + 0.5);
    if (cover <= 0) return {};
    // Coordinates on the disc.
    const vec3 right = normalise(cross(p.light_dir, vec3{0, 1, 0}));
    const vec3 up = cross(right, p.light_dir);
    const double u = dot(d, right) / std::sin(radius), v = dot(d, up) / std::sin(radius);
    const double seas = smoothstep(0.0, 0.4, fbm(u * 1.6 + 5, v * 1.6, 0, 0, 4, 0.5, 501));
    const double rim = std::sqrt(clamp01(1.0 - (u * u + v * v)));
    const vec3 colour = rgb255(246, 244, 232) * (0.78 + 0.22 * rim) * (1.0 - 0.28 * seas);
    return with_alpha(colour, cover);
}

// Stars: one candidate per cell of a grid over direction space, so the
// pattern does not depend on the face being drawn.
double stars(vec3 d, double pixel_angle)
{
    const double cell = 0.018;
    const vec3 q = d * (1.0 / cell);
    const int cx = static_cast<int>(std::floor(q.x)), cy = static_cast<int>(std::floor(q.y)),
              cz = static_cast<int>(std::floor(q.z));
    // A faint band across the sky holds more and brighter stars.
    const vec3 band_axis = normalise(vec3{0.35, 0.45, 0.82});
    const double band = std::exp(-std::pow(dot(d, band_axis) / 0.22, 2));
    double light = 0;
    for (int k = -1; k <= 1; ++k) {
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                const std::uint32_t h = hash3(cx + i, cy + j, cz + k, 601);
                if (hash_to_unit(h) > 0.22 + 0.35 * band) continue;
                const vec3 pos{(cx + i + hash_to_unit(hash_u32(h + 1))) * cell,
                               (cy + j + hash_to_unit(hash_u32(h + 2))) * cell,
                               (cz + k + hash_to_unit(hash_u32(h + 3))) * cell};
                const vec3 star = normalise(pos);
                // Keep only stars whose cell the direction space point lies in,
                // so each star is drawn once.
                const vec3 sq = star * (1.0 / cell);
                if (static_cast<int>(std::floor(sq.x)) != cx + i || static_cast<int>(std::floor(sq.y)) != cy + j ||
                    static_cast<int>(std::floor(sq.z)) != cz + k)
                    continue;
                const double angle = length(d - star);
                const double magnitude = std::pow(hash_to_unit(hash_u32(h + 4)), 9.0);
                const double size = pixel_angle * (0.55 + 0.5 * magnitude);
                light += (0.08 + 1.4 * magnitude) * std::exp(-(angle * angle) / (size * size));
            }
        }
    }
    const double milky = band * 0.05 * (0.6 + 0.4 * fbm(d.x * 9, d.y * 9, d.z * 9, 4, 0.55, 602));
    return light + milky;
}

// The valley floor far below the mountain top the course starts from:
// snowfields over rolling ground, dark forests and frozen lakes, fading
// into the haze towards the horizon.
vec3 valley(const palette& p, vec3 d)
{
    const double below = std::max(-d.y, 1e-4);
    const double horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    const double distance = std::min(1500.0 * horizontal / below, 60000.0);  // 1500 m above the floor
    const double haze = 1.0 - std::exp(-distance / p.valley_haze);
    if (haze > 0.995) return p.horizon;
    const double gx = d.x / horizontal * distance, gz = d.z / horizontal * distance;
    auto ground = [](double x, double z) { return fbm(x / 2500.0, z / 2500.0, 0, 0, 3, 0.45, 801); };
    const double h = ground(gx, gz);
    // Sunlit and shaded sides of the hills.
    const double lx = p.light_dir.x, lz = p.light_dir.z;
    const double ll = std::max(std::sqrt(lx * lx + lz * lz), 1e-9);
    const double slope = ground(gx + lx / ll * 300.0, gz + lz / ll * 300.0) - h;
    const double shade = clamp01(0.75 + 3.0 * slope);
    vec3 colour = p.valley_snow * (0.72 + 0.28 * shade);
    const double forest = smoothstep(0.05, 0.25, fbm(gx / 900.0 + 7.3, gz / 900.0, 0, 0, 3, 0.5, 802) + 0.4 * h);
    colour = mix(colour, p.valley_forest * (0.8 + 0.3 * shade), forest * 0.85);
    const double lake = smoothstep(-0.28, -0.36, h);
    colour = mix(colour, p.valley_lake, lake);
    return mix(colour, p.horizon, haze);
}

// Colour of the upper sky (everything but the mountains) in direction d.
vec3 upper_sky(sky_conditions c, const palette& p, vec3 d, double pixel_angle)
{
    if (d.y < 0) return valley(p, d) + light_glow(c, p, d, pixel_angle) * smoothstep(-0.1, 0.0, d.y) * 0.5;
    vec3 colour = gradient_colour(p, d.y);
    if (c == sky_conditions::night && d.y > -0.05) {
        const double s = stars(d, pixel_angle) * smoothstep(-0.02, 0.25, d.y);
        colour += vec3{0.9, 0.93, 1.0} * s;
    }
    colour += light_glow(c, p, d, pixel_angle) * smoothstep(-0.1, 0.05, d.y);
    if (c == sky_conditions::night) {
        const rgba m = moon(p, d, pixel_angle);
        colour = mix(colour, rgb_of(m), m.a);
    }
    const rgba cl = clouds(c, p, d);
    if (cl.a > 0) {
        // Clouds in front of the sun are lit at their edges.
        vec3 cloud = rgb_of(cl);
        if (c != sky_conditions::cloudy) cloud += light_glow(c, p, d, pixel_angle) * 0.35;
        colour = mix(colour, cloud, cl.a);
    }
    return colour;
}

struct mountain_layer {
    double coverage = 0;
    vec3 colour;
};

mountain_layer mountain(const palette& p, vec3 d, double pixel_angle, bool far)
{
    const ridge_table& ridge_at = far ? far_ridges() : near_ridges();
    mountain_layer m;
    const double e = elevation_deg(d);
    if (e > ridge_at.highest() + 1.0) return m;
    const double a = azimuth01(d);
    const double ridge = ridge_at(a);
    const double pa = pixel_angle / degrees;
    // The ranges stand on the horizon; below it the valley floor shows.
    m.coverage = clamp01((ridge - e) / pa + 0.5) * smoothstep(far ? -0.5 : -2.5, far ? 0.5 : -0.3, e);
    if (m.coverage <= 0) return m;

    // Light and shade: the slope of the ridge line carries down the face,
    // broken by ribs and gullies running down from the crest.
    const double da = 0.0015;
    const double slope = (ridge_at(a + da) - ridge_at(a - da)) / (2 * da * 360.0);
    const int period = far ? 70 : 110;
    const double depth = ridge - e;
    const double rib_x = a * period + 0.15 * depth;
    const double rib_y = e * 0.08;
    const std::uint32_t seed = far ? 701u : 711u;
    auto rib_at = [&](double x) {
        return gradient_noise(x, rib_y, period, 0, seed) + 0.45 * gradient_noise(x * 2, rib_y * 2, period * 2, 0, seed + 1);
    };
    const double rib = rib_at(rib_x);
    const double rib_slope = (rib_at(rib_x + 0.04) - rib_at(rib_x - 0.04)) / 0.08;
    const double light_side = std::sin((std::atan2(p.light_dir.x, -p.light_dir.z) / (2 * pi) - a) * 2 * pi);
    const double facing = std::tanh(slope * 2.5 * std::exp(-depth / 8.0) + 0.5 * rib_slope);
    const double shade = clamp01(0.55 + p.mountain_light * 0.6 * facing * (0.3 + 0.7 * light_side));

    // Snow above a ragged snow line and in the gullies; rock on steep ribs.
    const double snow_line = (far ? 3.5 : 0.8) + (far ? 2.0 : 0.6) * fbm1(a * 24, 24, 3, 0.5, far ? 721u : 731u);
    const double gully_snow = smoothstep(0.1, -0.3, rib) * (far ? 0.9 : 0.5);
    const double steep_rock = smoothstep(0.2, 0.6, std::fabs(facing)) * 0.6;
    const double snowy = clamp01(smoothstep(snow_line + 0.6, snow_line - 0.6, depth) * (1.0 - steep_rock) + gully_snow);
    const vec3 snow = far ? p.far_snow : p.near_snow;
    const vec3 rock = far ? p.far_rock : p.near_rock;
    vec3 colour = mix(rock, snow, snowy) * (0.6 + 0.55 * shade);
    if (!far) {
        // Dark stands of conifers on the lower slopes of the near hills.
        const double stands = smoothstep(-0.1, 0.35, gradient_noise(a * 160, e * 0.6, 160, 0, 741u) +
                                                          0.3 * smoothstep(1.0, 3.0, depth));
        const double trees = smoothstep(-0.1, 0.45, gradient_noise(a * 700, e * 4.0, 700, 0, 742u));
        colour = mix(colour, p.near_rock * (0.7 + 0.4 * shade), stands * trees * 0.85);
    }
    // Aerial perspective: distant slopes take the colour of the horizon,
    // more so towards their feet, which stand in the valley haze.
    const double haze = far ? p.far_haze : p.near_haze;
    colour = mix(colour, p.horizon, clamp01(haze + (far ? 0.45 : 0.35) * smoothstep(far ? 4.0 : 1.5, 0.0, e)));
    // The foot of the near range sinks into the haze over the valley.
    if (!far) colour = mix(colour, p.horizon, smoothstep(0.8, -0.6, e) * 0.6);
    m.colour = colour;
    return m;
}

} // namespace

const char* conditions_name(sky_conditions c)
{
    switch (c) {
    case sky_conditions::sunny: return "sunny";
    case sky_conditions::cloudy: return "cloudy";
    case sky_conditions::night: return "night";
    }
    return "?";
}

const char* face_name(sky_face f)
{
    switch (f) {
    case sky_face::front: return "front";
    case sky_face::top: return "top";
    case sky_face::bottom: return "bottom";
    case sky_face::left: return "left";
    case sky_face::right: return "right";
    case sky_face::back: return "back";
    }
    return "?";
}

vec3 sky_face_direction(sky_face face, double s, double t)
{
    // Corner with texture coordinate (0, 0) and the edges along s and t.
    vec3 origin, along_s, along_t;
    switch (face) {
    case sky_face::front: origin = {-1, -1, -1}; along_s = {2, 0, 0}; along_t = {0, 2, 0}; break;
    case sky_face::top: origin = {-1, 1, -1}; along_s = {2, 0, 0}; along_t = {0, 0, 2}; break;
    case sky_face::bottom: origin = {-1, -1, 1}; along_s = {2, 0, 0}; along_t = {0, 0, -2}; break;
    case sky_face::left: origin = {-1, -1, 1}; along_s = {0, 0, -2}; along_t = {0, 2, 0}; break;
    case sky_face::right: origin = {1, -1, -1}; along_s = {0, 0, 2}; along_t = {0, 2, 0}; break;
    case sky_face::back: origin = {1, -1, 1}; along_s = {-2, 0, 0}; along_t = {0, 2, 0}; break;
    }
    return origin + along_s * s + along_t * t;
}

vec3 sky_colour(sky_conditions c, vec3 d, double pixel_angle)
{
    const palette& p = palette_for(c);
    // Far below the horizon (always hidden by the ground) the sky mirrors
    // itself, so the edges of the side faces match their opposite edges
    // where a repeating texture wraps.
    const double mirror = smoothstep(-0.47, -0.575, d.y);
    const vec3 mirrored_sky = mirror > 0 ? gradient_colour(p, -d.y) : vec3{};
    if (mirror >= 1.0) return mirrored_sky;
    vec3 colour = upper_sky(c, p, d, pixel_angle);
    const mountain_layer far = mountain(p, d, pixel_angle, true);
    if (far.coverage > 0) colour = mix(colour, far.colour, far.coverage);
    const mountain_layer near = mountain(p, d, pixel_angle, false);
    if (near.coverage > 0) colour = mix(colour, near.colour, near.coverage);
    return mix(colour, mirrored_sky, mirror);
}

float_image make_sky_face(sky_conditions c, sky_face face, int size)
{
    float_image img(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const vec3 raw = sky_face_direction(face, (x + 0.5) / size, (y + 0.5) / size);
            const double pixel_angle = 2.0 / size / length(raw) * 1.2;
            img.at(x, y) = with_alpha(sky_colour(c, normalise(raw), pixel_angle), 1.0);
        }
    }
    return img;
}

float_image make_sky_envmap(sky_conditions c, int size)
{
    float_image img(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double nx = 2.0 * (x + 0.5) / size - 1.0, ny = 2.0 * (y + 0.5) / size - 1.0;
            const double r2 = nx * nx + ny * ny;
            if (r2 > 0.998) {
                const double k = std::sqrt(0.998 / r2);
                nx *= k;
                ny *= k;
            }
            const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
            // Reflection of the view ray (0, 0, -1) about the normal.
            const vec3 r{2 * nz * nx, 2 * nz * ny, 2 * nz * nz - 1};
            img.at(x, y) = with_alpha(sky_colour(c, normalise(r), 4.0 / size), 1.0);
        }
    }
    return img;
}

vec3 sky_horizon_colour(sky_conditions c) { return palette_for(c).horizon; }

} // namespace content
