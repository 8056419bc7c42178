#include "course/course_light.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <GL/gl.h>

#include "foundation/diag.h"
#include "foundation/script.h"
#include "foundation/script_options.h"

namespace {

struct course_light {
    bool on = false;
    std::array<float, 4> ambient = {0, 0, 0, 1};
    std::array<float, 4> diffuse = {0, 0, 0, 1};
    std::array<float, 4> specular = {0, 0, 0, 1};
    std::array<float, 4> position = {0, 0, 1, 0};
    std::array<float, 3> spot_direction = {0, 0, -1};
    float spot_exponent = 0;
    float spot_cutoff = 180;
    float constant_attenuation = 1;
    float linear_attenuation = 0;
    float quadratic_attenuation = 0;
};

std::array<course_light, num_course_lights> lights;

constexpr const char* usage =
    "\nUsage: kiv_course_light <light_number> [-on|-off] [-ambient { r g b a }] [-diffuse { r g b a }] "
    "[-specular { r g b a }] [-position { x y z w }] [-spot_direction { x y z }] [-spot_exponent <value>] "
    "[-spot_cutoff <value>] [-constant_attenuation <value>] [-linear_attenuation <value>] "
    "[-quadratic_attenuation <value>] ";

int light_usage_error(Tcl_Interp* interp)
{
    return script_option_usage_error(interp, "kiv_course_light", usage);
}

// Options apply from left to right; a failure keeps what was applied.
int course_light_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc < 3) return light_usage_error(interp);
    int number;
    if (Tcl_GetInt(interp, argv[1], &number) != TCL_OK) return light_usage_error(interp);
    if (number < 0 || number >= num_course_lights) return light_usage_error(interp);
    course_light& light = lights[number];

    const script_option options[] = {
        option_flag("-on", light.on, true),
        option_flag("-off", light.on, false),
        option_tuple("-ambient", light.ambient),
        option_tuple("-diffuse", light.diffuse),
        option_tuple("-specular", light.specular),
        option_tuple("-position", light.position),
        option_tuple("-spot_direction", light.spot_direction),
        option_number("-spot_exponent", light.spot_exponent),
        option_number("-spot_cutoff", light.spot_cutoff),
        option_number("-constant_attenuation", light.constant_attenuation),
        option_number("-linear_attenuation", light.linear_attenuation),
        option_number("-quadratic_attenuation", light.quadratic_attenuation),
    };
    const option_walk walk = walk_script_options(interp, std::span(argv, argc).subspan(2), options,
                                                 {.unknown_warning = "kiv_course_light: unrecognized parameter `%s'"});
    return walk.ok() ? TCL_OK : light_usage_error(interp);
}

}  // namespace

void reset_course_lights()
{
    lights.fill(course_light{});
    const GLfloat black[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
}

bool course_lights_are_directional()
{
    return std::ranges::none_of(lights, [](const course_light& l) { return l.on && l.position[3] != 0; });
}

void setup_course_lighting()
{
    for (int i = 0; i < num_course_lights; i++) {
        const course_light& l = lights[i];
        const GLenum id = GL_LIGHT0 + i;
        if (!l.on) {
            glDisable(id);
            continue;
        }
        glEnable(id);
        glLightfv(id, GL_AMBIENT, l.ambient.data());
        glLightfv(id, GL_DIFFUSE, l.diffuse.data());
        glLightfv(id, GL_SPECULAR, l.specular.data());
        glLightfv(id, GL_POSITION, l.position.data());
        glLightfv(id, GL_SPOT_DIRECTION, l.spot_direction.data());
        glLightf(id, GL_SPOT_EXPONENT, l.spot_exponent);
        glLightf(id, GL_SPOT_CUTOFF, l.spot_cutoff);
        glLightf(id, GL_CONSTANT_ATTENUATION, l.constant_attenuation);
        glLightf(id, GL_LINEAR_ATTENUATION, l.linear_attenuation);
        glLightf(id, GL_QUADRATIC_ATTENUATION, l.quadratic_attenuation);
    }
}

void register_course_light_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_course_light", course_light_cb);
}
