// The track in the snow drawn: the ring's quads that may be in view, the
// middle pieces joined in strips.
#include "sim/track_marks.h"

#include <algorithm>

#include <GL/gl.h>

#include "config/config.h"
#include "course/course_light.h"
#include "foundation/frustum.h"
#include "render/gl_util.h"
#include "render/textures.h"

namespace {

const track_quad& quad_at(int counter) { return get_track_quad(counter % max_track_quads); }

constexpr const char* piece_binding[] = {"track_head", "track_mark", "track_tail"};

void draw_corner(const track_quad& q, track_corner c)
{
    const vector3& n = q.normals[c];
    const point2& t = q.tex_coords[c];
    const point3& p = q.corners[c];
    glNormal3f(static_cast<GLfloat>(n.x), static_cast<GLfloat>(n.y), static_cast<GLfloat>(n.z));
    glTexCoord2f(static_cast<GLfloat>(t.x), static_cast<GLfloat>(t.y));
    glVertex3f(static_cast<GLfloat>(p.x), static_cast<GLfloat>(p.y), static_cast<GLfloat>(p.z));
}

void set_quad_material(const track_quad& q) { set_material({1, 1, 1, q.alpha}, {0, 0, 0, 1}, 1); }

// Most of the ring lies behind the camera: a quad out of view is left out.
bool out_of_view(const view_frustum& frustum, const track_quad& q)
{
    point3 lo = q.corners[0], hi = q.corners[0];
    for (const point3& c : q.corners) {
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
    }
    return box_out_of_view(frustum, lo, hi);
}

}  // namespace

void draw_track_marks(const view_frustum* frustum)
{
    if (!config_get_track_marks()) return;
    set_render_mode(track_marks_mode);
    glColor4f(0, 0, 0, 1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    setup_course_lighting();

    int first, count;
    track_quads_to_draw(&first, &count);
    const auto seen = [frustum](const track_quad& q) { return frustum == nullptr || !out_of_view(*frustum, q); };
    int k = 0;
    while (k < count) {
        const track_quad& q = quad_at(first + k);
        k++;
        if (!seen(q)) continue;
        bind_texture_for_drawing(piece_binding[q.piece]);
        if (q.piece != track_middle_piece) {
            set_quad_material(q);
            glBegin(GL_QUADS);
            draw_corner(q, rear_left);
            draw_corner(q, rear_right);
            draw_corner(q, front_right);
            draw_corner(q, front_left);
            glEnd();
            continue;
        }
        // A strip resuming after a middle piece out of view gives its rear
        // corners that piece's material, as the unbroken strip would.
        const bool resumes = k > 1 && quad_at(first + k - 2).piece == track_middle_piece;
        set_quad_material(resumes ? quad_at(first + k - 2) : q);
        glBegin(GL_QUAD_STRIP);
        draw_corner(q, rear_right);
        draw_corner(q, rear_left);
        if (resumes) set_quad_material(q);
        draw_corner(q, front_right);
        draw_corner(q, front_left);
        while (k < count && quad_at(first + k).piece == track_middle_piece) {
            const track_quad& next = quad_at(first + k);
            if (!seen(next)) {
                k++;   // asked once: the strip ends and the quad is skipped
                break;
            }
            set_quad_material(next);
            draw_corner(next, front_right);
            draw_corner(next, front_left);
            k++;
        }
        glEnd();
    }
}
