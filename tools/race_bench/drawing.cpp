#include "drawing.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include <GL/gl.h>
#include <SDL.h>

#include "config/config.h"
#include "course/course_light.h"
#include "course/course_render.h"
#include "course/fog.h"
#include "course/terrain_draw.h"
#include "model/player_model.h"
#include "render/gl_util.h"
#include "render/textures.h"
#include "sim/camera.h"
#include "sim/player_state.h"

int draw_bench_frame(player_state& player, double dt)
{
    setup_fog();
    clear_course_frame();
    update_camera(player, dt);
    build_view_frustum(player, 0.1, config_get_forward_clip_distance());
    const point3 eye = player.view.position;
    set_course_clipping(true);
    set_course_eye_point(eye);
    setup_course_lighting();
    render_course(get_view_frustum());
    draw_sky(eye, get_view_frustum());
    draw_fog_plane(get_view_frustum());
    draw_trees();
    draw_player_model();
    return get_terrain_draw_stats().drawn_triangles + 2 * get_last_tree_quad_count();
}

void finish_bench_frame()
{
    SDL_GL_SwapWindow(SDL_GL_GetCurrentWindow());
    glFinish();
}

double measure_floor_pass(int width, int height)
{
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
    glFinish();

    glDisable(GL_FOG);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool write_window_ppm(const std::string& path, int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int row = height - 1; row >= 0; --row) {
        out.write(reinterpret_cast<const char*>(&pixels[static_cast<std::size_t>(row) * width * 3]), width * 3);
    }
    return static_cast<bool>(out);
}
