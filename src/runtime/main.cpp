// The entry point: brings the game up in its fixed order and enters the
// event loop, which never returns. Every orderly exit goes through
// winsys_quit and the exit handler registered here.
#include <cstdlib>
#include <ctime>

#include <GL/gl.h>
#include <tcl.h>

#include "audio/audio.h"
#include "audio/audio_data.h"
#include "config/config.h"
#include "config/joystick.h"
#include "runtime/keyboard.h"
#include "foundation/script.h"
#include "foundation/diag.h"
#include "foundation/version.h"
#include "model/player_model.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "render/textures.h"
#include "runtime/game_mode.h"
#include "runtime/startup.h"
#include "runtime/winsys.h"
#include "race/course_mgr.h"
#include "screens/menu_screen.h"
#include "screens/player_courses.h"
#include "race/save.h"
#include "ui/ui_mgr.h"

int main(int argc, char* argv[])
{
    tune_memory_allocator();
    set_fatal_exit(winsys_quit);
    install_race_hooks();
    install_ui_hooks();
    print_banner();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    game_state.player_count = 1;

    Tcl_FindExecutable(argv[0]);
    set_script_interp(Tcl_CreateInterp());
    if (script_interp() == nullptr) fatal_error(1, "cannot create Tcl interpreter");

    config_init_defaults();
    config_read_options();
    config_resolve_data_dir();
    init_debug(config_get_debug());
    if (config_get_write_diagnostic_log()) start_diagnostic_log();

    winsys_open_window(&argc, argv, GLISSORA_TITLE);
    set_window_icon();
    winsys_set_key_repeat(false);
    winsys_atexit(shutdown_game);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    init_opengl_extensions();
    if (debug_mode_enabled(DEBUG_GL_INFO)) {
        debug_message(DEBUG_GL_INFO, "OpenGL information:");
        print_gl_info();
    }

    register_game_commands(script_interp());

    init_saved_games();
    load_player_model();
    init_textures();
    init_fonts();
    init_audio_data();
    init_audio();
    init_ui_manager();
    init_course_manager();
    init_joystick();

    run_init_script();
    // The player's own courses join practice after the installed ones.
    add_player_courses(default_player_courses_dir());

    game_state.players[0].name = "noname";
    game_state.players[0].view.position = make_point3(0, 0, 0);

    // Every mode adds its key bindings as it registers.
    register_game_modes();

    game_state.mode = no_mode;
    request_game_mode(mode_splash);
    game_state.difficulty = 1;
    install_keyboard_dispatch();

    winsys_set_cursor_visible(false);
    winsys_set_idle_handler(run_frame);
    winsys_run_event_loop();
}
