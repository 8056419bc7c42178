// The scene graph drawn with OpenGL: each node's transform multiplied onto
// the model-view matrix, each sphere from a display list per division count.
#include "model/scene_graph.h"

#include <array>
#include <memory>
#include <vector>

#include <GL/gl.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "model/scene_graph_nodes.h"
#include "render/gl_util.h"

namespace {

// One display list per division count, each compiled on first use. The
// block is made on the first draw that asks for one.
class sphere_display_lists {
public:
    sphere_display_lists() : base_(glGenLists(num_sphere_lists)) {}
    ~sphere_display_lists()
    {
        if (base_ != 0) glDeleteLists(base_, num_sphere_lists);
    }
    sphere_display_lists(const sphere_display_lists&) = delete;
    sphere_display_lists& operator=(const sphere_display_lists&) = delete;

    void call(int divisions);

private:
    GLuint base_;
    std::array<bool, num_sphere_lists> compiled_{};
};

struct sphere_drawing {
    std::unique_ptr<sphere_display_lists> display_lists;
    std::array<std::vector<sphere_band>, num_sphere_lists> tessellations;   // filled on first use
};

// Kept for the whole run: the display lists belong to the game's one GL
// context, which is gone by the time static objects are destroyed.
sphere_drawing& drawing()
{
    static sphere_drawing* state = new sphere_drawing;
    return *state;
}

void draw_unit_sphere(int divisions)
{
    std::vector<sphere_band>& bands = drawing().tessellations.at(divisions - min_sphere_divisions);
    if (bands.empty()) bands = unit_sphere_bands(divisions);
    for (const sphere_band& band : bands) {
        glBegin(band.kind == sphere_fan ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP);
        for (const point3& p : band.vertices) {
            glNormal3d(p.x, p.y, p.z);
            glVertex3d(p.x, p.y, p.z);
        }
        glEnd();
    }
}

void sphere_display_lists::call(int divisions)
{
    check_assertion(divisions >= min_sphere_divisions && divisions <= max_sphere_divisions,
                    "invalid number of sphere subdivisions");
    const int index = divisions - min_sphere_divisions;
    const GLuint list = base_ + static_cast<GLuint>(index);
    if (!compiled_[index]) {
        glNewList(list, GL_COMPILE);
        draw_unit_sphere(divisions);
        glEndList();
        compiled_[index] = true;
    }
    glCallList(list);
}

void draw_sphere(int divisions)
{
    if (!config_get_use_sphere_display_list()) {
        draw_unit_sphere(divisions);
        return;
    }
    std::unique_ptr<sphere_display_lists>& lists = drawing().display_lists;
    if (!lists) lists = std::make_unique<sphere_display_lists>();
    lists->call(divisions);
}

void set_tinted_material(const scene_material& material, const colour4* tint)
{
    if (tint == nullptr) {
        set_material(material.diffuse, material.specular, material.specular_exponent);
        return;
    }
    const colour4& d = material.diffuse;
    const colour4& s = material.specular;
    set_material({d.r * tint->r, d.g * tint->g, d.b * tint->b, tint->a},
                 {s.r * tint->a, s.g * tint->a, s.b * tint->a, tint->a}, material.specular_exponent);
}

void draw_node(const scene_node& node, const scene_material& inherited, const colour4* tint)
{
    glPushMatrix();
    glMultMatrixd(node.transform.data());
    const scene_material& material = node.material != nullptr ? *node.material : inherited;
    if (node.is_sphere) {
        set_tinted_material(material, tint);
        draw_sphere(node.sphere_divisions);
    }
    for (const scene_node* child = node.first_child; child != nullptr; child = child->next_sibling) {
        draw_node(*child, material, tint);
    }
    glPopMatrix();
}

}  // namespace

void draw_scene_graph(const std::string& name)
{
    draw_node(scene_graph_node_to_visit(name), scene_graph_default_material(), nullptr);
}

void draw_scene_graph_tinted(const std::string& name, const colour4& tint)
{
    draw_node(scene_graph_node_to_visit(name), scene_graph_default_material(), &tint);
}
