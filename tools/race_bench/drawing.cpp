/*
 * Times one window-filling textured quad from before its state setup until GL has finished it,
 * giving the bench a per-machine floor for frame cost.
 */
#include "drawing.h"

#include <chrono>

#include <GL/gl.h>

#include "render/gl_util.h"
#include "render/textures.h"

double measure_floor_pass(int width, int height)
{
    // The racing loop calls glFinish before coming here, so no earlier drawing is counted.
    const auto start = std::chrono::steady_clock::now();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    set_render_mode(gui_mode);
    GLuint texture = 0;
    get_texture_binding("snow", &texture);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    // The quad lies at eye distance 0, so linear fog keeps (2 - 0) / (2 - -1) = 2/3 of its colour.
    glFogf(GL_FOG_START, -1);
    glFogf(GL_FOG_END, 2);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 0.5f);
    // Texture repeats about every 100 pixels, so the smaller mipmap levels
    // are the ones read, as on distant terrain.
    const float s = width / 100.0f, t = height / 100.0f;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(0, 0, 0);
    glTexCoord2f(s, 0);
    glVertex3f(static_cast<float>(width), 0, 0);
    glTexCoord2f(s, t);
    glVertex3f(static_cast<float>(width), static_cast<float>(height), 0);
    glTexCoord2f(0, t);
    glVertex3f(0, static_cast<float>(height), 0);
    glEnd();
    // Without this wait the clock could stop while the quad is still being drawn.
    glFinish();

    glDisable(GL_FOG);
    // Modelview is still the current matrix mode, so its stack is popped first.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
