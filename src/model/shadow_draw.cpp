#include "model/shadow.h"

#include <algorithm>
#include <array>
#include <ranges>
#include <vector>

#include <GL/gl.h>

#include "config/config.h"
#include "course/surface.h"
#include "model/player_model.h"
#include "model/scene_graph.h"
#include "render/gl_util.h"

namespace {

constexpr double shadow_lift = 0.1;   // above the ground
constexpr int min_divisions = 3;
constexpr int max_divisions = 16;

// A unit sphere's bands as shared vertices and a list of triangles, wound
// and ordered as the fans and strips give them: the same triangles reach
// the screen, but the whole shadow goes to GL in one draw, and each vertex
// is pushed down onto the ground once rather than once per band it is in.
struct indexed_sphere {
    std::vector<point3> vertices;
    std::vector<GLuint> triangles;   // three indices each
};

indexed_sphere index_sphere(const std::vector<sphere_band>& bands)
{
    indexed_sphere sphere;
    const auto index_of = [&](const point3& p) {
        const auto same = [&](const point3& v) { return v.x == p.x && v.y == p.y && v.z == p.z; };
        const auto found = std::ranges::find_if(sphere.vertices, same);
        if (found != sphere.vertices.end()) return static_cast<GLuint>(found - sphere.vertices.begin());
        sphere.vertices.push_back(p);
        return static_cast<GLuint>(sphere.vertices.size() - 1);
    };
    for (const sphere_band& band : bands) {
        std::vector<GLuint> v;
        for (const point3& p : band.vertices) v.push_back(index_of(p));
        for (std::size_t k = 0; k + 2 < v.size(); k++) {
            // GL's own rules: a fan turns about its first vertex; a strip
            // swaps the first two of every other triangle to keep its winding.
            const std::array<GLuint, 3> t = band.kind == sphere_fan ? std::array{v[0], v[k + 1], v[k + 2]}
                                            : k % 2 == 0                       ? std::array{v[k], v[k + 1], v[k + 2]}
                                                                               : std::array{v[k + 1], v[k], v[k + 2]};
            sphere.triangles.insert(sphere.triangles.end(), t.begin(), t.end());
        }
    }
    return sphere;
}

struct shadow_module {
    // Unit spheres by division count, made on first use.
    std::array<indexed_sphere, max_divisions - min_divisions + 1> spheres;
    // The frame's shadow, kept between frames so that drawing allocates
    // nothing once the model has been drawn.
    std::vector<GLfloat> points, normals;
    std::vector<GLuint> indices;
};

shadow_module shadow;

indexed_sphere& unit_sphere(int divisions)
{
    indexed_sphere& sphere = shadow.spheres[static_cast<std::size_t>(divisions - min_divisions)];
    if (sphere.vertices.empty()) sphere = index_sphere(unit_sphere_bands(divisions));
    return sphere;
}

point3 flattened(const point3& q, double ground) { return {q.x, std::min(q.y, ground + shadow_lift), q.z}; }

void add_shadow_sphere(const visited_scene_node& node, void* context)
{
    if (!node.is_sphere || !node.casts_shadow) return;
    const indexed_sphere& sphere = *static_cast<const indexed_sphere*>(context);
    const auto base = static_cast<GLuint>(shadow.points.size() / 3);
    for (const point3& p : sphere.vertices) {
        const point3 world = transform_point(node.to_world, p);
        const surface_sample ground = surface_sample_at(world.x, world.z);
        const point3 q = flattened(world, ground.height);
        for (const double c : {q.x, q.y, q.z}) shadow.points.push_back(static_cast<GLfloat>(c));
        for (const double c : {ground.normal.x, ground.normal.y, ground.normal.z}) {
            shadow.normals.push_back(static_cast<GLfloat>(c));
        }
    }
    for (const GLuint i : sphere.triangles) shadow.indices.push_back(base + i);
}

}  // namespace

point3 shadow_vertex(const matrix4& to_world, const point3& p)
{
    const point3 q = transform_point(to_world, p);
    return flattened(q, surface_height_at(q.x, q.z));
}

void draw_player_shadow()
{
    if (!config_get_draw_kiv_shadow()) return;
    // A model without a root is not drawn, so it casts no shadow either.
    if (!player_model_ready()) return;
    set_render_mode(kiv_shadow_mode);
    glColor4f(0, 0, 0, 0.1f);
    const int divisions = std::clamp(config_get_kiv_shadow_sphere_divisions(), min_divisions, max_divisions);
    shadow.points.clear();
    shadow.normals.clear();
    shadow.indices.clear();
    walk_scene_graph(get_root_node_name(), add_shadow_sphere, &unit_sphere(divisions));
    if (shadow.indices.empty()) return;

    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, shadow.points.data());
    glNormalPointer(GL_FLOAT, 0, shadow.normals.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(shadow.indices.size()), GL_UNSIGNED_INT, shadow.indices.data());
    glPopClientAttrib();
}
