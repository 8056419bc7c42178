// The configuration table: 63 named parameters that live as global Tcl
// variables, so the options file is a list of `set` lines and data
// scripts can read and change them. Typed getters cache the converted value;
// setters write the variable and the cache together.
#pragma once

#include <string>

#include <tcl.h>

// X(name, type, default, comment) for every parameter, in options-file order.
// The default of data_dir is computed at start-up.
#define GLISSORA_CONFIG_PARAMS(X) \
    X(data_dir, TEXT, "", \
      "# The location of the Glissora data files") \
    X(fullscreen, BOOL, true, \
      "# If true then the game will run in full-screen mode.") \
    X(x_resolution, INT, 640, \
      "# The horizontal size of the Glissora window") \
    X(y_resolution, INT, 480, \
      "# The vertical size of the Glissora window") \
    X(bpp_mode, INT, 0, \
      "# Controls how many bits per pixel are used in the game.\n# Valid values are:\n#\n#  0: Use current bpp setting of operating system\n#  1: 16 bpp\n#  2: 32 bpp\n# Note that some cards (e.g., Voodoo1, Voodoo2, Voodoo3) only support\n# 16 bits per pixel.") \
    X(capture_mouse, BOOL, false, \
      "# If true, then the mouse will not be able to leave the \n# Glissora window.\n# If you lose keyboard focus while running Glissora, try setting\n# this to true.") \
    X(force_window_position, BOOL, false, \
      "# If true, then the Glissora window will automatically be\n# placed at (0,0)") \
    X(quit_key, TEXT, "q escape", \
      "# Key binding for quitting a race") \
    X(turn_left_key, TEXT, "j left", \
      "# Key binding for turning left") \
    X(turn_right_key, TEXT, "l right", \
      "# Key binding for turning right") \
    X(trick_modifier_key, TEXT, "d", \
      "# Key binding for doing tricks") \
    X(brake_key, TEXT, "k space down", \
      "# Key binding for braking") \
    X(paddle_key, TEXT, "i up", \
      "# Key binding for paddling (on the ground) and flapping (in the air)") \
    X(jump_key, TEXT, "e", \
      "# Key binding for jumping") \
    X(reset_key, TEXT, "backspace", \
      "# Key binding for resetting the player position") \
    X(follow_view_key, TEXT, "1", \
      "# Key binding for the \"Follow\" camera mode") \
    X(behind_view_key, TEXT, "2", \
      "# Key binding for the \"Behind\" camera mode") \
    X(above_view_key, TEXT, "3", \
      "# Key binding for the \"Above\" camera mode") \
    X(view_mode, INT, 1, \
      "# Default view mode. Possible values are\n#\n#   0: Behind\n#   1: Follow\n#   2: Above") \
    X(screenshot_key, TEXT, "=", \
      "# Key binding for taking a screenshot") \
    X(pause_key, TEXT, "p", \
      "# Key binding for pausing the game") \
    X(joystick_paddle_button, INT, 0, \
      "# Joystick button for paddling (numbering starts at 0).\n# Set to -1 to disable.") \
    X(joystick_brake_button, INT, 2, \
      "# Joystick button for braking (numbering starts at 0).\n# Set to -1 to disable.") \
    X(joystick_jump_button, INT, 3, \
      "# Joystick button for jumping (numbering starts at 0)") \
    X(joystick_trick_button, INT, 1, \
      "# Joystick button for doing tricks (numbering starts at 0)") \
    X(joystick_continue_button, INT, 0, \
      "# Joystick button for moving past intro, paused, and \n# game over screens (numbering starts at 0)") \
    X(joystick_x_axis, INT, 0, \
      "# Joystick axis to use for turning (numbering starts at 0)") \
    X(joystick_y_axis, INT, 1, \
      "# Joystick axis to use for paddling/braking (numbering starts at 0)") \
    X(no_audio, BOOL, false, \
      "# If True, then audio in the game is completely disabled.") \
    X(sound_enabled, BOOL, true, \
      "# Use this to turn sound effects on and off.") \
    X(music_enabled, BOOL, true, \
      "# Use this to turn music on and off.") \
    X(sound_volume, INT, 127, \
      "# This controls the sound volume (valid range is 0-127).") \
    X(music_volume, INT, 64, \
      "# This controls the music volume (valid range is 0-127).") \
    X(audio_freq_mode, INT, 1, \
      "# The controls the frequency of the audio.  Valid values are:\n# \n#   0: 11025 Hz\n#   1: 22050 Hz\n#   2: 44100 Hz") \
    X(audio_format_mode, INT, 1, \
      "# This controls the number of bits per sample for the audio.\n# Valid values are:\n#\n#   0: 8 bits\n#   1: 16 bits") \
    X(audio_stereo, BOOL, true, \
      "# Audio will be played in stereo of true, and mono if false") \
    X(audio_buffer_size, INT, 2048, \
      "# [EXPERT] Controls the size of the audio buffer.  \n# Increase the buffer size if you experience choppy audio\n# (at the cost of greater audio latency)") \
    X(display_fps, BOOL, false, \
      "# Set this to true to display the current framerate in Hz.") \
    X(course_detail_level, INT, 75, \
      "# [EXPERT] This controls how accurately the course terrain is \n# rendered. A high value results in greater accuracy at the cost of \n# performance, and vice versa.  This value can be decreased and \n# increased in 10% increments at runtime using the F9 and F10 keys.\n# To better see the effect, activate wireframe mode using the F11 \n# key (this is a toggle).") \
    X(forward_clip_distance, INT, 75, \
      "# Controls how far ahead of the camera the course\n# is rendered.  Larger values mean that more of the course is\n# rendered, resulting in slower performance. Decreasing this \n# value is an effective way to improve framerates.") \
    X(backward_clip_distance, INT, 10, \
      "# [EXPERT] Some objects aren't yet clipped to the view frustum, \n# so this value is used to control how far up the course these \n# objects are drawn.") \
    X(tree_detail_distance, INT, 20, \
      "# [EXPERT] Controls the distance at which trees are drawn with \n# two rectangles instead of one.") \
    X(terrain_blending, BOOL, true, \
      "# Controls the blending of the terrain textures.  Setting this\n# to false will help improve performance.") \
    X(perfect_terrain_blending, BOOL, false, \
      "# [EXPERT] If true, then terrain triangles with three different\n# terrain types at the vertices will be blended correctly\n# (instead of using a faster but imperfect approximation).") \
    X(terrain_envmap, BOOL, true, \
      "# If true, then the ice will be drawn with an \"environment map\",\n# which gives the ice a shiny appearance.  Setting this to false\n# will help improve performance.") \
    X(disable_fog, BOOL, false, \
      "# If true, then fog will be turned off.  Some Linux drivers for the\n# ATI Rage128 seem to have a bug in their fog implementation which\n# makes the screen nearly pure white when racing; if you experience\n# this problem then set this variable to true.") \
    X(draw_kiv_shadow, BOOL, false, \
      "# Set this to true to display Kiv's shadow.  Note that this is a \n# hack and is quite expensive in terms of framerate.\n# [EXPERT] This looks better if your card has a stencil buffer; \n# if compiling use the --enable-stencil-buffer configure option \n# to enable the use of the stencil buffer") \
    X(kiv_sphere_divisions, INT, 6, \
      "# [EXPERT] Higher values result in a more finely subdivided mesh \n# for Kiv, and vice versa.  If you're experiencing low framerates,\n# try lowering this value.") \
    X(kiv_shadow_sphere_divisions, INT, 3, \
      "# [EXPERT] The level of subdivision of Kiv's shadow.") \
    X(draw_particles, BOOL, true, \
      "# Controls the drawing of snow particles that are kicked up as Kiv\n# turns and brakes.  Setting this to false should help improve \n# performance.") \
    X(track_marks, BOOL, true, \
      "# If true, then the players will leave track marks in the snow.") \
    X(ui_snow, BOOL, true, \
      "# If true, then the ui screens will have falling snow.") \
    X(nice_fog, BOOL, true, \
      "# [EXPERT] If true, then the GL_NICEST hint will be used when\n# rendering fog.  On some cards, setting this to false may improve\n# performance.") \
    X(use_cva, BOOL, true, \
      "# [EXPERT] If true, then compiled vertex arrays will be used when\n# drawing the terrain.  Whether or not this helps performance\n# is driver- and card-dependent.") \
    X(cva_hack, BOOL, true, \
      "# Some card/driver combinations render the terrrain incorrectly\n# when using compiled vertex arrays.  This activates a hack \n# to work around that problem.") \
    X(use_sphere_display_list, BOOL, true, \
      "# [EXPERT]  Mesa 3.1 sometimes renders Kiv strangely when display \n# lists are used.  Setting this to false should solve the problem \n# at the cost of a few Hz.") \
    X(do_intro_animation, BOOL, true, \
      "# If false, then the introductory animation sequence will be skipped.") \
    X(mipmap_type, INT, 3, \
      "# [EXPERT] Allows you to control which type of texture\n# interpolation/mipmapping is used when rendering textures.  The\n# values correspond to the following OpenGL settings:\n#\n#  0: GL_NEAREST\n#  1: GL_LINEAR\n#  2: GL_NEAREST_MIPMAP_NEAREST\n#  3: GL_LINEAR_MIPMAP_NEAREST\n#  4: GL_NEAREST_MIPMAP_LINEAR\n#  5: GL_LINEAR_MIPMAP_LINEAR\n#\n# On some cards, you may be able to improve performance by\n# decreasing this number, at the cost of lower image quality.") \
    X(ode_solver, INT, 1, \
      "# Selects the ODE (ordinary differential equation) solver.  \n# Possible values are:\n#\n#   0: Modified Euler     (fastest but least accurate)\n#   1: Runge-Kutta (2,3)\n#   2: Runge-Kutta (4,5)  (slowest but most accurate)") \
    X(fov, INT, 60, \
      "# [EXPERT] Sets the camera field-of-view") \
    X(debug, TEXT, "", \
      "# [EXPERT] Controls the Glissora debugging modes") \
    X(warning_level, INT, 100, \
      "# [EXPERT] Controls the Glissora warning messages") \
    X(write_diagnostic_log, BOOL, false, \
      "# If true, then a file called diagnostic_log.txt will be generated\n# which you should attach to any bug reports you make.\n# To generate the file, set this variable to \"true\", and\n# then run the game so that you reproduce the bug, if possible.")

