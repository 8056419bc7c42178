/*
 * Brings the game up in a fixed sequence of stages, many of them switched by a field of the
 * game_start that start_game is handed, and holds the exit handler that saves and closes again.
 * The stages share the configuration values, the single script interpreter and game_state, so each
 * must run after whatever fills in what it reads. Options come before the window and audio, and
 * script commands before the scripts that call them. A window that cannot open or a script that
 * fails ends the process, while an unusable player folder only brings a warning and a notice.
 */
#include "runtime/startup.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <GL/gl.h>
#include <SDL.h>

#include "audio/audio.h"
#include "audio/audio_data.h"
#include "config/config.h"
#include "config/joystick.h"
#include "course/course_light.h"
#include "course/course_load.h"
#include "course/course_render.h"
#include "course/fog.h"
#include "foundation/diag.h"
#include "foundation/player_notice.h"
#include "foundation/file_read.h"
#include "foundation/script.h"
#include "foundation/version.h"
#include "model/player_model.h"
#include "race/course_mgr.h"
#include "race/save.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "render/image.h"
#include "render/textures.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/interrupted_writes.h"
#include "runtime/keyboard.h"
#include "runtime/player_lock.h"
#include "runtime/winsys.h"
#include "screens/event_select.h"
#include "screens/game_over.h"
#include "screens/game_type_select.h"
#include "screens/loading.h"
#include "screens/notice_banner.h"
#include "screens/menu_screen.h"
#include "screens/pause_reset.h"
#include "screens/player_courses.h"
#include "screens/race_select.h"
#include "screens/racing.h"
#include "screens/retry.h"
#include "screens/settings.h"
#include "screens/splash_credits.h"
#include "sim/forces.h"
#include "sim/key_frames.h"
#include "sim/particles.h"
#include "sim/physics.h"
#include "sim/track_marks.h"
#include "ui/ui_mgr.h"

namespace {

constexpr const char* init_script_name = "glissora_init.tcl";

void read_options(const game_start& start)
{
    // Defaults go in first, so both branches below start from the same values.
    config_init_defaults();
    if (start.options_file) {
        config_read_options();
        config_resolve_data_dir();
    } else {
        // Runs even when the caller left data_dir empty, so a tool that loads content has to name
        // its folder here or in configure.
        config_set_data_dir(start.data_dir);
    }
}

// A per-user folder the game cannot write in keeps nothing: the player
// hears of it on screen at once, not only when the first race is lost.
void check_player_dir(bool found, const std::string& dir)
{
    if (!found) {
        // Copied at once, because SDL keeps its error text in a buffer that a later SDL call may
        // overwrite.
        const std::string reason = SDL_GetError();
        print_warning(1, "Couldn't find or make a folder for the saved games and options: %s", reason.c_str());
        tell_player("Nothing you do is being kept: Glissora has no folder for your saved games and options (" +
                    reason + ").");
    } else if (access(dir.c_str(), W_OK) != 0) {
        // errno is turned into text before another call can change it, and copied because strerror
        // may reuse its buffer.
        const std::string reason = std::strerror(errno);
        print_warning(1, "Couldn't write in %s: %s", dir.c_str(), reason.c_str());
        tell_player("Nothing you do is being kept: couldn't write in " + dir + " (" + reason + ").");
    }
}

// Before anything reads or writes the per-user folder.
void take_player_dir()
{
    const bool locked = lock_player_dir_or_exit();
    std::string dir;
    // The lock call answers false both for a missing folder and for a lock that failed, so the
    // folder is asked for again to tell the two apart.
    const bool found = get_user_dir(dir);
    check_player_dir(found, dir);
    // Without the lock another game may be in the middle of those very writes, so they are left
    // alone.
    if (locked && found) settle_interrupted_writes(dir);
}

// Must follow the options and the configure callback, since both switches are read from the
// configuration. open_window asks for the debug modes later.
void start_diagnostics()
{
    init_debug(config_get_debug());
    if (config_get_write_diagnostic_log()) start_diagnostic_log();
}

// Why the game's window cannot be shown, naming the display it tried.
std::string no_window_message(const std::string& reason)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset, for both display systems.
    const bool none = (display == nullptr || display[0] == '\0') && (wayland == nullptr || wayland[0] == '\0');
    if (none) return "can't open a window: no display (is DISPLAY set?) -- " + reason;
    // DISPLAY wins when both are set. With DISPLAY empty and WAYLAND_DISPLAY at wayland-0, the
    // name is wayland-0. The fallback cannot be null here, because the case with neither has
    // already returned.
    const std::string name = display != nullptr && display[0] != '\0' ? display : wayland;
    return "can't open a window on display " + name + " -- " + reason;
}

