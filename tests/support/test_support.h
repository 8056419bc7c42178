// Shared helpers for the tests: throw-away directories, an interpreter with
// the configuration table in place, and a hidden OpenGL window.
#pragma once

#include <functional>
#include <string>

#include <tcl.h>

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& contents);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Runs `call` on a thread of its own and waits generously. A call stuck on
// the FIFO `fifo` is released by a writer coming and going, so that the
// test fails instead of hanging.
bool returns_without_a_writer(const std::function<void()>& call, const std::string& fifo);

// A new interpreter installed as script_interp() with the configuration
// table at its defaults; HOME and XDG_DATA_HOME point into a private
// directory so the per-user files of the test never touch the real ones.
class script_env {
public:
    script_env();
    ~script_env();
    script_env(const script_env&) = delete;
    script_env& operator=(const script_env&) = delete;

    Tcl_Interp* interp() const { return interp_; }
    const std::string& home() const { return home_.path(); }

    // Evaluates a script; returns the Tcl status and leaves the result text
    // in `result`.
    int eval(const std::string& script, std::string* result = nullptr) const;
    std::string result() const { return Tcl_GetStringResult(interp_); }

private:
    temp_dir home_;
    Tcl_Interp* interp_;
};

// A hidden SDL window with an OpenGL context, current while the object
// lives. Needs a display (the test command runs Xvfb when there is none).
class gl_window {
public:
    explicit gl_window(int width = 256, int height = 256);
    ~gl_window();
    gl_window(const gl_window&) = delete;
    gl_window& operator=(const gl_window&) = delete;

private:
    void* window_;
    void* context_;
};

// One hidden 256 x 256 OpenGL window for the whole test program, made on
// first use and current from then on. It is never destroyed: the texture
// and font tables keep GL objects of its context until the process ends,
// and closing the display from an exit handler can hang Mesa's software
// renderer (death tests leave through exit).
void use_shared_gl_context();

// What a data script did when run from the build's data folder.
struct data_script_run {
    int status;             // TCL_OK or TCL_ERROR
    std::string result;
    std::string warnings;   // what it printed on the error stream
};

// Runs `script` from the build's data folder in the test's interpreter,
// given the texture and font commands, in the shared GL context: how the
// data scripts load content, apart from the rest of the start-up.
data_script_run run_data_script(script_env& env, const std::string& script);

// The game started once for the whole test program as the player's game
// starts but for its window: the shared GL context, an interpreter of the
// test's own (returned, kept until the process ends), the build's data
// folder with every data script and Kiv's model, silent, its frames timed
// by test_game_clock.
script_env& start_test_game();

// The clock the started game's frames read, in seconds; tests move it.
double& test_game_clock();

// Polygons (triangles, as Mesa hands quads back) that `draw` gives
// OpenGL, counted in feedback mode with room for `capacity` floats; the
// caller sets up the matrices. -1 when the feedback buffer overflowed.
int feedback_polygons(void (*draw)(void* context), void* context, int capacity = 1 << 20);

template <typename Draw>
int feedback_polygons(Draw&& draw, int capacity = 1 << 20)
{
    return feedback_polygons([](void* c) { (*static_cast<Draw*>(c))(); }, &draw, capacity);
}
