#include "course/terrain_draw.h"

#include <algorithm>
#include <vector>

#include <GL/gl.h>

#include "config/config.h"
#include "course/course_load.h"
#include "course/fog.h"
#include "course/quadtree.h"
#include "render/gl_util.h"
#include "render/textures.h"

namespace {

// Triangles are sorted into seven classes by the set of types at their
// corners, in an order that makes every batch one run of classes:
//   0 ice | 1 ice+rock | 2 ice+rock+snow | 3 ice+snow | 4 rock+snow | 5 rock | 6 snow
// base ice 0-3, base rock 4-5, base snow 6; rock overlay 1-2; snow overlay
// 2-4; three types 2.
constexpr int num_classes = 7;
constexpr int class_of_types[8] = {-1, 0, 5, 1, 6, 3, 4, 2};   // by bits ice 1, rock 2, snow 4

constexpr float texture_repeat = 1.0f / 6;   // the terrain textures repeat every 6 m
constexpr GLubyte envmap_alpha = 50;
constexpr GLfloat s_plane[4] = {texture_repeat, 0, 0, 0};
constexpr GLfloat t_plane[4] = {0, 0, texture_repeat, 0};

struct terrain_draw_module {
    std::vector<std::uint32_t> sorted;
    std::vector<std::uint32_t> split;   // the frame's triangles, those clear of the fog first
    terrain_draw_stats stats;
};

terrain_draw_module terrain;

int class_of(const std::uint32_t* tri, std::span<const int> terrains)
{
    const unsigned bits = (1u << terrains[tri[0]]) | (1u << terrains[tri[1]]) | (1u << terrains[tri[2]]);
    return class_of_types[bits & 7];
}

index_span classes(const std::array<std::uint32_t, num_classes + 1>& start, int first, int last)
{
    return {start[first], start[last + 1]};
}

GLuint texture_id(const char* binding)
{
    GLuint id = 0;
    return get_texture_binding(binding, &id) ? id : 0;
}

void draw_indices(std::span<const std::uint32_t> indices)
{
    if (indices.empty()) return;
    const gl_lock_arrays_func lock = gl_lock_arrays();
    const gl_unlock_arrays_func unlock = gl_unlock_arrays();
    const bool use_cva = lock != nullptr && config_get_use_cva();
    if (use_cva) {
        const auto [lo, hi] = std::minmax_element(indices.begin(), indices.end());
        GLint first = static_cast<GLint>(*lo);
        if (config_get_cva_hack() && first == 0) first = 1;
        lock(first, static_cast<GLsizei>(static_cast<GLint>(*hi) - first + 1));
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
    if (use_cva && unlock != nullptr) unlock();
    terrain.stats.drawn_triangles += static_cast<int>(indices.size() / 3);
    terrain.stats.draw_calls++;
}

std::span<const std::uint32_t> batch(index_span s) { return {terrain.sorted.data() + s.begin, s.size()}; }

// Vertex alpha 255 where the terrain is at least `type`, 0 below: the
// higher type fades out towards the lower corners.
void set_fade_alpha(std::span<const std::uint32_t> indices, int type, std::span<terrain_vertex> vertices,
                    std::span<const int> terrains)
{
    for (std::uint32_t v : indices) vertices[v].a = terrains[v] >= type ? 255 : 0;
}

void draw_envmap(std::span<const std::uint32_t> indices, GLuint envmap)
{
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glBindTexture(GL_TEXTURE_2D, envmap);
    draw_indices(indices);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
}

// Triangles with three different corners: an opaque black base, then each
// texture added with weight 1 at its own corners and 0 at the others, so
// the weights sum to one everywhere.
void draw_exact_blend(std::span<const std::uint32_t> indices, const GLuint (&textures)[3], GLuint envmap,
                      std::span<terrain_vertex> vertices, std::span<const int> terrains)
{
    const bool fog = glIsEnabled(GL_FOG) == GL_TRUE;
    glDisable(GL_FOG);
    for (std::uint32_t v : indices) vertices[v].r = vertices[v].g = vertices[v].b = 0, vertices[v].a = 255;
    glBindTexture(GL_TEXTURE_2D, textures[ice]);
    draw_indices(indices);
    if (fog) glEnable(GL_FOG);

    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (std::uint32_t v : indices) vertices[v].r = vertices[v].g = vertices[v].b = 255;
    for (int t = 0; t < num_terrain_types; t++) {
        for (std::uint32_t v : indices) vertices[v].a = terrains[v] == t ? 255 : 0;
        glBindTexture(GL_TEXTURE_2D, textures[t]);
        draw_indices(indices);
    }
    if (config_get_terrain_envmap() && envmap != 0) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (std::uint32_t v : indices) vertices[v].a = terrains[v] == ice ? envmap_alpha : 0;
        draw_envmap(indices, envmap);
    }
}

// Binds a texture to a further unit, its coordinates generated.
void bind_generated(GLenum unit, GLuint texture, GLint generation)
{
    glActiveTexture(unit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, generation);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, generation);
    if (generation == GL_OBJECT_LINEAR) {
        glTexGenfv(GL_S, GL_OBJECT_PLANE, s_plane);
        glTexGenfv(GL_T, GL_OBJECT_PLANE, t_plane);
    }
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

void release_unit(GLenum unit)
{
    glActiveTexture(unit);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
}

// The active unit's colour: `mode` of the colours of `a` and `b` (and
// `weight`'s alpha, for GL_INTERPOLATE); its alpha is `alpha_from`'s.
void combine(GLenum mode, GLint a, GLint b, GLint weight, GLint alpha_from)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, mode);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, a);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, b);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, weight);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, alpha_from);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
}

