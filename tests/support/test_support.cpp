/*
 * Builds the surroundings that tests of the game's code need: scratch directories, a Tcl
 * interpreter, a hidden GL window and a started game. A script_env keeps its home in a temp_dir,
 * and both run_data_script and start_test_game ask for the shared GL window before anything else.
 * State shared across tests sits in statics and globals: the set of live directories, the window,
 * the started game's interpreter and its clock. run_data_script puts the working directory back
 * afterwards, but the environment variables set by a script_env stay set when it goes.
 */
#include "test_support.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "foundation/script.h"
#include "render/fonts.h"
#include "render/textures.h"
#include "runtime/game_mode.h"
#include "runtime/startup.h"
#include "runtime/game_state.h"

namespace {

// Directories still in use. A death test's child leaves through exit()
// without unwinding its stack, so what it made is removed at exit instead.
std::set<std::string>& live_temp_dirs()
{
    static std::set<std::string> dirs;
    return dirs;
}

void remove_live_temp_dirs()
{
    for (const std::string& dir : live_temp_dirs()) {
        // Errors are stored here instead of thrown: an exception leaving an exit handler would
        // terminate the process.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

}  // namespace

temp_dir::temp_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "glissora-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // The set exists before the handler is registered, so it outlives it.
    std::set<std::string>& dirs = live_temp_dirs();
    // The initialiser of a static runs once, so both handlers are registered a single time however
    // many directories are made.
    static const bool cleanup_registered = [] {
        std::atexit(remove_live_temp_dirs);
        // Failed internal checks abort; a death test expecting one would
        // otherwise leave its directories behind.
        std::signal(SIGABRT, [](int sig) {
            remove_live_temp_dirs();
            // With the default action restored first, raising the signal again ends the process by
            // SIGABRT instead of coming back here.
            std::signal(sig, SIG_DFL);
            std::raise(sig);
        });
        return true;
    }();
    (void)cleanup_registered;
    dirs.insert(path_);
}

temp_dir::~temp_dir()
{
    live_temp_dirs().erase(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
    // A failed open leaves the stream failed too, so this one check also covers a path that cannot
    // be opened.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, not an error; file_exists tells a
    // missing file from an empty one.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

script_env::script_env() : interp_(Tcl_CreateInterp())
{
    setenv("HOME", home_.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home_.path() + "/.local/share").c_str(), 1);
    set_script_interp(interp_);
    config_init_defaults();
}

script_env::~script_env()
{
    // A later script_env may have installed its own interpreter, which must stay. The member home_
    // is destroyed after this body, so its directory outlasts the interpreter.
    if (script_interp() == interp_) set_script_interp(nullptr);
    Tcl_DeleteInterp(interp_);
}

int script_env::eval(const std::string& script, std::string* result) const
{
    const int status = Tcl_Eval(interp_, script.c_str());
    if (result != nullptr) *result = Tcl_GetStringResult(interp_);
    return status;
}

gl_window::gl_window(int width, int height)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(SDL_GetError());
    // SDL applies these attributes when it creates the window, so they have to be set before that.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    window_ = SDL_CreateWindow("glissora test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) throw std::runtime_error(SDL_GetError());
    context_ = SDL_GL_CreateContext(static_cast<SDL_Window*>(window_));
    if (context_ == nullptr) throw std::runtime_error(SDL_GetError());
}

gl_window::~gl_window()
{
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Reachable through a global, so the leak checker sees it as kept.
gl_window* shared_gl_window = nullptr;

void use_shared_gl_context()
{
    if (shared_gl_window == nullptr) shared_gl_window = new gl_window(256, 256);
}

data_script_run run_data_script(script_env& env, const std::string& script)
{
    use_shared_gl_context();
    init_textures();
    init_fonts();
    register_texture_commands(env.interp());
    register_font_commands(env.interp());
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(GLISSORA_BUILD_DIR "/data");
    testing::internal::CaptureStderr();
    data_script_run run;
    run.status = env.eval(script, &run.result);
    run.warnings = testing::internal::GetCapturedStderr();
    std::filesystem::current_path(here);
    return run;
}

double& test_game_clock()
{
    static double clock = 0;
    return clock;
}

script_env& start_test_game()
{
    use_shared_gl_context();
    // Reachable through a global, so the leak checker sees it as kept.
    static script_env* env = new script_env;
    game_start start;
    start.data_dir = GLISSORA_BUILD_DIR "/data";
    start_game(start);
    // The clock is read afresh at each call, so a value written through the reference from
    // test_game_clock counts from the next read on.
    set_clock_source([] { return test_game_clock(); });
    return *env;
}

int feedback_polygons(void (*draw)(void* context), void* context, int capacity)
{
    std::vector<GLfloat> buffer(static_cast<std::size_t>(capacity));
    // OpenGL wants the buffer before feedback mode is entered. Leaving the mode returns how many
    // floats were written, or a negative number if they did not fit.
    glFeedbackBuffer(capacity, GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw(context);
    const GLint size = glRenderMode(GL_RENDER);
    if (size < 0) return -1;
    int polygons = 0;
    for (GLint k = 0; k < size;) {
        const auto token = static_cast<GLint>(buffer[k++]);
        if (token == GL_POLYGON_TOKEN) {
            // A polygon is its token, a vertex count and three floats per vertex. For a triangle k
            // stands on the count 3 and moves by 3 * 3 + 1 = 10, on to the next token.
            k += 3 * static_cast<GLint>(buffer[k]) + 1;
            polygons++;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            k += 1;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            k += 3;
        } else {   // line tokens
            // A line has two vertices of three floats and no count.
            k += 6;
        }
    }
    return polygons;
}

bool returns_without_a_writer(const std::function<void()>& call, const std::string& fifo)
{
    // The explicit policy forces a real thread; a deferred call would not start until waited for.
    // An exception from the call stays in the future, so it counts as having returned.
    std::future<void> done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return true;
    // Without O_NONBLOCK this open would itself hang when nobody is reading the FIFO; with it, it
    // fails at once. The wait below then lets the call finish before its captured references go.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    done.wait();
    return false;
}
