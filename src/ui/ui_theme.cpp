/*
 * Places the menu pictures as textured squares in window pixels, using OpenGL immediate mode. The
 * window size is read anew on each call, which keeps the right and top pictures against their
 * edges: in a window 640 wide, the right-hand corners start at x = 384.
 */
#include "ui/ui_theme.h"

#include <GL/gl.h>

#include "config/config.h"
#include "render/gl_util.h"
#include "render/textures.h"

namespace {

struct decoration {
    const char* binding;
    double width, height;
};

void draw_textured_square(const char* binding, double x, double y, double width, double height)
{
    // 0 is OpenGL's default texture, so the name bound below is defined even if the lookup stores
    // nothing.
    GLuint texture = 0;
    get_texture_binding(binding, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2d(x, y);
    glTexCoord2f(1, 0);
    glVertex2d(x + width, y);
    glTexCoord2f(1, 1);
    glVertex2d(x + width, y + height);
    glTexCoord2f(0, 1);
    glVertex2d(x, y + height);
    glEnd();
}

}  // namespace

void draw_menu_decorations()
{
    const int w = gui_width(), h = gui_height();
    constexpr double corner = 256;
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    draw_textured_square("menu_bottom_left", 0, 0, corner, corner);
    draw_textured_square("menu_bottom_right", w - corner, 0, corner, corner);
    draw_textured_square("menu_top_left", 0, h - corner, corner, corner);
    draw_textured_square("menu_top_right", w - corner, h - corner, corner, corner);
    draw_textured_square("menu_title", w / 2 - 128, h - 128, 256, 128);
}
