// OpenGL state and helpers every screen shares: the render-state modes
// (each drawing routine selects one instead of switching state piecemeal),
// the error report, the compiled-vertex-array probe, the information dump,
// the viewport and perspective, the frame clear, materials, float arrays
// and camera-facing billboards. Main thread, current context only.
#pragma once

#include <array>
#include <initializer_list>
#include <span>

#include <GL/gl.h>

#include "foundation/math.h"


enum render_mode {
    gui_mode = 0,
    gauge_bars_mode = 1,
    texfont_mode = 2,
    text_mode = 3,
    course_mode = 4,
    trees_mode = 5,
    particles_mode = 6,
    kiv_mode = 9,
    kiv_shadow_mode = 10,
    sky_mode = 11,
    fog_plane_mode = 12,
    track_marks_mode = 13,
};

// Applies the mode's complete set of capabilities, depth mask and function,
// texture-coordinate generation, alpha function and smooth shading. Modes
// 7, 14 and 15 exist without names; 8 and anything outside 0..15 are an
// internal check.
void set_render_mode(render_mode mode);

// Reports one pending OpenGL error as a level-1 warning "OpenGL Error: %s".
void check_gl_error();

// Looks up glLockArraysEXT and glUnlockArraysEXT; both stay null unless the
// context lists GL_EXT_compiled_vertex_array and both are found.
void init_opengl_extensions();
using gl_lock_arrays_func = void (*)(GLint first, GLsizei count);
using gl_unlock_arrays_func = void (*)();
gl_lock_arrays_func gl_lock_arrays();
gl_unlock_arrays_func gl_unlock_arrays();

// Whether two texture units can be combined in one pass, each unit's
// combiner reading any unit's texture (OpenGL 1.4), and how many units
// can (0 when none); set by init_opengl_extensions. limit_combined_units
// caps them whatever the context offers (below two: none), so every
// drawing path can be checked anywhere.
bool gl_texture_combine();
int gl_combined_units();
void limit_combined_units(int most);

// Vendor, renderer, version, extensions and limits to the error stream.
void print_gl_info();

// The reshape handler of every mode: records the size as x_resolution and
// y_resolution, sets the viewport and a perspective of `fov` degrees from
// 0.1 to forward_clip_distance + 5, and leaves the model-view matrix
// current. A zero height is taken as 1.
void reshape(int width, int height);

// Everything drawn flat over the window (menus, the race display) is laid
// out for a 640 x 480 window and scaled by one factor, the smaller of
// width / 640 and height / 480, so a screen fills a larger window as it
// fills the small one. Its layout units are window pixels divided by
// gui_scale(); gui_width() and gui_height() are the window in those units
// (640 x 480 when the window has that shape, wider or taller otherwise),
// so a layout centred on them is centred and one anchored to their edges
// keeps to the window's edges.
double gui_scale();
double gui_width();
double gui_height();

// The projection of everything drawn flat over the window: an orthographic
// box over gui_width() x gui_height(), origin at the bottom left, near -1
// and far 1; the model-view matrix is the identity moved 1 back along z,
// and the colour opaque white. Leaves the model-view matrix current.
void set_gui_projection();

// Depth writes on; clears colour (the UI background), depth and stencil.
void clear_rendering_context();

// Front and back material; the diffuse colour also becomes the current
// colour.
void set_material(const colour4& diffuse, const colour4& specular, double specular_exponent);

void copy_to_glfloat_array(GLfloat* dest, const double* src, int count);
// Fills dest with the values; their number must equal dest's size.
void init_glfloat_array(std::span<GLfloat> dest, std::initializer_list<double> values);

// One textured quad of width x height around `centre`, facing the camera
// (given by its camera-to-world matrix); with `use_world_y` it stays
// upright and turns about the vertical only. Texture coordinates run from
// min_tex (bottom left) to max_tex.
void draw_billboard(const matrix4& camera_to_world, const point3& centre, double width, double height,
                    bool use_world_y, const point2& min_tex, const point2& max_tex);

// The directions a billboard spans and faces, the same for every billboard
// of a frame; and its corners, bottom left first, counter-clockwise: what
// draw_billboard draws, for callers that draw many at once.
struct billboard_frame {
    vector3 right, up, normal;
};
billboard_frame billboard_frame_for(const matrix4& camera_to_world, bool use_world_y);
std::array<point3, 4> billboard_corners(const billboard_frame& frame, const point3& centre, double width,
                                        double height);
