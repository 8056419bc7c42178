/*
 * Sets up the fixed-function OpenGL state for drawing: render modes, projections, clearing,
 * materials and camera-facing quads, plus queries about the driver. set_render_mode applies one
 * row of a table of switches. init_opengl_extensions needs a current context and fills the values
 * that the extension getters return; until then these report no support. reshape stores the window
 * size in the configuration, and the gui functions work out their virtual screen from it, so
 * set_gui_projection follows the latest size.
 */
#include "render/gl_util.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <GL/glu.h>
#include <SDL.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "foundation/frustum.h"

namespace {

// The menus' background, also the clear colour of every frame.
constexpr GLfloat background_colour[4] = {0.48f, 0.63f, 0.90f, 1.0f};

// Here off disables generated texture coordinates, while untouched leaves the two switches as an
// earlier mode set them.
enum class texgen { off, object_linear, untouched };

// The state that differs between modes. Blending, the stencil test and smooth shading are the same
// for each mode, so set_render_mode sets them directly.
struct mode_state {
    bool texture, depth_test, cull, lighting, normalize, alpha_test;
    texgen generation;
    bool colour_material, depth_mask;
    GLenum depth_func;
};

// The numeric value of a render_mode is the index, so rows must keep their places. Row 8 is an
// empty filler that set_render_mode refuses before the lookup. Rows 11 and 13 turn depth writes
// off.
constexpr mode_state mode_table[16] = {
    /* 0 */ {true, false, false, false, false, false, texgen::off, false, true, GL_LESS},
    /* 1 */ {true, false, false, false, false, false, texgen::object_linear, false, true, GL_LESS},
    /* 2 */ {true, false, false, false, false, false, texgen::off, false, true, GL_LESS},
    /* 3 */ {false, false, false, false, false, false, texgen::off, false, true, GL_LESS},
    /* 4 */ {true, true, true, true, false, false, texgen::object_linear, true, true, GL_LEQUAL},
    /* 5 */ {true, true, false, true, false, true, texgen::off, false, true, GL_LESS},
    /* 6 */ {true, true, false, false, false, true, texgen::off, false, true, GL_LESS},
    /* 7 */ {false, true, false, false, false, false, texgen::off, false, true, GL_LESS},
    /* 8 */ {},
    /* 9 */ {false, true, true, true, true, false, texgen::off, false, true, GL_LESS},
    /* 10 */ {false, true, true, false, false, false, texgen::untouched, false, true, GL_LESS},
    /* 11 */ {true, false, false, false, false, false, texgen::off, false, false, GL_LESS},
    /* 12 */ {false, true, false, false, false, false, texgen::off, false, true, GL_LESS},
    /* 13 */ {true, true, false, true, false, false, texgen::off, false, false, GL_LEQUAL},
    /* 14 */ {true, false, false, false, false, true, texgen::off, false, true, GL_LESS},
    /* 15 */ {false, false, false, false, false, false, texgen::off, false, true, GL_LESS},
};

void set_capability(GLenum capability, bool on)
{
    if (on) glEnable(capability);
    else glDisable(capability);
}

// After init_opengl_extensions these two are either both set or both null, so testing one of them
// is enough.
gl_lock_arrays_func lock_arrays = nullptr;
gl_unlock_arrays_func unlock_arrays = nullptr;
bool texture_combine = false;
int texture_units = 0;
// Starts at the largest int, which means no limit until limit_combined_units sets one.
int combined_units_limit = std::numeric_limits<int>::max();

// Looks for the name as a whole word in the space-separated list. A plain strstr would also find a
// name that is just the start of a longer one: GL_EXT_texture matches inside GL_EXT_texture3D, but
// the 3 after it fails the end test and the search moves on.
bool extension_listed(const char* name)
{
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // glGetString gives null when it fails, for example without a current context.
    if (list == nullptr) return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
        // The first test also guards the second: at the start of the list there is no character
        // before p to read.
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[length] == '\0' || p[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

// Turns a failed query into an empty text, since a null would be invalid for the sscanf, printf
// and std::string uses below.
const char* gl_text(GLenum name)
{
    const char* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "";
}

}  // namespace

void set_render_mode(render_mode mode)
{
    const int index = static_cast<int>(mode);
    // A value outside the table, or the filler row, is a programming error and must not reach the
    // lookup.
    if (index < 0 || index > 15 || index == 8) code_not_reached();
    const mode_state& s = mode_table[index];

    set_capability(GL_TEXTURE_2D, s.texture);
    set_capability(GL_DEPTH_TEST, s.depth_test);
    set_capability(GL_CULL_FACE, s.cull);
    set_capability(GL_LIGHTING, s.lighting);
    set_capability(GL_NORMALIZE, s.normalize);
    set_capability(GL_ALPHA_TEST, s.alpha_test);
    glEnable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    if (s.generation != texgen::untouched) {
        set_capability(GL_TEXTURE_GEN_S, s.generation == texgen::object_linear);
        set_capability(GL_TEXTURE_GEN_T, s.generation == texgen::object_linear);
    }
    // Only the generation mode is chosen here. The planes that map object coordinates to texture
    // coordinates are separate state, left as they are.
    if (s.generation == texgen::object_linear) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    }
    set_capability(GL_COLOR_MATERIAL, s.colour_material);
    glDepthMask(s.depth_mask ? GL_TRUE : GL_FALSE);
    glDepthFunc(s.depth_func);
    // Fragments with an alpha below 0.5 are dropped. The threshold has no effect while the test is
    // off, so other modes leave it alone.
    if (s.alpha_test) glAlphaFunc(GL_GEQUAL, 0.5f);
    // No mode turns fog on here. Leaving gui_mode does not bring it back, so code that wants fog
    // enables it again itself.
    if (mode == gui_mode) glDisable(GL_FOG);
    glShadeModel(GL_SMOOTH);
}

void check_gl_error()
{
    // glGetError returns one recorded error and clears it, so a single call reports at most one.
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    print_warning(1, "OpenGL Error: %s", reinterpret_cast<const char*>(gluErrorString(error)));
    std::fflush(stderr);
}

void init_opengl_extensions()
{
    // Clearing both first means that a second call, for instance after the context was recreated,
    // cannot keep addresses the new one does not support.
    lock_arrays = nullptr;
    unlock_arrays = nullptr;
    // The extension list is asked first because SDL_GL_GetProcAddress can return an address for a
    // function the driver does not support.
    if (extension_listed("GL_EXT_compiled_vertex_array")) {
        lock_arrays = reinterpret_cast<gl_lock_arrays_func>(SDL_GL_GetProcAddress("glLockArraysEXT"));
        unlock_arrays = reinterpret_cast<gl_unlock_arrays_func>(SDL_GL_GetProcAddress("glUnlockArraysEXT"));
    }
    if (lock_arrays != nullptr && unlock_arrays != nullptr) {
        debug_message(DEBUG_GL_EXT, "GL_EXT_compiled_vertex_array extension supported");
    } else {
        debug_message(DEBUG_GL_EXT, "GL_EXT_compiled_vertex_array extension NOT supported");
        // One function without the other is useless, so a half-found pair is dropped.
        lock_arrays = nullptr;
        unlock_arrays = nullptr;
    }
    // Combining textures that reference other units came with version 1.4.
    int major = 0, minor = 0;
    // Stays 0 if the driver rejects the query, which leaves combining off.
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // The version text starts with major.minor: 1.4 passes by its minor number, 2.1 by its major,
    // and 1.3 fails. An empty text yields no two numbers and fails too.
    texture_combine = std::sscanf(gl_text(GL_VERSION), "%d.%d", &major, &minor) == 2 &&
                      (major > 1 || minor >= 4) && units >= 2;
    texture_units = units;
}

bool gl_texture_combine() { return texture_combine && combined_units_limit >= 2; }
// With 8 hardware units and a limit of 3 the answer is 3. With a limit of 1 it is 0 rather than 1,
// because combining takes at least two units.
int gl_combined_units() { return gl_texture_combine() ? std::min(texture_units, combined_units_limit) : 0; }
// Kept apart from the hardware count, so it can be set before or after init_opengl_extensions,
// which does not reset it.
void limit_combined_units(int most) { combined_units_limit = most; }

gl_lock_arrays_func gl_lock_arrays() { return lock_arrays; }
gl_unlock_arrays_func gl_unlock_arrays() { return unlock_arrays; }

void print_gl_info()
{
    std::fprintf(stderr, "  vendor: %s\n", gl_text(GL_VENDOR));
    std::fprintf(stderr, "  renderer: %s\n", gl_text(GL_RENDERER));
    std::fprintf(stderr, "  version: %s\n", gl_text(GL_VERSION));
    std::fprintf(stderr, "  extensions:\n");
    const std::string extensions = gl_text(GL_EXTENSIONS);
    std::size_t start = 0;
    while (start < extensions.size()) {
        std::size_t end = extensions.find(' ', start);
        if (end == std::string::npos) end = extensions.size();
        // Two spaces in a row, or one at the end, make an empty item, which is skipped.
        if (end > start) std::fprintf(stderr, "    %s\n", extensions.substr(start, end - start).c_str());
        start = end + 1;
    }

    struct limit { const char* label; GLenum name; };
    constexpr limit limits[] = {
        {"maximum lights", GL_MAX_LIGHTS},
        {"modelview stack depth", GL_MAX_MODELVIEW_STACK_DEPTH},
        {"projection stack depth", GL_MAX_PROJECTION_STACK_DEPTH},
        {"max texture size", GL_MAX_TEXTURE_SIZE},
        {"double buffering", GL_DOUBLEBUFFER},
        {"red bits", GL_RED_BITS},
        {"green bits", GL_GREEN_BITS},
        {"blue bits", GL_BLUE_BITS},
        {"alpha bits", GL_ALPHA_BITS},
        {"depth bits", GL_DEPTH_BITS},
        {"stencil bits", GL_STENCIL_BITS},
    };
    for (const limit& l : limits) {
        // A limit that the driver refuses to report prints as 0.
        GLint value = 0;
        if (l.name == GL_DOUBLEBUFFER) {
            GLboolean flag = GL_FALSE;
            glGetBooleanv(l.name, &flag);
            value = flag;
        } else {
            glGetIntegerv(l.name, &value);
        }
        std::fprintf(stderr, "  %s: %d\n", l.label, value);
    }
    std::fprintf(stderr, "\n");
}

void reshape(int width, int height)
{
    config_set_x_resolution(width);
    config_set_y_resolution(height);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A height of 0 would otherwise divide by zero.
    const double aspect = static_cast<double>(width) / (height > 0 ? height : 1);
    // A field of view or clip distance set to nonsense still gives a
    // projection (and the same one the camera culls with).
    const perspective p =
        sound_perspective({static_cast<double>(config_get_fov()), aspect, 0.1, config_get_forward_clip_distance() + 5.0});
    // The near plane is asked for at 0.1 and the far plane at 5 units beyond the configured clip
    // distance.
    gluPerspective(p.fov, p.aspect, p.near, p.far);
    // Later matrix calls expect the modelview matrix to be current; without this they would change
    // the projection.
    glMatrixMode(GL_MODELVIEW);
}

double gui_scale()
{
    constexpr double design_width = 640, design_height = 480;
    // Sizes below 1 count as 1, so the scale stays above zero and gui_width and gui_height can
    // divide by it.
    const double w = std::max(1, config_get_x_resolution()), h = std::max(1, config_get_y_resolution());
    // The smaller ratio makes the whole 640 by 480 layout fit. A window of 1920 by 1080 gives
    // ratios of 3 and 2.25, so the scale is 2.25 and the virtual screen is about 853 by 480. One
    // side keeps its design length and the other is at least as long as designed.
    return std::min(w / design_width, h / design_height);
}

double gui_width() { return std::max(1, config_get_x_resolution()) / gui_scale(); }

double gui_height() { return std::max(1, config_get_y_resolution()) / gui_scale(); }

void set_gui_projection()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The origin is the bottom left corner, with y pointing up.
    glOrtho(0, gui_width(), 0, gui_height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Moves z 0 to the far plane of this projection, the edge of what is visible; larger z values
    // up to 2 lie nearer.
    glTranslatef(0, 0, -1);
    // Opaque white keeps a colour left by earlier drawing from tinting what follows.
    glColor4f(1, 1, 1, 1);
}

void clear_rendering_context()
{
    // glClear obeys the depth mask. After a mode that turns depth writes off, the old depth values
    // would survive the clear.
    glDepthMask(GL_TRUE);
    glClearColor(background_colour[0], background_colour[1], background_colour[2], background_colour[3]);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void set_material(const colour4& diffuse, const colour4& specular, double specular_exponent)
{
    const GLfloat d[4] = {static_cast<GLfloat>(diffuse.r), static_cast<GLfloat>(diffuse.g),
                          static_cast<GLfloat>(diffuse.b), static_cast<GLfloat>(diffuse.a)};
    const GLfloat s[4] = {static_cast<GLfloat>(specular.r), static_cast<GLfloat>(specular.g),
                          static_cast<GLfloat>(specular.b), static_cast<GLfloat>(specular.a)};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, d);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s);
    // OpenGL accepts exponents from 0 to 128; outside that range it records an error and keeps the
    // old value.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<GLfloat>(specular_exponent));
    // With lighting off the material is ignored and the current colour is used, so setting both
    // gives the diffuse colour either way. With colour material on, the current colour also feeds
    // the material.
    glColor4fv(d);
}

