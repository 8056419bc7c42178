// The racer's view handed to OpenGL.
#include "sim/camera.h"

#include <GL/gl.h>

void load_view_matrix(const player_state& player)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMultMatrixd(player.view.view_matrix.data());
}
