/*
 * Draws the shadow by drawing the model's spheres a second time, flattened onto the course. The
 * scene graph walk hands each node to a callback, which lowers the vertices of one shared unit
 * sphere to just above the ground and gives them the ground's normal.
 */
#include "model/shadow.h"

#include <algorithm>
#include <array>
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

struct shadow_module {
    // Unit-sphere tessellations by division count, made on first use.
    std::array<std::vector<sphere_band>, max_divisions - min_divisions + 1> spheres;
};

shadow_module shadow;

// `divisions` must lie in 3..16, which map to slots 0..13; draw_player_shadow clamps it
// beforehand.
std::vector<sphere_band>& unit_sphere(int divisions)
{
    std::vector<sphere_band>& bands = shadow.spheres[static_cast<std::size_t>(divisions - min_divisions)];
    if (bands.empty()) bands = unit_sphere_bands(divisions);
    return bands;
}

void draw_shadow_sphere(const visited_scene_node& node, void* context)
{
    // Skipping a node here does not skip its children, which the walk still visits.
    if (!node.is_sphere || !node.casts_shadow) return;
    const auto& bands = *static_cast<const std::vector<sphere_band>*>(context);
    for (const sphere_band& band : bands) {
        glBegin(band.primitive);
        for (const point3& p : band.vertices) {
            const point3 q = shadow_vertex(node.to_world, p);
            const vector3 n = surface_normal_at(q.x, q.z);
            glNormal3f(static_cast<GLfloat>(n.x), static_cast<GLfloat>(n.y), static_cast<GLfloat>(n.z));
            glVertex3f(static_cast<GLfloat>(q.x), static_cast<GLfloat>(q.y), static_cast<GLfloat>(q.z));
        }
        glEnd();
    }
}

}  // namespace

// Moves a point straight down, never up. Over ground at height 2, a point at 3.5 drops to 2.1,
// while one at 1.9 stays there.
point3 shadow_vertex(const matrix4& to_world, const point3& p)
{
    const point3 q = transform_point(to_world, p);
    return {q.x, std::min(q.y, surface_height_at(q.x, q.z) + shadow_lift), q.z};
}

void draw_player_shadow()
{
    if (!config_get_draw_kiv_shadow()) return;
    // A model without a root is not drawn, so it casts no shadow either.
    if (!player_model_ready()) return;
    set_render_mode(kiv_shadow_mode);
    glColor4f(0, 0, 0, 0.1f);
    const int divisions = std::clamp(config_get_kiv_shadow_sphere_divisions(), min_divisions, max_divisions);
    // One tessellation serves the whole figure, whatever division counts its nodes have for
    // drawing.
    walk_scene_graph(get_root_node_name(), draw_shadow_sphere, &unit_sphere(divisions));
}