void copy_to_glfloat_array(GLfloat* dest, const double* src, int count)
{
    for (int i = 0; i < count; i++) dest[i] = static_cast<GLfloat>(src[i]);
}

void init_glfloat_array(std::span<GLfloat> dest, std::initializer_list<double> values)
{
    // The sizes must match exactly: more values would write past the end, fewer would leave old
    // ones in place.
    check_assertion(values.size() == dest.size(), "init_glfloat_array: wrong number of values");
    std::size_t i = 0;
    for (double v : values) dest[i++] = static_cast<GLfloat>(v);
}

// Finds the axes of a quad that faces the camera, whose matrix turns camera directions into world
// ones. With use_world_y the quad stays upright and only turns about the vertical; otherwise it
// tilts with the camera.
billboard_frame billboard_frame_for(const matrix4& camera, bool use_world_y)
{
    billboard_frame f;
    f.right = transform_vector(camera, make_vector3(1, 0, 0));
    if (use_world_y) {
        f.up = make_vector3(0, 1, 0);
        // Dropping the vertical part makes right perpendicular to the world's up, and normalising
        // restores the length that this took away, so the quad keeps its width when the camera
        // rolls. For right (1, 0, 0) and up (0, 1, 0) the cross product is (0, 0, 1).
        f.right.y = 0;
        normalise(f.right);
        f.normal = cross_product(f.right, f.up);
    } else {
        f.up = transform_vector(camera, make_vector3(0, 1, 0));
        f.normal = transform_vector(camera, make_vector3(0, 0, 1));
    }
    return f;
}

