#include "course/fog.h"

#include <cstring>

#include "config/config.h"
#include "foundation/diag.h"
#include "foundation/script.h"

namespace {

fog_settings fog;

constexpr const char* usage =
    "\nUsage: kiv_fog [-on|-off] [-mode [exp|exp2|linear]] [-density <value>] [-start <value>] "
    "[-end <value>] [-colour { r g b a }] ";

int fog_usage_error(Tcl_Interp* interp)
{
    return script_option_usage_error(interp, "kiv_fog", usage);
}

bool parse_mode(const char* name, fog_mode* mode)
{
    if (std::strcmp(name, "exp") == 0) *mode = fog_exp;
    else if (std::strcmp(name, "exp2") == 0) *mode = fog_exp2;
    else if (std::strcmp(name, "linear") == 0) *mode = fog_linear;
    else return false;
    return true;
}

// The setting a numeric option sets, or nullptr.
float* number_field(const char* option)
{
    if (std::strcmp(option, "-density") == 0) return &fog.density;
    if (std::strcmp(option, "-start") == 0) return &fog.start;
    if (std::strcmp(option, "-end") == 0) return &fog.end;
    return nullptr;
}

// Options apply from left to right; a failure keeps what was applied.
int fog_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc < 2) return fog_usage_error(interp);

    for (int i = 1; i < argc; i++) {
        const char* option = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(option, "-on") == 0) {
            fog.on = true;
        } else if (std::strcmp(option, "-off") == 0) {
            fog.on = false;
        } else if (std::strcmp(option, "-mode") == 0) {
            if (!has_value) return fog_usage_error(interp);
            fog_mode mode;
            if (!parse_mode(argv[++i], &mode)) {
                print_warning(20, "kiv_fog: mode must be one of `exp', `exp2', or `linear'");
                return fog_usage_error(interp);
            }
            fog.mode = mode;
        } else if (float* field = number_field(option)) {
            if (!has_value) return fog_usage_error(interp);
            double value;
            if (Tcl_GetDouble(interp, argv[++i], &value) != TCL_OK) return fog_usage_error(interp);
            *field = static_cast<float>(value);
        } else if (std::strcmp(option, "-colour") == 0 || std::strcmp(option, "-color") == 0) {
            if (!has_value) return fog_usage_error(interp);
            if (script_get_float_tuple(interp, argv[++i], fog.colour.data(), 4) != TCL_OK) {
                return fog_usage_error(interp);
            }
        } else {
            print_warning(20, "kiv_fog: unrecognized parameter `%s'", option);
        }
    }
    return TCL_OK;
}

}  // namespace

void reset_fog()
{
    fog = fog_settings{};
    fog.end = static_cast<float>(config_get_forward_clip_distance());
}

const fog_settings& get_fog_settings() { return fog; }

const std::array<float, 4>& get_fog_colour() { return fog.colour; }

void register_fog_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_fog", fog_cb);
}