void open_window(const game_start& start)
{
    // There is no context in this case, so none of the GL calls below may be reached.
    if (start.window == game_window::none) return;
    if (start.window == game_window::hidden) {
        std::string error;
        // Also succeeds when a GL context is already current, and then the size given here is not
        // used.
        if (!winsys_open_hidden_window(start.width, start.height, &error)) {
            fatal_error(1, "Couldn't create OpenGL context: %s", error.c_str());
        }
    } else {
        // The window takes its size from the configuration, so a requested size is passed that
        // way. Both sides must be positive: 800 by 0 leaves the options' size and full-screen
        // choice alone.
        if (start.width > 0 && start.height > 0) {
            config_set_x_resolution(start.width);
            config_set_y_resolution(start.height);
            config_set_fullscreen(false);
        }
        std::string reason;
        // Tried before the window is opened, so that a missing display is reported with its reason
        // and name rather than by the general SDL failure in winsys_open_window.
        if (!winsys_init_display(&reason)) fatal_error(1, "%s", no_window_message(reason).c_str());
        winsys_open_window(nullptr, nullptr, GLISSORA_TITLE);
        set_window_icon();
        winsys_set_key_repeat(false);
    }
    // From here on a GL context must be current. Blending weighs by the source's alpha: at 0.25 a
    // pixel is a quarter new colour and three quarters what was there.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    init_opengl_extensions();
    if (debug_mode_enabled(DEBUG_GL_INFO)) {
        debug_message(DEBUG_GL_INFO, "OpenGL information:");
        print_gl_info();
    }
    upload_waiting_textures();
}

// Kiv's model script, from the hand-written scripts when they are elsewhere.
void load_model(const game_start& start)
{
    if (start.scripts_dir.empty()) {
        load_player_model();
        return;
    }
    // The data folder is one setting shared by everything, so it is swapped for this single load
    // and put back afterwards.
    const std::string data_dir = config_get_data_dir();
    config_set_data_dir(start.scripts_dir);
    load_player_model();
    config_set_data_dir(data_dir);
}

// Scripts other than glissora_init.tcl, run from the data folder.
void run_scripts(const std::vector<std::string>& scripts, const std::string& scripts_dir)
{
    const std::string cwd = current_directory();
    // Made absolute before the chdir below. Started in /work, a scripts_dir of tcl becomes
    // /work/tcl; left relative, it would be looked up under the data folder.
    const std::string from = scripts_dir.empty() ? std::string() : std::filesystem::absolute(scripts_dir).string();
    const std::string data_dir = config_get_data_dir();
    if (chdir(data_dir.c_str()) != 0) {
        fatal_system_error(1, "%s", missing_data_dir_message(data_dir).c_str());
    }
    for (const std::string& name : scripts) {
        // With no scripts_dir the bare name is found in the data folder, which is now the working
        // directory.
        const std::string script = from.empty() ? name : from + "/" + name;
        // Scripts run in the order given, and the first one to fail ends the program.
        if (Tcl_EvalFile(script_interp(), script.c_str()) == TCL_ERROR) {
            fatal_error(1, "error evaluating %s: %s", script.c_str(), Tcl_GetStringResult(script_interp()));
        }
    }
    // Relative paths, a relative data folder among them, resolve only from the directory the
    // program started in.
    if (chdir(cwd.c_str()) != 0) fatal_system_error(1, "couldn't chdir to %s", cwd.c_str());
}

