// Kiv drawn: his scene graph lit by the course's lights, solid or see-through.
#include "model/player_model.h"

#include <GL/gl.h>

#include "course/course_light.h"
#include "model/scene_graph.h"
#include "render/gl_util.h"

void draw_player_model()
{
    if (!player_model_ready()) return;
    const GLfloat black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, black);
    set_render_mode(kiv_mode);
    setup_course_lighting();
    draw_scene_graph(get_root_node_name());
}

void draw_player_model_tinted(const colour4& tint)
{
    if (!player_model_ready()) return;
    set_render_mode(kiv_mode);
    setup_course_lighting();
    // Depth is tested against the scene but not written: the far side of
    // the body shows through, and nothing drawn later is hidden by a ghost.
    glDepthMask(GL_FALSE);
    draw_scene_graph_tinted(get_root_node_name(), tint);
    glDepthMask(GL_TRUE);
}
