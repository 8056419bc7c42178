/*
 * Holds the settings of the course's lights in one array and lets the course script change them,
 * one light for each command. The command callback checks the light number, ties the option names
 * to that light's fields and hands the remaining words to the option walker. Reset, the
 * directional test and the read-only view work on the same array, so a change shows at the next
 * read.
 */
#include "course/course_light.h"

#include <algorithm>
#include <array>

#include "foundation/diag.h"
#include "foundation/script.h"
#include "foundation/script_options.h"

namespace {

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
    // The command's own name counts in argc, so a light number without at least one further word
    // is refused.
    if (argc < 3) return light_usage_error(interp);
    int number;
    if (Tcl_GetInt(interp, argv[1], &number) != TCL_OK) return light_usage_error(interp);
    // Checked before the number is used as an index; 0 to 7 pass.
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
    // The first two words, the command and the light number, are skipped.
    const option_walk walk = walk_script_options(interp, std::span(argv, argc).subspan(2), options,
                                                 {.unknown_warning = "kiv_course_light: unrecognized parameter `%s'"});
    return walk.ok() ? TCL_OK : light_usage_error(interp);
}

}  // namespace

void reset_course_lights()
{
    lights.fill(course_light{});
}

bool course_lights_are_directional()
{
    // Lights that are off do not count, so with no light on the answer is true.
    return std::ranges::none_of(lights, [](const course_light& l) { return l.on && l.position[3] != 0; });
}

std::span<const course_light, num_course_lights> get_course_lights() { return lights; }

void register_course_light_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_course_light", course_light_cb);
}