void start_modes()
{
    init_joystick();
    // Every mode adds its key bindings as it registers.
    register_game_modes();
    game_state.mode = no_mode;
    // The splash must be registered by now, and no_mode marks that nothing precedes it.
    request_game_mode(mode_splash);
    install_keyboard_dispatch();
    winsys_set_cursor_visible(false);
    // The event loop calls the idle handler on each turn without a pending redisplay, so frames
    // start only once main enters the loop.
    winsys_set_idle_handler(run_frame);
}

}  // namespace

void start_game(const game_start& start)
{
    // An interpreter set beforehand is kept, along with whatever its owner registered in it.
    if (script_interp() == nullptr) set_script_interp(Tcl_CreateInterp());
    if (script_interp() == nullptr) fatal_error(1, "cannot create Tcl interpreter");
    game_state.player_count = 1;

    // Comes before the options are read, so that a second game leaves without having touched the
    // folder.
    if (start.player_lock) take_player_dir();
    read_options(start);
    if (start.configure) start.configure();
    start_diagnostics();

    register_game_commands(script_interp());
    install_race_hooks();
    install_ui_hooks();
    init_textures();
    init_fonts();
    init_audio_data();
    init_ui_manager();
    init_course_manager();

    open_window(start);
    if (start.saved_games) {
        // Registered only after the window is up: a fatal error before this point exits without
        // rewriting the options or the saved games. winsys_atexit asserts on a second call, so
        // only one start in a process may ask for saved games.
        winsys_atexit(shutdown_game);
        init_saved_games();
    }

    // Only forces silence. When audio is wanted, the player's own option still decides.
    if (!start.audio) config_set_no_audio(true);
    init_audio();

    // The model has its own switch: clearing data_scripts alone does not keep it from loading.
    if (start.model) load_model(start);
    if (start.data_scripts) {
        if (start.scripts.empty()) run_init_script();
        else run_scripts(start.scripts, start.scripts_dir);
    }
    // The player's own courses join practice after the installed ones.
    if (start.player_courses) add_player_courses(default_player_courses_dir());

    game_state.players[0].name = "noname";
    game_state.players[0].view.position = make_point3(0, 0, 0);
    game_state.difficulty = 1;
    if (start.modes) start_modes();
}

void print_banner()
{
    // The version is pasted into the format string itself, so it must be a string literal, and a
    // percent sign in it would be taken as a conversion.
    fprintf(stderr,
            "Glissora " GLISSORA_VERSION " -- a penguin's downhill race on snow, ice and rock\n"
            "Copyright (C) 2026 the Glissora developers\n"
            "Glissora comes with ABSOLUTELY NO WARRANTY. This is free software, and you are\n"
            "welcome to redistribute it under the terms of the GNU General Public License,\n"
            "version 2 or later; see the file COPYING for details.\n"
            "\n");
}

// Has to run before any data script, since a script that calls an unknown command fails, and that
// is fatal.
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
    // These lambdas capture nothing and read game_state when called, so they follow the current
    // race without being installed again.
    set_physics_clock_source([] { return game_state.time; });
    set_windy_source([] { return game_state.current_race.windy != 0; });
    set_course_end_hook([] { request_game_mode(mode_game_over); });
    set_item_collected_hook([] { play_sound("item_collect", 0); });
    // The context carries a pointer to the name inside game_state, not a copy of it.
    set_race_context_source([] {
        return race_context{&game_state.players[0].name, game_state.difficulty, game_state.current_race.conditions};
    });
    set_course_eye_source([] { return game_state.players[0].view.position; });
    set_track_mark_drawer(draw_track_marks);
    add_course_reset_hook(clear_key_frames);
    add_course_reset_hook(reset_track_marks);
    add_course_reset_hook(reset_particle_colour);   // a course's snow colour goes with it
    // Sounds and music only a course's script referred to go with it.
    add_course_reset_hook(flush_unreferenced_audio_data);
}

