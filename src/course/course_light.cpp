#include "course/course_light.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/diag.h"
#include "foundation/script.h"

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

template <std::size_t N>
bool parse_tuple(Tcl_Interp* interp, const char* text, std::array<float, N>& out)
{
    return script_get_float_tuple(interp, text, out.data(), static_cast<int>(N)) == TCL_OK;
}

bool parse_number(Tcl_Interp* interp, const char* text, float& out)
{
    double value;
    if (Tcl_GetDouble(interp, text, &value) != TCL_OK) return false;
    out = static_cast<float>(value);
    return true;
}

using value_parser = bool (*)(Tcl_Interp*, const char*, course_light&);

struct value_option {
    const char* name;
    value_parser parse;
};

constexpr value_option value_options[] = {
    {"-ambient", [](Tcl_Interp* in, const char* v, course_light& l) { return parse_tuple(in, v, l.ambient); }},
    {"-diffuse", [](Tcl_Interp* in, const char* v, course_light& l) { return parse_tuple(in, v, l.diffuse); }},
    {"-specular", [](Tcl_Interp* in, const char* v, course_light& l) { return parse_tuple(in, v, l.specular); }},
    {"-position", [](Tcl_Interp* in, const char* v, course_light& l) { return parse_tuple(in, v, l.position); }},
    {"-spot_direction",
     [](Tcl_Interp* in, const char* v, course_light& l) { return parse_tuple(in, v, l.spot_direction); }},
    {"-spot_exponent",
     [](Tcl_Interp* in, const char* v, course_light& l) { return parse_number(in, v, l.spot_exponent); }},
    {"-spot_cutoff", [](Tcl_Interp* in, const char* v, course_light& l) { return parse_number(in, v, l.spot_cutoff); }},
    {"-constant_attenuation",
     [](Tcl_Interp* in, const char* v, course_light& l) { return parse_number(in, v, l.constant_attenuation); }},
    {"-linear_attenuation",
     [](Tcl_Interp* in, const char* v, course_light& l) { return parse_number(in, v, l.linear_attenuation); }},
    {"-quadratic_attenuation",
     [](Tcl_Interp* in, const char* v, course_light& l) { return parse_number(in, v, l.quadratic_attenuation); }},
};

const value_option* find_value_option(const char* name)
{
    for (const value_option& o : value_options) {
        if (std::strcmp(name, o.name) == 0) return &o;
    }
    return nullptr;
}

// Options apply from left to right; a failure keeps what was applied.
int course_light_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc < 3) return light_usage_error(interp);
    int number;
    if (Tcl_GetInt(interp, argv[1], &number) != TCL_OK) return light_usage_error(interp);
    if (number < 0 || number >= num_course_lights) return light_usage_error(interp);
    course_light& light = lights[number];

    for (int i = 2; i < argc; i++) {
        const char* option = argv[i];
        if (std::strcmp(option, "-on") == 0) {
            light.on = true;
        } else if (std::strcmp(option, "-off") == 0) {
            light.on = false;
        } else if (const value_option* o = find_value_option(option)) {
            if (i + 1 >= argc) return light_usage_error(interp);
            if (!o->parse(interp, argv[++i], light)) return light_usage_error(interp);
        } else {
            print_warning(20, "kiv_course_light: unrecognized parameter `%s'", option);
        }
    }
    return TCL_OK;
}

}  // namespace

void reset_course_lights()
{
    lights.fill(course_light{});
}

bool course_lights_are_directional()
{
    return std::ranges::none_of(lights, [](const course_light& l) { return l.on && l.position[3] != 0; });
}

std::span<const course_light, num_course_lights> get_course_lights() { return lights; }

void register_course_light_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_course_light", course_light_cb);
}
