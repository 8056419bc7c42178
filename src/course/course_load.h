// The one loaded course: its dimensions, slope, elevation and terrain grids,
// normals, terrain vertex array, start point, name and author. Course
// scripts ("course.tcl" in the course's directory) fill it through the
// kiv_ commands registered here; load_course runs such a script and derives
// what the rest of the game reads. Everything handed out stays valid until
// the next load_course.
//
// Grid point (i, j), column i in 0..nx-1 and row j in 0..ny-1, has index
// i + j * nx in every grid and lies at x = i * width / (nx - 1),
// z = -j * length / (ny - 1), y = its elevation: the course runs from
// z = 0 (row 0, where races start) down to z = -length. Each grid cell is
// split into two triangles along the diagonal joining its corners whose
// i + j is even; normals, physics and drawing all use that triangulation.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include <tcl.h>

#include "foundation/math.h"

// Also the order of the friction coefficients and of the terrain textures
// "ice", "rock" and "snow".
enum terrain_type { ice = 0, rock = 1, snow = 2 };
constexpr int num_terrain_types = 3;

// One per grid point, in grid order; handed to OpenGL as interleaved
// vertex, normal and colour arrays with a stride of 36 bytes.
struct terrain_vertex {
    float x, y, z;
    float unused;
    float nx, ny, nz;
    float one;                   // always 1
    unsigned char r, g, b, a;    // 255 each; the terrain renderer may change them
};
static_assert(sizeof(terrain_vertex) == 36);
static_assert(offsetof(terrain_vertex, nx) == 16);
static_assert(offsetof(terrain_vertex, r) == 32);

// Courses are installed in "<data_dir>/courses/<course>"; a player adds
// his own in a folder of courses of his own (set at start-up, "courses" in
// the per-user directory), laid out the same way. An installed course
// hides a player's course of the same name.
void set_player_courses_dir(const std::string& dir);
const std::string& get_player_courses_dir();
std::string installed_course_dir(const std::string& course);
// The installed course's folder when it exists, else the player's when
// that exists, else the installed one's (which then fails to load).
std::string find_course_dir(const std::string& course);

// Loads the course in its folder (find_course_dir): forgets the previous
// course (returning it to its unmirrored state first), resets the course
// settings, fog and lights, evaluates "course.tcl" inside that directory in
// a sandbox (foundation/script_sandbox.h) and derives normals and the
// vertex array. A missing directory or a failing script is a fatal error.
void load_course(const std::string& course);

// load_course for callers that can go on without the course (the loading
// screen): instead of ending the game, it reports what went wrong in
// `error` (the fatal error's text) and returns false, leaving no course
// loaded.
bool try_load_course(const std::string& course, std::string* error);

// Reflects the loaded course left to right when `mirrored` differs from its
// current state. Mirroring twice restores the course exactly.
void set_course_mirroring(bool mirrored);
bool get_course_mirroring();

// Registers the course commands and the tree and item commands.
void register_course_load_commands(Tcl_Interp* interp);

// Derive the per-vertex normals and the vertex array from the grids (load
// and mirroring call them; exposed for the terrain code and the tests).
void compute_course_normals();
void fill_terrain_vertex_array();

// Read access. The grids are empty until a course script has set them.
std::span<const double> get_course_elevations();
std::span<const int> get_course_terrains();
std::span<const vector3> get_course_normals();
std::span<terrain_vertex> get_course_vertex_array();
void get_course_divisions(int* nx, int* ny);
void get_course_dimensions(double* width, double* length);
void get_play_dimensions(double* width, double* length);
double get_course_angle();
void get_start_pt(double* x, double* z);
void set_start_pt(double x, double z);
const std::optional<std::string>& get_course_name();
const std::optional<std::string>& get_course_author();
bool course_is_loaded();

// Changes whenever a course is forgotten or mirrored, so that modules
// holding something derived from the course (indexes, caches) can tell
// that it is stale.
unsigned get_course_generation();

// Where the terrain mesh is settled for when a course loads: the racer's
// eye, which start-up gives; the origin without it.
using course_eye_source = point3 (*)();
void set_course_eye_source(course_eye_source source);

// Called whenever the loaded course is forgotten, before the next one's
// script runs: the owners of per-course data kept elsewhere (the start
// animation, track marks) install one each at start-up. At most eight.
using course_reset_hook = void (*)();
void add_course_reset_hook(course_reset_hook hook);

// The lowest and highest height the relief can have at distance d >= 0
// down the course.
double get_terrain_base_height(double distance);
double get_terrain_max_height(double distance);
