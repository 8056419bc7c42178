#include "runtime/startup.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "audio/audio.h"
#include "audio/audio_data.h"
#include "config/config.h"
#include "course/course_light.h"
#include "course/course_render.h"
#include "course/course_load.h"
#include "course/fog.h"
#include "foundation/diag.h"
#include "foundation/script.h"
#include "foundation/version.h"
#include "model/key_frames.h"
#include "render/fonts.h"
#include "render/image.h"
#include "render/textures.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/winsys.h"
#include "screens/course_mgr.h"
#include "screens/event_select.h"
#include "screens/game_over.h"
#include "screens/game_type_select.h"
#include "screens/loading.h"
#include "screens/pause_reset.h"
#include "screens/race_select.h"
#include "screens/racing.h"
#include "screens/retry.h"
#include "screens/save.h"
#include "screens/splash_credits.h"
#include "sim/forces.h"
#include "sim/particles.h"
#include "sim/physics.h"
#include "sim/track_marks.h"

namespace {

constexpr const char* init_script_name = "glissora_init.tcl";

}  // namespace

void print_banner()
{
    fprintf(stderr,
            "Glissora " GLISSORA_VERSION " -- a penguin's downhill race on snow, ice and rock\n"
            "Copyright (C) 2026 the Glissora developers\n"
            "Glissora comes with ABSOLUTELY NO WARRANTY. This is free software, and you are\n"
            "welcome to redistribute it under the terms of the GNU General Public License,\n"
            "version 2 or later; see the file COPYING for details.\n"
            "\n");
}

void register_game_commands(Tcl_Interp* interp)
{
    register_config_commands(interp);
    register_course_load_commands(interp);
    register_fog_commands(interp);
    register_course_light_commands(interp);
    register_texture_commands(interp);
    register_font_commands(interp);
    register_audio_commands(interp);
    register_course_manager_commands(interp);
    register_particle_commands(interp);
    register_key_frame_commands(interp);
}

void install_race_hooks()
{
    set_physics_clock_source([] { return game_state.time; });
    set_windy_source([] { return game_state.current_race.windy != 0; });
    set_course_end_hook([] { request_game_mode(mode_game_over); });
    set_item_collected_hook([] { play_sound("item_collect", 0); });
    set_track_mark_drawer(draw_track_marks);
    add_course_reset_hook(clear_key_frames);
    add_course_reset_hook(reset_track_marks);
    add_course_reset_hook(reset_particle_colour);   // a course's snow colour goes with it
    // Sounds and music only a course's script referred to go with it.
    add_course_reset_hook(flush_unreferenced_audio_data);
}

void register_game_modes()
{
    // Before the racing keys, so that a control bound to the same key wins.
    register_retry_key();
    register_splash_mode();
    register_intro_mode();
    register_racing_mode();
    register_game_over();
    register_paused_mode();
    register_reset_mode();
    register_game_type_select();
    register_event_select();
    register_race_select();
    register_credits_mode();
    register_loading_mode();
}

void tune_memory_allocator()
{
#ifdef __GLIBC__
    // Fixing the threshold also stops glibc from raising it each time a
    // mapped block is freed, which is what sent course-sized blocks into
    // the heap. A high trim threshold keeps the heap's top from being
    // returned and taken back every frame.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
}

void run_init_script()
{
    const std::string cwd = current_directory();
    const std::string data_dir = config_get_data_dir();

    if (chdir(data_dir.c_str()) != 0) {
        fatal_system_error(1, "%s", missing_data_dir_message(data_dir).c_str());
    }

    if (Tcl_EvalFile(game_state.interp, init_script_name) == TCL_ERROR) {
        std::string options = "the options file";
        get_options_path(options);
        fatal_error(1,
                    "error evalating %s/%s: %s\n"
                    "Please check the value of `data_dir' in %s and make sure it\n"
                    "points to the location of the latest version of the glissora-data files.",
                    data_dir.c_str(), init_script_name, Tcl_GetStringResult(game_state.interp), options.c_str());
    }
    check_assertion(!Tcl_InterpDeleted(game_state.interp), "Tcl interpreter deleted");

    if (chdir(cwd.c_str()) != 0) fatal_system_error(1, "couldn't chdir to %s", cwd.c_str());
}

std::vector<unsigned char> window_icon_rgba(const rgb_image& image)
{
    std::vector<unsigned char> rgba(std::size_t{image.width} * image.height * 4);
    const int channels = image.channels;
    const bool colour = channels >= 3;
    for (std::size_t row = 0; row < image.height; row++) {
        // The file's rows start at the bottom of the picture.
        const std::uint8_t* in = image.data.data() + (image.height - 1 - row) * image.stride();
        unsigned char* out = rgba.data() + row * image.width * 4;
        for (std::size_t x = 0; x < image.width; x++, in += channels, out += 4) {
            out[0] = in[0];
            out[1] = colour ? in[1] : in[0];
            out[2] = colour ? in[2] : in[0];
            out[3] = channels == 2 || channels == 4 ? in[channels - 1] : 255;
        }
    }
    return rgba;
}

bool set_window_icon()
{
    const std::optional<rgb_image> image =
        read_rgb_image(config_get_data_dir() + "/textures/icons/glissora_window.rgb");
    if (!image) return false;
    const std::vector<unsigned char> rgba = window_icon_rgba(*image);
    winsys_set_icon(image->width, image->height, rgba.data());
    return true;
}

void shutdown_game(int)
{
    // A full-screen window keeps the desktop size in the resolution
    // parameters while it runs; the options file keeps the windowed size.
    if (config_get_fullscreen()) {
        int width, height;
        winsys_get_windowed_size(&width, &height);
        if (width > 0 && height > 0) {
            config_set_x_resolution(width);
            config_set_y_resolution(height);
        }
    }
    config_write_options();
    write_saved_games();
    shutdown_audio();
    winsys_close_window();
}
