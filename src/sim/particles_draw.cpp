// Snow spray drawn: the live flakes as billboards facing the camera.
#include "sim/particles.h"

#include <array>

#include <GL/gl.h>

#include "render/gl_util.h"
#include "render/textures.h"
#include "sim/player_state.h"

namespace {

// Vertex arrays for a batch of flakes, four corners each.
constexpr int flakes_per_batch = 256;
struct flake_batch {
    std::array<GLfloat, flakes_per_batch * 4 * 2> tex;
    std::array<GLfloat, flakes_per_batch * 4 * 4> colour;
    std::array<GLfloat, flakes_per_batch * 4 * 3> vertex;
};

flake_batch batch;

// The four quarters of the flake texture, by kind.
constexpr point2 kind_min_tex[4] = {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}};

// Flakes go to GL a batch at a time from arrays rather than one quad call
// at a time: there are hundreds a frame, and each call costs the main
// thread more than the flake costs the renderer.
void draw_flake_batch(const flake_batch& b, int flakes_in_batch)
{
    glTexCoordPointer(2, GL_FLOAT, 0, b.tex.data());
    glColorPointer(4, GL_FLOAT, 0, b.colour.data());
    glVertexPointer(3, GL_FLOAT, 0, b.vertex.data());
    glDrawArrays(GL_QUADS, 0, flakes_in_batch * 4);
}

}  // namespace

void draw_particles(const player_state& player)
{
    set_render_mode(particles_mode);
    bind_texture_for_drawing("snow_particle");
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const billboard_frame frame = billboard_frame_for(player.view.inverse_view_matrix, false);
    glNormal3f(static_cast<GLfloat>(frame.normal.x), static_cast<GLfloat>(frame.normal.y),
               static_cast<GLfloat>(frame.normal.z));
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);

    flake_batch& b = batch;
    const colour4 c = get_particle_colour();
    int n = 0;
    for (const snow_particle& q : get_particles()) {
        if (q.age < 0) continue;
        const std::array<point3, 4> corners = billboard_corners(frame, q.position, q.size, q.size);
        const point2 lo = kind_min_tex[q.kind];
        const double s[4] = {lo.x, lo.x + 0.5, lo.x + 0.5, lo.x};
        const double t[4] = {lo.y, lo.y, lo.y + 0.5, lo.y + 0.5};
        for (int k = 0; k < 4; k++) {
            const std::size_t v = static_cast<std::size_t>(n) * 4 + k;
            b.tex[v * 2] = static_cast<GLfloat>(s[k]);
            b.tex[v * 2 + 1] = static_cast<GLfloat>(t[k]);
            b.colour[v * 4] = static_cast<GLfloat>(c.r);
            b.colour[v * 4 + 1] = static_cast<GLfloat>(c.g);
            b.colour[v * 4 + 2] = static_cast<GLfloat>(c.b);
            b.colour[v * 4 + 3] = static_cast<GLfloat>(c.a * q.alpha);
            b.vertex[v * 3] = static_cast<GLfloat>(corners[k].x);
            b.vertex[v * 3 + 1] = static_cast<GLfloat>(corners[k].y);
            b.vertex[v * 3 + 2] = static_cast<GLfloat>(corners[k].z);
        }
        if (++n == flakes_per_batch) {
            draw_flake_batch(b, n);
            n = 0;
        }
    }
    if (n > 0) draw_flake_batch(b, n);
    glPopClientAttrib();
}

