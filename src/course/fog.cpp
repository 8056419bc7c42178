#include "course/fog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <GL/gl.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "foundation/script.h"
#include "foundation/script_options.h"

namespace {

struct fog_settings {
    bool on = true;
    GLint mode = GL_LINEAR;
    float density = 0.005f;
    float start = 0;
    float end = 75;
    std::array<float, 4> colour = {1, 1, 1, 1};
};

fog_settings fog;
bool applied = true;   // whether the last setup_fog switched fog on

constexpr const char* usage =
    "\nUsage: kiv_fog [-on|-off] [-mode [exp|exp2|linear]] [-density <value>] [-start <value>] "
    "[-end <value>] [-colour { r g b a }] ";

int fog_usage_error(Tcl_Interp* interp)
{
    return script_option_usage_error(interp, "kiv_fog", usage);
}

constexpr const char* fog_mode_names[] = {"exp", "exp2", "linear"};
constexpr int fog_mode_values[] = {GL_EXP, GL_EXP2, GL_LINEAR};
constexpr option_choices fog_modes{fog_mode_names, fog_mode_values};

// Options apply from left to right; a failure keeps what was applied.
int fog_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc < 2) return fog_usage_error(interp);

    const script_option options[] = {
        option_flag("-on", fog.on, true),
        option_flag("-off", fog.on, false),
        option_choice("-mode", fog.mode, fog_modes)
            .failing_with("kiv_fog: mode must be one of `exp', `exp2', or `linear'"),
        option_number("-density", fog.density),
        option_number("-start", fog.start),
        option_number("-end", fog.end),
        option_tuple({"-colour", "-color"}, fog.colour),
    };
    const option_walk walk = walk_script_options(interp, std::span(argv, argc).subspan(1), options,
                                                 {.unknown_warning = "kiv_fog: unrecognized parameter `%s'"});
    if (walk.ok()) return TCL_OK;
    if (*walk.error != '\0') print_warning(20, "%s", walk.error);   // a bad mode
    return fog_usage_error(interp);
}

}  // namespace

void reset_fog()
{
    fog = fog_settings{};
    fog.end = static_cast<float>(config_get_forward_clip_distance());
}

void setup_fog()
{
    if (fog.on && !config_get_disable_fog()) {
        glEnable(GL_FOG);
        applied = true;
        glFogi(GL_FOG_MODE, fog.mode);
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

bool is_fog_on() { return fog.on && applied; }

const std::array<float, 4>& get_fog_colour() { return fog.colour; }

float fog_visibility(double depth)
{
    if (!is_fog_on()) return 1;
    const double d = std::abs(depth);
    double f = 1;
    switch (fog.mode) {
    case GL_EXP: f = std::exp(-fog.density * d); break;
    case GL_EXP2: f = std::exp(-(fog.density * d) * (fog.density * d)); break;
    default:
        if (fog.end != fog.start) f = (fog.end - d) / (fog.end - fog.start);
        else f = d < fog.end ? 1 : 0;
        break;
    }
    return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

double fog_free_depth()
{
    if (!is_fog_on()) return std::numeric_limits<double>::infinity();
    // Linear fog leaves everything nearer than its start untouched (GL
    // clamps the factor to 1); the exponential ones touch every depth.
    if (fog.mode != GL_LINEAR || !(fog.end > fog.start)) return 0;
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

void register_fog_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_fog", fog_cb);
}
