#include "course/course_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ranges>
#include <span>
#include <utility>
#include <vector>

#include <GL/gl.h>

#include "config/config.h"
#include "course/course_light.h"
#include "course/course_load.h"
#include "course/fog.h"
#include "course/terrain_draw.h"
#include "course/tree_outline.h"
#include "course/trees.h"
#include "foundation/diag.h"
#include "render/gl_util.h"
#include "render/textures.h"

namespace {

// A tree type's outlines (see tree_outline.h), by how tall the tree
// stands in the window. A triangle costs a software renderer about as much
// as some clear texels, more of them the smaller the tree: trees under 80
// pixels get a single band, those from 120 pixels up to six, the rest up
// to three, as many as pay for themselves. Fitted rather than each band
// cut to its opaque extent, a spruce's outlines cover 0.70 and 0.66 of its
// rectangle instead of 0.82 and 0.72 (in-process A/B: -0.32 to -0.37 ms
// per frame at 1280x720, -0.07 to -0.08 at 640x480; two bands on the
// smallest trees gain nothing).
struct tree_outlines {
    tree_outline single, coarse, fine;
};
constexpr int coarse_bands = 3;
constexpr double coarse_triangle_cost = 0.02, fine_triangle_cost = 0.01;   // in rectangles
constexpr double coarse_outline_pixels = 80, fine_outline_pixels = 120;

struct course_render_state {
    bool clipping = false;
    point3 eye{0, 0, 0};
    unsigned warned_sky_generation = ~0u;
    course_overlay track_marks = nullptr;
    int tree_quads = 0;
    bool cleared_with_fog = false;   // this frame's background is the fog colour
    bool curtain_in_sky = false;     // this frame's sky carried the fog curtain
    // Tree outlines by type, with the texture each was read from.
    std::vector<std::optional<std::pair<GLuint, tree_outlines>>> outlines;
    unsigned outline_generation = ~0u;
};
course_render_state state;

struct sky_face {
    const char* binding;
    std::array<std::array<float, 3>, 4> corners;
};

// Each face seen from inside the cube, texture corners (0,0) (1,0) (1,1) (0,1).
constexpr std::array<sky_face, 6> sky_faces = {{
    {"sky_front", {{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}}},
    {"sky_top", {{{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}}},
    {"sky_bottom", {{{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}}},
    {"sky_left", {{{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}}}},
    {"sky_right", {{{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}}}},
    {"sky_back", {{{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}}}},
}};

constexpr float texture_corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

constexpr colour4 white = {1, 1, 1, 1};
constexpr colour4 black = {0, 0, 0, 1};

struct clip_range {
    bool clipping;
    double eye_z, forward, backward, detail;
    const view_frustum* frustum;   // or none

    bool out_of_range(double z) const { return clipping && (eye_z - z > forward || z - eye_z > backward); }
    // A software renderer sets up every triangle sent, seen or not.
    bool out_of_view(const point3& lo, const point3& hi) const
    {
        return clipping && frustum != nullptr && box_out_of_view(*frustum, lo, hi);
    }
};

clip_range current_range(const view_frustum* frustum)
{
    return {state.clipping, state.eye.z, static_cast<double>(config_get_forward_clip_distance()),
            static_cast<double>(config_get_backward_clip_distance()),
            static_cast<double>(config_get_tree_detail_distance()), frustum};
}

// Binds the texture named after a tree or item type, or none when that
// name is not bound. Its edges are clamped to the edge texels rather than
// to GL's border: a software renderer samples that on a faster path (A/B
// on spruce_slalom: trees -0.53 ms of 8.3 at 1280x720), and where the
// picture's edge is clear, as a tree's or an item's is, it looks the same.
// A repeating picture keeps repeating.
GLuint bind_type_texture(const std::string& name)
{
    GLuint id = 0;
    if (!get_texture_binding(name, &id)) id = 0;
    glBindTexture(GL_TEXTURE_2D, id);
    GLint wrap = GL_REPEAT;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    if (id != 0 && wrap == GL_CLAMP) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return id;
}

void quad(const float (&corners)[4][3])
{
    for (int k = 0; k < 4; k++) {
        glTexCoord2fv(texture_corners[k]);
        glVertex3fv(corners[k]);
    }
}

void facing_normal(const point3& from, const point3& to)
{
    vector3 n = point_difference(to, from);
    normalise(n);
    glNormal3f(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
}

// Reads the bound texture back once per tree type and course.
tree_outlines outlines_of_bound_texture()
{
    GLint width = 0, height = 0, alpha_bits = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha_bits);
    if (width < 8 || alpha_bits == 0) return {whole_tree_rectangle(), whole_tree_rectangle(), whole_tree_rectangle()};
    std::vector<unsigned char> texels(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    constexpr std::array<outline_cut, 3> cuts = {{{1, 0}, {coarse_bands, coarse_triangle_cost},
                                                  {max_outline_bands, fine_triangle_cost}}};
    const std::vector<tree_outline> fitted = fit_tree_outlines({texels, width, height}, cuts);
    return {fitted[0], fitted[1], fitted[2]};
}

// The outlines of a tree type's bound texture, cached for the course.
const tree_outlines& outlines_for(int type, GLuint texture)
{
    if (state.outline_generation != get_course_generation()) {
        state.outlines.clear();
        state.outline_generation = get_course_generation();
    }
    if (static_cast<std::size_t>(type) >= state.outlines.size()) state.outlines.resize(type + 1);
    auto& cached = state.outlines[static_cast<std::size_t>(type)];
    if (!cached || cached->first != texture) {
        const tree_outlines found =
            texture != 0 ? outlines_of_bound_texture()
                         : tree_outlines{whole_tree_rectangle(), whole_tree_rectangle(), whole_tree_rectangle()};
        cached = std::make_pair(texture, found);
    }
    return cached->second;
}

// Window pixels per metre at one metre from the eye, for telling how tall
// a tree looks.
double pixels_per_metre_at_one_metre()
{
    const perspective p = sound_perspective({static_cast<double>(config_get_fov()), 1, 0.1, 1});
    return config_get_y_resolution() / (2 * std::tan(p.fov * 0.017453292519943295 / 2));
}

// One face of a tree from (x0, z0) to (x1, z1), height h above y.
void tree_face(const tree_outline& o, float x0, float z0, float x1, float z1, float y, float h)
{
    glBegin(GL_QUAD_STRIP);
    for (int k = 0; k <= o.bands; k++) {
        const float t = static_cast<float>(k) / o.bands, top = y + h * t;
        for (const float s : {o.left[k], o.right[k]}) {
            glTexCoord2f(s, t);
            glVertex3f(x0 + (x1 - x0) * s, top, z0 + (z1 - z0) * s);
        }
    }
    glEnd();
}

// Trees and items wholly nearer than the fog's start are drawn with GL fog
// off (fog_switch): the same picture, and a software renderer saves the
// fog's cost on their pixels, most of those of the trees.

// Trees and items are listed from the bottom of the course up, and the
// camera looks down it: walking the lists backwards draws the nearest
// first, so the depth test spares the pixels of those hidden behind them.
void draw_tree_instances(const clip_range& range, fog_switch& fog)
{
    int type = -1;
    const tree_outlines* outlines = nullptr;
    // A tree h tall is at least fine_outline_pixels tall in the window
    // within h * fine_reach of the eye.
    const double ppm = pixels_per_metre_at_one_metre();
    const double coarse_reach = ppm / coarse_outline_pixels, fine_reach = ppm / fine_outline_pixels;
    for (const tree_instance& tree : std::views::reverse(get_trees())) {
        if (range.out_of_range(tree.position.z)) continue;
        const float x = static_cast<float>(tree.position.x), y = static_cast<float>(tree.position.y),
                    z = static_cast<float>(tree.position.z);
        const float r = static_cast<float>(tree.diameter / 2), h = static_cast<float>(tree.height);
        const point3 lo = {x - r, y, z - r}, hi = {x + r, y + h, z + r};
        if (range.out_of_view(lo, hi)) continue;
        if (tree.tree_type != type) {
            type = tree.tree_type;
            const GLuint texture = bind_type_texture(get_tree_name(type));
            outlines = &outlines_for(type, texture);
        }
        const point3 middle = {tree.position.x, tree.position.y + tree.height / 2, tree.position.z};
        const vector3 to_eye = point_difference(state.eye, middle);
        const double d2 = dot_product(to_eye, to_eye);
        const double fine_within = tree.height * fine_reach, coarse_within = tree.height * coarse_reach;
        const tree_outline& outline = d2 <= fine_within * fine_within       ? outlines->fine
                                      : d2 <= coarse_within * coarse_within ? outlines->coarse
                                                                            : outlines->single;
        fog.for_box(lo, hi);
        facing_normal(tree.position, state.eye);
        tree_face(outline, x - r, z, x + r, z, y, h);
        state.tree_quads++;
        if (!range.clipping || range.eye_z - tree.position.z < range.detail) {
            tree_face(outline, x, z - r, x, z + r, y, h);
            state.tree_quads++;
        }
    }
}

void draw_item_instances(const clip_range& range, fog_switch& fog)
{
    const std::span<const item_type> types = get_item_types();
    int type = -1;
    for (const item_instance& item : std::views::reverse(get_items())) {
        if (item.collectable == 0 || !item.drawable || range.out_of_range(item.position.z)) continue;
        const item_type& t = types[item.item_type];
        vector3 facing = t.use_normal ? t.normal : point_difference(state.eye, item.position);
        if (!t.use_normal) normalise(facing);
        // An item facing straight up has no upright rectangle to show.
        if (facing.y == 1) continue;
        vector3 n = {facing.x, 0, facing.z};
        normalise(n);

        const float x = static_cast<float>(item.position.x), y = static_cast<float>(item.position.y),
                    z = static_cast<float>(item.position.z);
        const float ox = static_cast<float>(item.diameter / 2 * n.z), oz = static_cast<float>(item.diameter / 2 * n.x);
        const float h = static_cast<float>(item.height);
        const float reach = std::abs(ox) + std::abs(oz);
        const point3 lo = {x - reach, y, z - reach}, hi = {x + reach, y + h, z + reach};
        if (range.out_of_view(lo, hi)) continue;
        if (item.item_type != type) {
            type = item.item_type;
            bind_type_texture(get_item_name(type));
        }
        glNormal3f(static_cast<float>(facing.x), static_cast<float>(facing.y), static_cast<float>(facing.z));
        fog.for_box(lo, hi);
        glBegin(GL_QUADS);
        quad({{x - ox, y, z + oz}, {x + ox, y, z - oz}, {x + ox, y + h, z - oz}, {x - ox, y + h, z + oz}});
        glEnd();
        state.tree_quads++;
    }
}

// Where the fog curtain meets the frustum: P1 and P2 on the plane below all
// terrain, P3 and P4 on the plane above it, P5 and P6 at the bottom of the
// view, each pair on the far plane from its left to its right edge.
struct curtain_points {
    point3 p[6];
};

std::optional<curtain_points> curtain_for(const view_frustum& frustum)
{
    // Two planes along the course's slope bound every height the terrain
    // can take.
    const double t = std::tan(get_course_angle() * 0.017453292519943295);
    const plane base = {0, 1, -t, -get_terrain_base_height(0)};
    const plane top = {0, 1, -t, -get_terrain_max_height(0)};
    const plane& far = frustum.planes[far_plane];
    const plane& left = frustum.planes[left_plane];
    const plane& right = frustum.planes[right_plane];
    const plane& bottom = frustum.planes[bottom_plane];
    const std::optional<point3> found[6] = {
        intersect_three_planes(base, far, left),   intersect_three_planes(base, far, right),
        intersect_three_planes(top, far, left),    intersect_three_planes(top, far, right),
        intersect_three_planes(bottom, far, left), intersect_three_planes(bottom, far, right),
    };
    curtain_points c;
    for (int k = 0; k < 6; k++) {
        if (!found[k]) return std::nullopt;
        c.p[k] = *found[k];
    }
    return c;
}

bool curtain_is_opaque() { return is_fog_on() && get_fog_colour()[3] >= 1.0f; }

// The opaque curtain seen against the sky is a gradient along four lines
// across the far plane: opaque fog at the base line (P1 P2), alpha 0.9 at
// the top line (P3 P4), 0.3 and 0 above. Each line and the eye make a
// plane; its unit normal (relative to the eye) points up the curtain.
constexpr int curtain_lines = 4;
constexpr std::array<float, curtain_lines> curtain_alpha = {1.0f, 0.9f, 0.3f, 0.0f};
using curtain_planes = std::array<vector3, curtain_lines>;

std::optional<curtain_planes> curtain_planes_for(const point3& eye, const view_frustum& frustum)
{
    const std::optional<curtain_points> c = curtain_for(frustum);
    if (!c) return std::nullopt;
    const point3* p = c->p;
    const vector3 dl = point_difference(p[2], p[0]), dr = point_difference(p[3], p[1]);
    const std::array<std::pair<point3, point3>, curtain_lines> lines = {{
        {p[0], p[1]},
        {p[2], p[3]},
        {move_point(p[2], dl), move_point(p[3], dr)},
        {move_point(p[2], scale_vector(3, dl)), move_point(p[3], scale_vector(3, dr))},
    }};
    const vector3 above = point_difference(move_point(p[2], scale_vector(4, dl)), eye);
    curtain_planes planes;
    for (int k = 0; k < curtain_lines; k++) {
        vector3 n = cross_product(point_difference(lines[k].first, eye), point_difference(lines[k].second, eye));
        if (normalise(n) <= 0) return std::nullopt;
        if (dot_product(n, above) < 0) n = scale_vector(-1, n);
        planes[k] = n;
    }
    return planes;
}

// A convex polygon on a sky face, in coordinates relative to the eye.
struct sky_polygon {
    static constexpr int capacity = 4 + 2 * curtain_lines;
    std::array<vector3, capacity> v;
    int count = 0;
};

// The part of `in` on the side of the plane through the eye where n.v >= 0.
sky_polygon clip_polygon(const sky_polygon& in, const vector3& n)
{
    sky_polygon out;
    for (int k = 0; k < in.count; k++) {
        const vector3& a = in.v[k];
        const vector3& b = in.v[(k + 1) % in.count];
        const double da = dot_product(n, a), db = dot_product(n, b);
        if (da >= 0 && out.count < sky_polygon::capacity) out.v[out.count++] = a;
        if ((da < 0) != (db < 0) && out.count < sky_polygon::capacity) {
            const double f = da / (da - db);
            out.v[out.count++] = add_vectors(a, scale_vector(f, point_difference(b, a)));
        }
    }
    return out;
}

// The curtain's alpha in the direction v, between line k and line k + 1.
float band_alpha(const curtain_planes& planes, int k, const vector3& v)
{
    if (k + 1 >= curtain_lines) return curtain_alpha[k];
    const double above = std::max(0.0, dot_product(planes[k], v));
    const double below = std::max(0.0, -dot_product(planes[k + 1], v));
    const double f = above + below > 0 ? above / (above + below) : 0;
    return static_cast<float>(curtain_alpha[k] + f * (curtain_alpha[k + 1] - curtain_alpha[k]));
}

// How a sky face is shaded: the curtain's lines when it shows through the
// sky, and the eye's forward direction for the fog's depth.
struct sky_shading {
    const curtain_planes* planes;
    vector3 forward;
};

// One face, or the part of it between two curtain lines. The fog colour is
// mixed in by the primary colour's alpha: the curtain's share, and the
// share GL fog would give a point of the cube at its depth, which is
// cheaper per vertex than per pixel.
void draw_sky_polygon(const sky_face& face, const sky_polygon& poly, const sky_shading& shading, int band)
{
    if (poly.count < 3) return;
    const auto corner = [&](int c) { return vector3{face.corners[c][0], face.corners[c][1], face.corners[c][2]}; };
    const vector3 origin = corner(0);
    const vector3 across = point_difference(corner(1), origin), up = point_difference(corner(3), origin);
    glBegin(GL_POLYGON);
    for (int k = 0; k < poly.count; k++) {
        const vector3& v = poly.v[k];
        const vector3 d = point_difference(v, origin);
        const float curtain = shading.planes != nullptr ? band_alpha(*shading.planes, band, v) : 0.0f;
        const float kept = fog_visibility(dot_product(v, shading.forward));
        glColor4f(1, 1, 1, 1 - kept * (1 - curtain));
        glTexCoord2d(dot_product(d, across) / 4, dot_product(d, up) / 4);
        glVertex3d(v.x, v.y, v.z);
    }
    glEnd();
}

// A face cut into the bands of the curtain it shows through: nothing below
// the opaque line, a gradient to the fog colour up to the last line, the
// plain sky above it.
void draw_sky_face(const sky_face& face, const sky_shading& shading)
{
    sky_polygon poly;
    for (const auto& c : face.corners) poly.v[poly.count++] = {c[0], c[1], c[2]};
    if (shading.planes == nullptr) {
        draw_sky_polygon(face, poly, shading, 0);
        return;
    }
    const curtain_planes& planes = *shading.planes;
    poly = clip_polygon(poly, planes[0]);
    for (int k = 0; k < curtain_lines && poly.count >= 3; k++) {
        if (k + 1 < curtain_lines) {
            draw_sky_polygon(face, clip_polygon(poly, scale_vector(-1, planes[k + 1])), shading, k);
            poly = clip_polygon(poly, planes[k + 1]);
        } else {
            draw_sky_polygon(face, poly, shading, k);
        }
    }
}

// Whether the bound texture has an alpha channel to blend with.
bool bound_texture_has_alpha()
{
    GLint alpha_bits = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha_bits);
    return alpha_bits > 0;
}

}  // namespace

void clear_course_frame()
{
    state.cleared_with_fog = curtain_is_opaque();
    if (!state.cleared_with_fog) {
        clear_rendering_context();
        return;
    }
    const std::array<float, 4>& c = get_fog_colour();
    glDepthMask(GL_TRUE);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void set_course_clipping(bool on) { state.clipping = on; }
void set_course_eye_point(const point3& eye) { state.eye = eye; }
void set_track_mark_drawer(course_overlay draw) { state.track_marks = draw; }
int get_last_tree_quad_count() { return state.tree_quads; }

void draw_sky(const point3& eye, const view_frustum& frustum)
{
    set_render_mode(sky_mode);
    std::array<GLuint, 6> ids{};
    for (std::size_t k = 0; k < sky_faces.size(); k++) {
        if (!get_texture_binding(sky_faces[k].binding, &ids[k])) {
            if (state.warned_sky_generation != get_course_generation()) {
                state.warned_sky_generation = get_course_generation();
                print_warning(10, "no sky: texture binding %s is missing", sky_faces[k].binding);
            }
            return;
        }
    }

    // The sky lies behind everything: drawn at the far end of the depth
    // range after the terrain, it costs only the pixels the terrain leaves
    // uncovered (the depth test rejects the rest before texturing). With
    // an opaque curtain the sky also carries the curtain's gradient, so
    // those pixels are painted once rather than twice.
    const std::optional<curtain_planes> planes =
        curtain_is_opaque() ? curtain_planes_for(eye, frustum) : std::nullopt;
    state.curtain_in_sky = planes.has_value();
    const plane& near = frustum.planes[near_plane];
    const sky_shading shading = {planes ? &*planes : nullptr, {-near.nx, -near.ny, -near.nz}};
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthRange(1, 1);
    // The fog is in the vertex colours; an opaque face has nothing to
    // blend. Both would otherwise cost every pixel of the sky.
    glDisable(GL_FOG);
    glPushMatrix();
    glTranslated(eye.x, eye.y, eye.z);
    const std::array<float, 4>& fog = get_fog_colour();
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, fog.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    for (std::size_t k = 0; k < sky_faces.size(); k++) {
        glBindTexture(GL_TEXTURE_2D, ids[k]);
        // Each face spans about a window's width, so its texels are only
        // ever magnified: the mipmaps would cost per pixel and add nothing.
        // Its edges meet the next face's, not its own opposite edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (bound_texture_has_alpha()) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        draw_sky_face(sky_faces[k], shading);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glPopMatrix();
    glDepthRange(0, 1);
    glEnable(GL_BLEND);
    if (is_fog_on()) glEnable(GL_FOG);
}

void draw_fog_plane(const view_frustum& frustum)
{
    const bool background_is_fog = state.cleared_with_fog;
    const bool drawn_with_sky = state.curtain_in_sky;
    state.cleared_with_fog = state.curtain_in_sky = false;
    if (!is_fog_on() || drawn_with_sky) return;
    set_render_mode(fog_plane_mode);
    const std::optional<curtain_points> curtain = curtain_for(frustum);
    if (!curtain) return;

    const point3* p = curtain->p;
    const vector3 dl = point_difference(p[2], p[0]), dr = point_difference(p[3], p[1]);
    const std::array<float, 4>& c = get_fog_colour();
    const auto vertex = [](const point3& v) { glVertex3d(v.x, v.y, v.z); };

    glBegin(GL_QUAD_STRIP);
    glColor4f(c[0], c[1], c[2], c[3]);
    // Below the terrain the curtain is the fog colour itself; when the frame
    // was cleared with that colour it is there already.
    if (!background_is_fog) {
        vertex(p[4]);
        vertex(p[5]);
    }
    vertex(p[0]);
    vertex(p[1]);
    glColor4f(c[0], c[1], c[2], 0.9f);
    vertex(p[2]);
    vertex(p[3]);
    glColor4f(c[0], c[1], c[2], 0.3f);
    vertex(move_point(p[2], dl));
    vertex(move_point(p[3], dr));
    glColor4f(c[0], c[1], c[2], 0.0f);
    vertex(move_point(p[2], scale_vector(3, dl)));
    vertex(move_point(p[3], scale_vector(3, dr)));
    glEnd();
}

void render_course(const view_frustum& frustum)
{
    // The terrain selects its own render state (texture coordinates every
    // 6 m, white material) and refines the quadtree for the eye.
    draw_course_terrain(state.eye, frustum);
    if (state.track_marks != nullptr) state.track_marks(&frustum);
}

void draw_trees(const view_frustum* frustum)
{
    const clip_range range = current_range(frustum);
    set_render_mode(trees_mode);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    set_material(white, black, 1);
    state.tree_quads = 0;
    // Each tree or item is given one normal for all its corners. Under
    // lights that are all directional every corner then gets the same lit
    // colour, and flat shading paints the same picture while sparing a
    // software renderer the colour's interpolation at every pixel (A/B:
    // -0.09 ms a frame on spruce_slalom and moonlight_descent at 1280x720).
    const bool flat = course_lights_are_directional();
    if (flat) glShadeModel(GL_FLAT);
    fog_switch fog;
    draw_tree_instances(range, fog);
    draw_item_instances(range, fog);
    if (flat) glShadeModel(GL_SMOOTH);
}