std::array<point3, 4> billboard_corners(const billboard_frame& frame, const point3& centre, double width,
                                        double height)
{
    std::array<point3, 4> c;
    // Starts half the size left and down from the centre, then goes round the outline. Around the
    // origin with width 2, height 4 and the plain x and y axes, the corners are (-1, -2), (1, -2),
    // (1, 2) and (-1, 2).
    c[0] = move_point(move_point(centre, scale_vector(-width / 2, frame.right)), scale_vector(-height / 2, frame.up));
    c[1] = move_point(c[0], scale_vector(width, frame.right));
    c[2] = move_point(c[1], scale_vector(height, frame.up));
    c[3] = move_point(c[2], scale_vector(-width, frame.right));
    return c;
}

void draw_billboard(const matrix4& camera_to_world, const point3& centre, double width, double height,
                    bool use_world_y, const point2& min_tex, const point2& max_tex)
{
    const billboard_frame frame = billboard_frame_for(camera_to_world, use_world_y);
    const std::array<point3, 4> corners = billboard_corners(frame, centre, width, height);
    // Paired by index with the corners, so min_tex lands at the bottom left and max_tex at the top
    // right. A change to the order in billboard_corners has to be made here too.
    const double s[4] = {min_tex.x, max_tex.x, max_tex.x, min_tex.x};
    const double t[4] = {min_tex.y, min_tex.y, max_tex.y, max_tex.y};
    glBegin(GL_QUADS);
    // Set once, since the current normal applies to each vertex that follows.
    glNormal3f(static_cast<GLfloat>(frame.normal.x), static_cast<GLfloat>(frame.normal.y),
               static_cast<GLfloat>(frame.normal.z));
    for (int k = 0; k < 4; k++) {
        glTexCoord2f(static_cast<GLfloat>(s[k]), static_cast<GLfloat>(t[k]));
        glVertex3f(static_cast<GLfloat>(corners[k].x), static_cast<GLfloat>(corners[k].y),
                   static_cast<GLfloat>(corners[k].z));
    }
    glEnd();
}