void register_game_modes()
{
    // The overlay is drawn in winsys_present_frame just before the buffers are swapped, so it lies
    // over whatever the current mode drew.
    winsys_set_overlay_handler(draw_player_notice_banner);
    // Before the racing keys, so that a control bound to the same key wins.
    register_retry_key();
    register_splash_mode();
    register_race_modes();
    register_game_over();
    register_game_type_select();
    register_event_select();
    register_race_select();
    register_credits_mode();
    register_settings_screen();
}

void register_race_modes()
{
    register_loading_mode();
    register_intro_mode();
    register_racing_mode();
    register_paused_mode();
    register_reset_mode();
}

void tune_memory_allocator()
{
#ifdef __GLIBC__
    // Fixing the threshold also stops glibc from raising it each time a
    // mapped block is freed, which is what sent course-sized blocks into
    // the heap. A high trim threshold keeps the heap's top from being
    // returned and taken back every frame.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // 32 << 20 is 33,554,432 bytes: free space at the top of the heap is kept until it passes that
    // size.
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

    // Checked after the chdir, because the bare name is relative to the data folder.
    const bool readable = !path_is_not_regular(init_script_name);
    if (!readable) warn_not_regular_file(data_dir + "/" + init_script_name);
    if (!readable || Tcl_EvalFile(script_interp(), init_script_name) == TCL_ERROR) {
        // The script was not evaluated in this case, so the interpreter holds no error of its own;
        // this gives the message below its reason. TCL_STATIC suits a literal, which outlives the
        // interpreter's use of it.
        if (!readable) Tcl_SetResult(script_interp(), const_cast<char*>("not a regular file"), TCL_STATIC);
        // Stands in the message if get_options_path leaves the string unchanged.
        std::string options = "the options file";
        get_options_path(options);
        fatal_error(1,
                    "error evalating %s/%s: %s\n"
                    "Please check the value of `data_dir' in %s and make sure it\n"
                    "points to the data of the latest version of the glissora package.",
                    data_dir.c_str(), init_script_name, Tcl_GetStringResult(script_interp()), options.c_str());
    }
    check_assertion(!Tcl_InterpDeleted(script_interp()), "Tcl interpreter deleted");

    if (chdir(cwd.c_str()) != 0) fatal_system_error(1, "couldn't chdir to %s", cwd.c_str());
}

std::vector<unsigned char> window_icon_rgba(const rgb_image& image)
{
    // The first factor is widened to size_t so that the whole product is computed in that type.
    std::vector<unsigned char> rgba(std::size_t{image.width} * image.height * 4);
    const int channels = image.channels;
    const bool colour = channels >= 3;
    // Output rows run from the top: in a picture 3 rows high, output row 0 is read from stored row
    // 2. Output rows are packed at 4 bytes a pixel, the pitch winsys_set_icon assumes.
    for (std::size_t row = 0; row < image.height; row++) {
        // The file's rows start at the bottom of the picture.
        const std::uint8_t* in = image.data.data() + (image.height - 1 - row) * image.stride();
        unsigned char* out = rgba.data() + row * image.width * 4;
        for (std::size_t x = 0; x < image.width; x++, in += channels, out += 4) {
            out[0] = in[0];
            out[1] = colour ? in[1] : in[0];
            out[2] = colour ? in[2] : in[0];
            // With 2 channels the second byte is alpha, not green: (200, 128) becomes (200, 200,
            // 200, 128). An RGB pixel (10, 20, 30) becomes (10, 20, 30, 255).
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
    // The pixels are only borrowed for the call, so rgba has to live until it returns.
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
        // Both are zero when no game window was ever opened; the configured size then stays.
        if (width > 0 && height > 0) {
            config_set_x_resolution(width);
            config_set_y_resolution(height);
        }
    }
    // Everything that must be kept is written before the devices close. The window goes last,
    // because closing it also shuts SDL down.
    config_write_options();
    write_saved_games();
    shutdown_audio();
    winsys_close_window();
}
