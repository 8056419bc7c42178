// Fog as OpenGL applies it: the course's settings handed to GL once a frame,
// and the tests that let drawing leave out what the fog does not touch.
#include "course/fog.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <GL/gl.h>

#include "config/config.h"

namespace {

bool applied = true;   // whether the last setup_fog switched fog on

GLint gl_fog_mode(int mode)
{
    switch (mode) {
    case fog_exp: return GL_EXP;
    case fog_exp2: return GL_EXP2;
    default: return GL_LINEAR;
    }
}

}  // namespace

void setup_fog()
{
    const fog_settings& fog = get_fog_settings();
    if (fog.on && !config_get_disable_fog()) {
        glEnable(GL_FOG);
        applied = true;
        glFogi(GL_FOG_MODE, gl_fog_mode(fog.mode));
        glFogf(GL_FOG_DENSITY, fog.density);
        glFogf(GL_FOG_START, fog.start);
        glFogf(GL_FOG_END, fog.end);
        glFogfv(GL_FOG_COLOR, fog.colour.data());
        glHint(GL_FOG_HINT, config_get_nice_fog() ? GL_NICEST : GL_FASTEST);
    } else {
        glDisable(GL_FOG);
        applied = false;
    }
}

bool is_fog_on() { return get_fog_settings().on && applied; }

float fog_visibility(double depth)
{
    const fog_settings& fog = get_fog_settings();
    if (!is_fog_on()) return 1;
    const double d = std::abs(depth);
    double f = 1;
    switch (fog.mode) {
    case fog_exp: f = std::exp(-fog.density * d); break;
    case fog_exp2: f = std::exp(-(fog.density * d) * (fog.density * d)); break;
    default:
        if (fog.end != fog.start) f = (fog.end - d) / (fog.end - fog.start);
        else f = d < fog.end ? 1 : 0;
        break;
    }
    return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

double fog_free_depth()
{
    const fog_settings& fog = get_fog_settings();
    if (!is_fog_on()) return std::numeric_limits<double>::infinity();
    // Linear fog leaves everything nearer than its start untouched (GL
    // clamps the factor to 1); the exponential ones touch every depth.
    if (fog.mode != fog_linear || !(fog.end > fog.start)) return 0;
    return std::max(0.0f, fog.start);
}

fog_free_test::fog_free_test()
{
    const double free_depth = fog_free_depth();
    if (!(free_depth > 0) || std::isinf(free_depth)) return;
    // A hair short of the start, so that rounding in GL's own depth never
    // puts a point judged clear just past it.
    const double limit = free_depth * (1 - 1e-4) - 1e-3;
    if (limit > 0) limit_squared_ = limit * limit;
    // The view is rigid (a mirror at most), so the eye is -R^T t.
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int k = 0; k < 3; k++) eye_[k] = -(m[4 * k] * m[12] + m[4 * k + 1] * m[13] + m[4 * k + 2] * m[14]);
}

bool fog_free_test::point(const float* p) const
{
    const double dx = p[0] - eye_[0], dy = p[1] - eye_[1], dz = p[2] - eye_[2];
    return dx * dx + dy * dy + dz * dz < limit_squared_;
}

bool fog_free_test::box(const point3& low, const point3& high) const
{
    // The corner farthest from the eye.
    const auto farthest = [](double lo, double hi, double e) { return std::max(std::abs(lo - e), std::abs(hi - e)); };
    const double dx = farthest(low.x, high.x, eye_[0]), dy = farthest(low.y, high.y, eye_[1]),
                 dz = farthest(low.z, high.z, eye_[2]);
    return dx * dx + dy * dy + dz * dz < limit_squared_;
}

fog_switch::fog_switch() : fog_on_(glIsEnabled(GL_FOG) == GL_TRUE), now_on_(fog_on_) {}

fog_switch::~fog_switch() { set(fog_on_); }

void fog_switch::clear(bool wholly_clear)
{
    if (fog_on_) set(!wholly_clear);
}

void fog_switch::set(bool on)
{
    if (on == now_on_) return;
    now_on_ = on;
    if (on) glEnable(GL_FOG);
    else glDisable(GL_FOG);
}