enum class config_type { TEXT = 0, CHAR = 1, INT = 2, BOOL = 3 };

// One typed getter and setter per parameter, e.g. config_get_x_resolution().
#define GLISSORA_CONFIG_TYPE_TEXT std::string
#define GLISSORA_CONFIG_TYPE_CHAR char
#define GLISSORA_CONFIG_TYPE_INT int
#define GLISSORA_CONFIG_TYPE_BOOL bool
#define GLISSORA_DECLARE_ACCESSORS(name, type, def, comment)        \
    GLISSORA_CONFIG_TYPE_##type config_get_##name();                \
    void config_set_##name(const GLISSORA_CONFIG_TYPE_##type& value);
GLISSORA_CONFIG_PARAMS(GLISSORA_DECLARE_ACCESSORS)
#undef GLISSORA_DECLARE_ACCESSORS

// Fills the table with its defaults and forgets every cached value.
void config_init_defaults();

// Reads the per-user options file (or, on the first run, the legacy
// "glissora.cfg" from the working directory when it is the player's own
// regular file; it is then removed and the options file written). Only its
// `set NAME VALUE` lines are taken, each setting the global variable NAME;
// nothing in the file is run, and every other command is skipped with a
// warning. A parameter nobody knows is set all the same, and a value its
// type does not take (a number, true/false/yes/no/on/off) gives the
// default, each with a warning naming the line. An options file with a
// syntax error is copied aside as "options.txt.broken" (".broken.2" and
// on when that exists), and the game starts with the defaults, which are
// written in its place; the player is told on screen. A syntax error in
// the legacy file is fatal.
void config_read_options();

// Makes data_dir name the game's data (a folder holding glissora_init.tcl):
// the executable's own "data" folder wins, then the installed data
// (share/glissora beside the executable's folder), then the configured
// folder. A configured folder without the data is passed over with a
// warning; when no place holds the data, an existing configured folder
// stays, else "data", and the places looked in are kept (once each) for
// missing_data_dir_message.
void config_resolve_data_dir();

// The data folder of a game installed with its executable in `exe_dir`
// (e.g. "/usr/bin/" gives "/usr/share/glissora"); empty for a root folder.
std::string installed_data_dir(const std::string& exe_dir);

// The fatal error for a data directory that cannot be entered: where to
// set data_dir and, when start-up found the data nowhere, every place it
// looked. The caller appends the system's reason.
std::string missing_data_dir_message(const std::string& data_dir);

// Writes every parameter with its comment to the options file. The file is
// written beside the old one and renamed over it, so a failed write never
// loses the player's settings.
void config_write_options();

// The per-user directory without a trailing separator, and the options file
// in it. Both return false when they cannot be determined.
bool get_user_dir(std::string& dir);
bool get_options_path(std::string& path);

// Registers kiv_get_param and kiv_set_param.
void register_config_commands(Tcl_Interp* interp);