void set_constant_weight(GLfloat weight)
{
    const GLfloat colour[4] = {0, 0, 0, weight};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
}

// Two textures in one pass. Unit 0 mixes unit 1's texture into its own by
// a weight, the vertex alpha or a constant; unit 1 lights the mix with the
// vertex colour. Fog and the depth test then apply once.
class two_texture_pass {
public:
    two_texture_pass(GLuint high, GLint generation, const GLfloat* constant_weight)
    {
        bind_generated(GL_TEXTURE1, high, generation);
        combine(GL_MODULATE, GL_PREVIOUS, GL_PRIMARY_COLOR, GL_PRIMARY_COLOR, GL_PREVIOUS);
        glActiveTexture(GL_TEXTURE0);
        combine(GL_INTERPOLATE, GL_TEXTURE1, GL_TEXTURE,
                constant_weight != nullptr ? GL_CONSTANT : GL_PRIMARY_COLOR, GL_TEXTURE);
        if (constant_weight != nullptr) set_constant_weight(*constant_weight);
    }
    ~two_texture_pass()
    {
        release_unit(GL_TEXTURE1);
        glActiveTexture(GL_TEXTURE0);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    two_texture_pass(const two_texture_pass&) = delete;
    two_texture_pass& operator=(const two_texture_pass&) = delete;
};

// Ice and a higher type with the ice's reflection, in one pass of three
// units: unit 0 mixes the reflection (unit 1's) into the ice by a constant
// weight, as on pure ice; unit 1 fades the higher type (unit 2's) in over
// that by the vertex alpha; unit 2 lights the result. The reflection then
// fades out towards the higher corners with the ice it lies on, and needs
// no blended pass of its own.
class reflecting_pair_pass {
public:
    reflecting_pair_pass(GLuint envmap, GLuint high, GLfloat weight)
    {
        bind_generated(GL_TEXTURE2, high, GL_OBJECT_LINEAR);
        combine(GL_MODULATE, GL_PREVIOUS, GL_PRIMARY_COLOR, GL_PRIMARY_COLOR, GL_PREVIOUS);
        bind_generated(GL_TEXTURE1, envmap, GL_SPHERE_MAP);
        combine(GL_INTERPOLATE, GL_TEXTURE2, GL_PREVIOUS, GL_PRIMARY_COLOR, GL_PREVIOUS);
        glActiveTexture(GL_TEXTURE0);
        combine(GL_INTERPOLATE, GL_TEXTURE1, GL_TEXTURE, GL_CONSTANT, GL_TEXTURE);
        set_constant_weight(weight);
    }
    ~reflecting_pair_pass()
    {
        release_unit(GL_TEXTURE2);
        release_unit(GL_TEXTURE1);
        glActiveTexture(GL_TEXTURE0);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    reflecting_pair_pass(const reflecting_pair_pass&) = delete;
    reflecting_pair_pass& operator=(const reflecting_pair_pass&) = delete;
};

// The mesh with two texture units: pure ice once with its reflection
// mixed in, the other pure types once, each pair of types once with the
// higher faded in by vertex alpha (with a third unit, the pairs with ice
// with their reflection too). What stays blended is the reflection on the
// three-type triangles (and without a third unit, on the pairs with ice,
// at their ice corners) and the three-type triangles themselves, drawn as
// the passes of the single-unit path.
void draw_combined(const terrain_batches& b, const GLuint (&textures)[3], GLuint envmap,
                   std::span<terrain_vertex> vertices, std::span<const int> terrains)
{
    const bool reflect = config_get_terrain_envmap() && envmap != 0;
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    if (b.pure[ice].size() != 0) {
        glBindTexture(GL_TEXTURE_2D, textures[ice]);
        if (reflect) {
            const GLfloat weight = envmap_alpha / 255.0f;
            const two_texture_pass pass(envmap, GL_SPHERE_MAP, &weight);
            draw_indices(batch(b.pure[ice]));
        } else {
            draw_indices(batch(b.pure[ice]));
        }
    }
    for (int t : {rock, snow}) {
        if (b.pure[t].size() == 0) continue;
        glBindTexture(GL_TEXTURE_2D, textures[t]);
        draw_indices(batch(b.pure[t]));
    }
    if (b.triple.size() != 0) {
        glBindTexture(GL_TEXTURE_2D, textures[ice]);
        draw_indices(batch(b.triple));
    }

    glEnableClientState(GL_COLOR_ARRAY);
    constexpr std::array<std::pair<int, int>, 3> pair_types = {{{ice, rock}, {ice, snow}, {rock, snow}}};
    const bool reflect_in_pairs = reflect && gl_combined_units() >= 3;
    for (std::size_t k = 0; k < pair_types.size(); k++) {
        const auto [low, high] = pair_types[k];
        if (b.pair[k].size() == 0) continue;
        set_fade_alpha(batch(b.pair[k]), high, vertices, terrains);
        glBindTexture(GL_TEXTURE_2D, textures[low]);
        if (low == ice && reflect_in_pairs) {
            const reflecting_pair_pass pass(envmap, textures[high], envmap_alpha / 255.0f);
            draw_indices(batch(b.pair[k]));
        } else {
            const two_texture_pass pass(textures[high], GL_OBJECT_LINEAR, nullptr);
            draw_indices(batch(b.pair[k]));
        }
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Ice+rock, the three types and ice+snow lie together in the sorted
    // buffer (pair[0] .. pair[1]).
    const index_span touching_ice =
        reflect_in_pairs ? b.triple : index_span{b.pair[0].begin, b.pair[1].end};
    if (reflect && touching_ice.size() != 0) {
        for (std::uint32_t v : batch(touching_ice)) vertices[v].a = terrains[v] == ice ? envmap_alpha : 0;
        draw_envmap(batch(touching_ice), envmap);
    }
    for (int t : {rock, snow}) {
        if (b.triple.size() == 0) break;
        set_fade_alpha(batch(b.triple), t, vertices, terrains);
        glBindTexture(GL_TEXTURE_2D, textures[t]);
        draw_indices(batch(b.triple));
    }
    if (config_get_perfect_terrain_blending() && b.triple.size() != 0) {
        draw_exact_blend(batch(b.triple), textures, envmap, vertices, terrains);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
}

}  // namespace

terrain_batches batch_terrain_triangles(std::span<const std::uint32_t> indices, std::span<const int> terrains,
                                        std::span<std::uint32_t> sorted)
{
    std::array<std::uint32_t, num_classes + 1> start{};
    const std::size_t count = indices.size() - indices.size() % 3;
    for (std::size_t k = 0; k < count; k += 3) start[class_of(&indices[k], terrains) + 1] += 3;
    for (int c = 0; c < num_classes; c++) start[c + 1] += start[c];

    std::array<std::uint32_t, num_classes> next;
    std::copy_n(start.begin(), num_classes, next.begin());
    for (std::size_t k = 0; k < count; k += 3) {
        std::uint32_t& at = next[class_of(&indices[k], terrains)];
        std::copy_n(&indices[k], 3, &sorted[at]);
        at += 3;
    }

    terrain_batches b;
    b.base = {classes(start, 0, 3), classes(start, 4, 5), classes(start, 6, 6)};
    b.overlay = {index_span{}, classes(start, 1, 2), classes(start, 2, 4)};
    b.triple = classes(start, 2, 2);
    b.pure = {classes(start, 0, 0), classes(start, 5, 5), classes(start, 6, 6)};
    b.pair = {classes(start, 1, 1), classes(start, 3, 3), classes(start, 4, 4)};
    return b;
}

namespace {

// Moves the triangles wholly nearer than the fog's start to the front of
// `out`, each part in its own order, judging each triangle once (the far
// ones wait in `scratch`); returns how many indices the near ones take.
std::size_t split_fog_free(std::span<const std::uint32_t> indices, std::span<const terrain_vertex> vertices,
                           const fog_free_test& clear, std::span<std::uint32_t> out,
                           std::span<std::uint32_t> scratch)
{
    const std::size_t count = indices.size() - indices.size() % 3;
    std::size_t near = 0, far = 0;
    for (std::size_t k = 0; k < count; k += 3) {
        const bool is_clear = clear.point(&vertices[indices[k]].x) && clear.point(&vertices[indices[k + 1]].x) &&
                              clear.point(&vertices[indices[k + 2]].x);
        std::size_t& at = is_clear ? near : far;
        std::copy_n(&indices[k], 3, is_clear ? &out[at] : &scratch[at]);
        at += 3;
    }
    std::copy_n(scratch.begin(), far, out.begin() + static_cast<std::ptrdiff_t>(near));
    return near;
}

void shift(terrain_batches& b, std::uint32_t by)
{
    const auto move = [by](index_span& s) { s = {s.begin + by, s.end + by}; };
    for (index_span& s : b.base) move(s);
    for (index_span& s : b.overlay) move(s);
    move(b.triple);
    for (index_span& s : b.pure) move(s);
    for (index_span& s : b.pair) move(s);
}

void draw_batches(const terrain_batches& b, const GLuint (&textures)[3], GLuint envmap,
                  std::span<terrain_vertex> vertices, std::span<const int> terrains)
{
    if (gl_texture_combine() && config_get_terrain_blending()) {
        draw_combined(b, textures, envmap, vertices, terrains);
        return;
    }

    // Every triangle once, opaque, in the texture of its lowest type.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    for (int t = 0; t < num_terrain_types; t++) {
        if (b.base[t].size() == 0) continue;
        glBindTexture(GL_TEXTURE_2D, textures[t]);
        draw_indices(batch(b.base[t]));
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // A faint reflection on everything that touches ice.
    if (config_get_terrain_envmap() && envmap != 0 && b.base[ice].size() != 0) {
        glColor4f(1, 1, 1, envmap_alpha / 255.0f);
        draw_envmap(batch(b.base[ice]), envmap);
    }

    // The higher types over the triangles they share with lower ones.
    glEnableClientState(GL_COLOR_ARRAY);
    if (config_get_terrain_blending()) {
        for (int t : {rock, snow}) {
            if (b.overlay[t].size() == 0) continue;
            set_fade_alpha(batch(b.overlay[t]), t, vertices, terrains);
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            draw_indices(batch(b.overlay[t]));
        }
        if (config_get_perfect_terrain_blending() && b.triple.size() != 0) {
            draw_exact_blend(batch(b.triple), textures, envmap, vertices, terrains);
        }
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
}

}  // namespace

void render_course_quadtree(const view_frustum& frustum)
{
    terrain.stats = {};
    const std::span<const std::uint32_t> indices = collect_course_triangles(&frustum);
    terrain.stats.triangles = static_cast<int>(indices.size() / 3);
    const std::span<terrain_vertex> vertices = get_course_vertex_array();
    const std::span<const int> terrains = get_course_terrains();
    if (indices.empty() || vertices.empty()) return;

    if (terrain.sorted.size() < indices.size()) {
        terrain.sorted.resize(indices.size());
        terrain.split.resize(indices.size());
    }
    // The terrain nearer than the fog's start is drawn with GL fog off: the
    // picture is the same and a software renderer saves the fog's cost on
    // what is usually the larger part of the window.
    fog_switch fog;
    const fog_free_test& clear = fog.test();
    std::span<const std::uint32_t> near, far = indices;
    if (clear.active()) {
        // The sorted buffer is free until the batches are made.
        const std::size_t split = split_fog_free(indices, vertices, clear, terrain.split, terrain.sorted);
        near = {terrain.split.data(), split};
        far = {terrain.split.data() + split, indices.size() - indices.size() % 3 - split};
    }
    const std::span<std::uint32_t> sorted = terrain.sorted;
    const terrain_batches near_batches = batch_terrain_triangles(near, terrains, sorted);
    terrain_batches far_batches = batch_terrain_triangles(far, terrains, sorted.subspan(near.size()));
    shift(far_batches, static_cast<std::uint32_t>(near.size()));

    const GLuint textures[3] = {texture_id("ice"), texture_id("rock"), texture_id("snow")};
    const GLuint envmap = texture_id("terrain_envmap");
    if (envmap != 0) {
        // The reflection's few hundred texels cover a whole hemisphere, so
        // across the ice they are magnified: without mipmaps a software
        // renderer need not work out a level for every pixel.
        glBindTexture(GL_TEXTURE_2D, envmap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }

    const terrain_vertex* base = vertices.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(terrain_vertex), &base->x);
    glNormalPointer(GL_FLOAT, sizeof(terrain_vertex), &base->nx);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(terrain_vertex), &base->r);

    if (!near.empty()) {
        fog.clear(true);
        draw_batches(near_batches, textures, envmap, vertices, terrains);
    }
    fog.clear(false);
    if (!far.empty()) draw_batches(far_batches, textures, envmap, vertices, terrains);
}

void draw_course_terrain(const point3& eye, const view_frustum& frustum)
{
    set_render_mode(course_mode);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s_plane);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t_plane);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    set_material({1, 1, 1, 1}, {0, 0, 0, 1}, 1);

    update_course_quadtree(eye, config_get_course_detail_level(), &frustum);
    render_course_quadtree(frustum);
}

terrain_draw_stats get_terrain_draw_stats() { return terrain.stats; }
