/*
 * Keeps the single set of fog settings that the course's script writes and the drawing code reads.
 * kiv_fog stores its options straight into it, so a reset_fog run after the script would discard
 * them. Nothing here calls OpenGL: a change reaches it at the next setup_fog.
 */
#include "course/fog.h"

#include "config/config.h"
#include "foundation/diag.h"
#include "foundation/script.h"
#include "foundation/script_options.h"

namespace {

fog_settings fog;

constexpr const char* usage =
    "\nUsage: kiv_fog [-on|-off] [-mode [exp|exp2|linear]] [-density <value>] [-start <value>] "
    "[-end <value>] [-colour { r g b a }] ";

int fog_usage_error(Tcl_Interp* interp)
{
    return script_option_usage_error(interp, "kiv_fog", usage);
}

constexpr const char* fog_mode_names[] = {"exp", "exp2", "linear"};
// Paired by index with the names above, not in enum order: "linear" is third here yet has the
// value 0.
constexpr int fog_mode_values[] = {fog_exp, fog_exp2, fog_linear};
constexpr option_choices fog_modes{fog_mode_names, fog_mode_values};

// Options apply from left to right; a failure keeps what was applied.
int fog_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc < 2) return fog_usage_error(interp);

    // -on and -off write the same field, so the later one wins: "-on -off" leaves fog off.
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
    // Must follow the assignment above, which sets end to 75.
    fog.end = static_cast<float>(config_get_forward_clip_distance());
}

// The reference is to the live settings, so later changes show through it.
const fog_settings& get_fog_settings() { return fog; }

const std::array<float, 4>& get_fog_colour() { return fog.colour; }

void register_fog_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_fog", fog_cb);
}
