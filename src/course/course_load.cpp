/*
 * Runs a course's Tcl script and turns what it sets into the ground: elevations, terrain types,
 * normals, vertices and the quadtree mesh. The script commands write into one shared course
 * object, and try_load_course resets that object, evaluates the script in the course's directory
 * and then derives normals, vertices and mesh in that order. Commands take effect at once, so the
 * dimensions, angle, scale and base height have to be set before the elevation bitmap is read, and
 * the terrain bitmap comes after it. Mirroring reflects the loaded data in place and rebuilds what
 * depends on it.
 */
#include "course/course_load.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <numbers>
#include <utility>
#include <vector>

#include <unistd.h>

#include "config/config.h"
#include "course/course_light.h"
#include "course/fog.h"
#include "course/quadtree.h"
#include "course/reflection.h"
#include "course/trees.h"
#include "foundation/diag.h"
#include "foundation/script.h"
#include "foundation/script_sandbox.h"
#include "render/image.h"
#include "render/textures.h"
#include "course/surface.h"

namespace {

// Where the player's own courses are; empty for none.
std::string player_courses_dir;

constexpr double default_width = 50;
constexpr double default_length = 130;
constexpr double default_angle = 20;
// The script's angle is clamped to these bounds, which keeps the slope downhill and its tangent
// far from the pole at 90 degrees.
constexpr double min_angle = 5;
constexpr double max_angle = 80;
constexpr int default_base_height_value = 127;

// The ground spans x from 0 to width and z from 0 to -length. The four grids share one layout:
// point (i, j) is at index i + j * nx, with row 0 at z = 0.
struct course_data {
    double width = default_width;
    double length = default_length;
    double play_width = default_width;
    double play_length = default_length;
    double angle = default_angle;
    double elev_scale = 0;   // kept from one course to the next
    int base_height_value = default_base_height_value;
    // -1 stands for no grid, and the code that builds normals, vertices and mesh tests for it.
    int nx = -1, ny = -1;
    std::vector<double> elevations;
    std::vector<int> terrains;
    std::vector<vector3> normals;
    std::vector<terrain_vertex> vertices;
    double start_x = 0, start_z = 0;
    std::optional<std::string> name, author;
    bool loaded = false;
    unsigned generation = 0;    // changes whenever the ground or what stands on it changes
    bool mirrored = false;
};

course_data course;
// Asked for the eye position whenever the mesh is built; null until a source is set.
course_eye_source eye_source = nullptr;

reflection_memo start_memo;

// ------------------------------------------------------------------ images

// Channel 0 of the pixel that maps to grid point (i, j): pixel (x, y) of
// the image, rows in file order, is grid point (nx - 1 - x, ny - 1 - y).
unsigned char grid_pixel(const rgb_image& image, int i, int j)
{
    // Both axes run backwards: in a 4 x 3 image, grid point (0, 0) reads pixel (3, 2), the last
    // one in the file.
    const int x = image.width - 1 - i;
    const int y = image.height - 1 - j;
    return image.data[static_cast<std::size_t>(y) * image.stride() + static_cast<std::size_t>(x) * image.channels];
}

// Picks the nearest of three grey levels: 0 for ice, 127 for rock, 255 for snow. That makes 0 to
// 63 ice, 64 to 191 rock and 192 to 255 snow. At 191 snow and rock are both 64 away, and the
// strict comparison leaves it to rock.
int terrain_of(int p)
{
    const int d_rock = std::abs(p - 127);
    if (255 - p < std::min(p, d_rock)) return snow;
    if (d_rock < p) return rock;
    return ice;
}

double tan_degrees(double angle) { return std::tan(angle * std::numbers::pi / 180.0); }

// ------------------------------------------------------------------ normals

struct grid_offset {
    // Steps in columns (towards larger x) and in rows (towards more negative z).
    int di, dj;
};

constexpr grid_offset up = {0, -1}, down = {0, 1}, left = {-1, 0}, right = {1, 0};
constexpr grid_offset up_left = {-1, -1}, up_right = {1, -1}, down_left = {-1, 1}, down_right = {1, 1};

// The triangles around a grid point, each as its two other corners. An odd
// point (i + j odd) touches the four triangles made with its axis
// neighbours; an even point also lies on the diagonals of its four cells.
constexpr std::pair<grid_offset, grid_offset> odd_triangles[] = {
    {up, left}, {left, down}, {up, right}, {right, down}};
constexpr std::pair<grid_offset, grid_offset> even_triangles[] = {
    {up_left, up},     {up_left, left},     {up_right, up},     {up_right, right},
    {down_left, down}, {down_left, left},   {down_right, down}, {down_right, right}};

// The first and last columns lie exactly on x = 0 and x = width, hence the division by nx - 1: a
// width of 50 over 11 columns puts column 3 at x = 15. At least two rows and columns are needed,
// which elev_cb enforces.
point3 world_point(int i, int j)
{
    return {i * course.width / (course.nx - 1), course.elevations[i + j * course.nx],
            -j * course.length / (course.ny - 1)};
}

bool in_grid(int i, int j) { return i >= 0 && i < course.nx && j >= 0 && j < course.ny; }

// Adds up the unit normals of the triangles that meet at the point and normalises the sum, so each
// triangle counts the same whatever its area.
vector3 vertex_normal(int i, int j)
{
    const bool odd = (i + j) % 2 != 0;
    // i + j decides which triangles meet here, so this choice has to agree with the way the cells
    // are split along their diagonals.
    const std::span<const std::pair<grid_offset, grid_offset>> triangles =
        odd ? std::span<const std::pair<grid_offset, grid_offset>>(odd_triangles)
            : std::span<const std::pair<grid_offset, grid_offset>>(even_triangles);
    const point3 p = world_point(i, j);

    vector3 sum = {0, 0, 0};
    for (auto [a, b] : triangles) {
        // Points on the border lose the triangles that reach outside the grid. Even a corner of a
        // 2 x 2 grid keeps at least one, so the sum is not empty.
        if (!in_grid(i + a.di, j + a.dj) || !in_grid(i + b.di, j + b.dj)) continue;
        // With positive spacings, (A - P) x (B - P) points up exactly when
        // the grid offsets turn counter-clockwise from A to B, seen with
        // rows growing downwards.
        if (a.di * b.dj - a.dj * b.di < 0) std::swap(a, b);
        // For the pair up, left the test above gives 0 * 0 - (-1) * (-1) = -1, so the two are
        // swapped and the product is taken as left x up.
        vector3 n = cross_product(point_difference(world_point(i + a.di, j + a.dj), p),
                                  point_difference(world_point(i + b.di, j + b.dj), p));
        // The y part equals column spacing times row spacing for each of these triangles, whatever
        // the elevations, so it is positive as long as both spacings are.
        check_assertion(n.y > 0, "course normal points down");
        normalise(n);
        sum = add_vectors(sum, n);
    }
    // Each term has a positive y, so the terms cannot cancel out and the length divided by is not
    // zero.
    normalise(sum);
    return sum;
}

// ---------------------------------------------------------------- commands

int parse_double(Tcl_Interp* interp, const char* command, const char* text, double* out, const char* error)
{
    if (Tcl_GetDouble(interp, text, out) != TCL_OK) return script_error(interp, command, error);
    return TCL_OK;
}

// Sets the size of the ground and of the play area, which is the whole ground when the last two
// arguments are left out. The elevation slope and the start point check use the size as it stands
// when their commands run, so this one belongs before them.
int course_dim_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3 && argc != 5) {
        return script_usage_error(interp, argv[0], " <course width> <course length> [<play width> <play length>]");
    }
    double width, length;
    if (parse_double(interp, argv[0], argv[1], &width, ": invalid course width") != TCL_OK) return TCL_ERROR;
    if (parse_double(interp, argv[0], argv[2], &length, ": invalid course length") != TCL_OK) return TCL_ERROR;
    // Stored before the play size is parsed: if that turns out invalid, the command fails with the
    // new width and length already in place.
    course.width = width;
    course.length = length;

    if (argc == 3) {
        course.play_width = width;
        course.play_length = length;
        return TCL_OK;
    }
    double play_width, play_length;
    if (parse_double(interp, argv[0], argv[3], &play_width, ": invalid play width") != TCL_OK) return TCL_ERROR;
    if (parse_double(interp, argv[0], argv[4], &play_length, ": invalid play length") != TCL_OK) return TCL_ERROR;
    course.play_width = play_width;
    course.play_length = play_length;
    return TCL_OK;
}

int angle_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2) return script_usage_error(interp, argv[0], " <angle>");
    double angle;
    if (Tcl_GetDouble(interp, argv[1], &angle) != TCL_OK) return TCL_ERROR;

    // An angle out of range is corrected with a warning and the command still succeeds: 3 becomes
    // 5, and 85 becomes 80.
    if (angle < min_angle) {
        print_warning(20, "course angle is too small. Setting to %f", min_angle);
        angle = min_angle;
    } else if (angle > max_angle) {
        print_warning(20, "course angle is too large. Setting to %f", max_angle);
        angle = max_angle;
    }
    course.angle = angle;
    return TCL_OK;
}

int elev_scale_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2) return script_usage_error(interp, argv[0], " <scale>");
    double scale;
    if (parse_double(interp, argv[0], argv[1], &scale, ": invalid scale") != TCL_OK) return TCL_ERROR;
    // A scale of zero or less fails the command and leaves the earlier scale in force.
    if (scale <= 0) {
        print_warning(20, "%s: scale must be positive", argv[0]);
        return TCL_ERROR;
    }
    course.elev_scale = scale;
    return TCL_OK;
}

int base_height_value_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2) return script_usage_error(interp, argv[0], " <base height>");
    int value;
    if (Tcl_GetInt(interp, argv[1], &value) != TCL_OK) {
        return script_error(interp, argv[0], ": invalid base height");
    }
    // The grey level that lies exactly on the slope: darker pixels end up below it, brighter ones
    // above. It counts only for elevation bitmaps read afterwards.
    course.base_height_value = value;
    return TCL_OK;
}

int elev_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2) return script_usage_error(interp, argv[0], " <elevation bitmap>");
    // The flag is down while try_load_course runs the script, so this concerns calls made after a
    // load. They must not replace the grid under the normals, vertices and mesh derived from it.
    if (course.loaded) {
        print_warning(20, "ignoring %s: course already loaded", argv[0]);
        return TCL_OK;
    }
    const std::optional<rgb_image> image = read_rgb_image(argv[1]);
    if (!image) {
        print_warning(20, "%s: couldn't load %s", argv[0], argv[1]);
        return TCL_ERROR;
    }
    // A single row or column would make the grid spacing a division by zero.
    if (image->width < 2 || image->height < 2) {
        print_warning(20, "%s: elevation bitmap %s must be at least 2 x 2 pixels", argv[0], argv[1]);
        return script_error(interp, argv[0], ": elevation bitmap must be at least 2 x 2 pixels");
    }

    const int nx = image->width, ny = image->height;
    std::vector<double> elevations(static_cast<std::size_t>(nx) * ny);
    // The height lost over the whole length: with the defaults, 130 * tan(20 degrees), about 47.3.
    const double slope = course.length * tan_degrees(course.angle);
    for (int j = 0; j < ny; j++) {
        for (int i = 0; i < nx; i++) {
            const int p = grid_pixel(*image, i, j);
            // The bitmap's relief is laid over the slope. With base 127, scale 10 and the default
            // slope, pixel 255 in row 50 of 100 gives 128 / 255 * 10 - 0.5 * 47.3, about -18.6.
            elevations[i + static_cast<std::size_t>(j) * nx] =
                (p - course.base_height_value) / 255.0 * course.elev_scale - (static_cast<double>(j) / ny) * slope;
        }
    }
    // The grid is replaced only now that the new one is complete, so a failed command leaves the
    // previous one untouched. Heights cached from the old grid are dropped with it.
    course.nx = nx;
    course.ny = ny;
    course.elevations = std::move(elevations);
    invalidate_surface_height_cache();
    return TCL_OK;
}

int terrain_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2) return script_usage_error(interp, argv[0], " <terrain bitmap>");
    const std::optional<rgb_image> image = read_rgb_image(argv[1]);
    if (!image) {
        print_warning(20, "%s: couldn't load %s", argv[0], argv[1]);
        Tcl_AppendResult(interp, argv[0], ": couldn't load ", argv[1], (char*)nullptr);
        return TCL_ERROR;
    }
    // Before an elevation bitmap is read nx and ny are -1, which no image matches, so the terrain
    // cannot come first.
    if (image->width != course.nx || image->height != course.ny) {
        return script_error(interp, argv[0], ": terrain bitmap must have same dimensions as elevation bitmap");
    }

    std::vector<int> terrains(static_cast<std::size_t>(course.nx) * course.ny);
    for (int j = 0; j < course.ny; j++) {
        for (int i = 0; i < course.nx; i++) {
            terrains[i + static_cast<std::size_t>(j) * course.nx] = terrain_of(grid_pixel(*image, i, j));
        }
    }
    course.terrains = std::move(terrains);
    return TCL_OK;
}

// Shared body of the four texture commands, which differ in their usage text and in the binding
// name the texture is loaded under.
int bind_course_texture(Tcl_Interp* interp, int argc, const char* argv[], const char* synopsis, const char* binding)
{
    if (argc != 2) return script_usage_error(interp, argv[0], synopsis);
    if (!load_and_bind_texture(binding, argv[1])) return script_error(interp, argv[0], ": could not load texture");
    return TCL_OK;
}

int bgnd_img_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    return bind_course_texture(interp, argc, argv, " <background image>", "background");
}

int ice_tex_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    return bind_course_texture(interp, argc, argv, " <ice texture>", "ice");
}

int rock_tex_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    return bind_course_texture(interp, argc, argv, " <rock texture>", "rock");
}

int snow_tex_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    return bind_course_texture(interp, argc, argv, " <snow texture>", "snow");
}

int start_pt_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3) return script_usage_error(interp, argv[0], " <x coord> <y coord>");
    double x, y;
    if (parse_double(interp, argv[0], argv[1], &x, ": invalid x coordinate") != TCL_OK) return TCL_ERROR;
    if (parse_double(interp, argv[0], argv[2], &y, ": invalid y coordinate") != TCL_OK) return TCL_ERROR;

    // Both limits are exclusive: with a width of 50, x = 50 is replaced by 0 just as x = 60 is.
    // The course must have its final dimensions by now.
    if (!(x > 0 && x < course.width)) {
        print_warning(20, "%s: x coordinate out of bounds, using 0\n", argv[0]);
        x = 0;
    }
    if (!(y > 0 && y < course.length)) {
        print_warning(20, "%s: y coordinate out of bounds, using 0\n", argv[0]);
        y = 0;
    }
    course.start_x = x;
    // The script counts y as a positive distance down the course, while z falls in that direction:
    // y = 10 is stored as z = -10.
    course.start_z = -y;
    return TCL_OK;
}

int friction_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 4) {
        fprintf(stderr, "Usage: %s <ice> <rock> <snow>", argv[0]);
        return script_usage_error(interp, argv[0], " <ice coeff.> <rock coeff.> <snow coeff.>");
    }
    // All three are parsed before any is applied, so one bad number leaves the coefficients as
    // they were.
    double c[3];
    if (parse_double(interp, argv[0], argv[1], &c[0], ": invalid ice coefficient") != TCL_OK) return TCL_ERROR;
    if (parse_double(interp, argv[0], argv[2], &c[1], ": invalid rock coefficient") != TCL_OK) return TCL_ERROR;
    if (parse_double(interp, argv[0], argv[3], &c[2], ": invalid snow coefficient") != TCL_OK) return TCL_ERROR;
    set_friction_coefficients(c[0], c[1], c[2]);
    return TCL_OK;
}

int course_name_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2) return script_usage_error(interp, argv[0], " <course name>");
    // The optional holds its own string, so the name outlives the argument array, which belongs to
    // the interpreter.
    course.name = argv[1];
    return TCL_OK;
}

int course_author_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2) return script_usage_error(interp, argv[0], " <author's name>");
    course.author = argv[1];
    return TCL_OK;
}

// ------------------------------------------------------------ load and mirror

void reset_course_settings()
{
    // Gives a setting the script leaves out its default instead of the previous course's value.
    // The elevation scale is not reset here.
    reset_tree_and_item_counts();
    course.length = course.play_length = default_length;
    course.angle = default_angle;
    course.width = course.play_width = default_width;
    course.nx = course.ny = -1;
    course.base_height_value = default_base_height_value;
}

// What belongs to a course outside this module (its start animation,
// the tracks left on it) goes with it.
std::array<course_reset_hook, 8> reset_hooks{};

// Drops the ground and what stands on it. It serves both to clear the old course before a load and
// to clean up after a failed one, so it has to cope with grids that are partly filled or empty.
void forget_loaded_course()
{
    // The mesh was built over the grids cleared below, so it goes first.
    reset_course_quadtree();
    course.elevations.clear();
    course.terrains.clear();
    course.normals.clear();
    course.vertices.clear();
    invalidate_surface_height_cache();
    ++course.generation;
    release_tree_and_item_types();
    course.loaded = false;
    // The hooks run last, when the course already counts as not loaded and its grids are empty.
    // Unused slots are null.
    for (course_reset_hook hook : reset_hooks) {
        if (hook != nullptr) hook();
    }
}

void change_directory(const std::string& dir)
{
    if (chdir(dir.c_str()) != 0) fatal_system_error(1, "Couldn't chdir to %s", dir.c_str());
}

// The terrain mesh over the current grids, settled for the player's eye.
void build_terrain_quadtree()
{
    quadtree_grid grid;
    grid.elevations = course.elevations;
    grid.terrains = course.terrains;
    grid.nx = course.nx;
    grid.ny = course.ny;
    // With fewer than two rows or columns there is no spacing to compute, and the division would
    // fail.
    if (course.nx > 1 && course.ny > 1) {
        grid.scale_x = course.width / (course.nx - 1);
        // Negative because rows advance towards negative z.
        grid.scale_z = -course.length / (course.ny - 1);
    }
    // Without an eye source the mesh is settled for an eye at the origin.
    init_course_quadtree(grid, eye_source != nullptr ? eye_source() : point3{0, 0, 0}, config_get_course_detail_level());
}

// Reflects the loaded course from left to right, x becoming width - x. It is its own inverse, so
// the caller has to keep track of which state the course is in.
void mirror_course()
{
    const int nx = course.nx, ny = course.ny;
    for (int j = 0; j < ny; j++) {
        const std::size_t row = static_cast<std::size_t>(j) * nx;
        // Half a row is enough, since each step swaps a pair: with 5 columns, 0 and 4 then 1 and 3
        // change places and column 2 stays.
        for (int i = 0; i < nx / 2; i++) {
            const std::size_t a = row + i, b = row + (nx - 1 - i);
            std::swap(course.elevations[a], course.elevations[b]);
            std::swap(course.terrains[a], course.terrains[b]);
            std::swap(course.normals[a], course.normals[b]);
        }
    }
    // The normals are reflected, not computed afresh: with an even nx a column and its mirror
    // image differ in parity, and vertex_normal would pick the other set of triangles. The middle
    // column of an odd nx needs the sign change too.
    for (vector3& n : course.normals) n.x = -n.x;
    invalidate_surface_height_cache();
    ++course.generation;

    mirror_trees_and_items(course.width);

    // Has to follow the swaps, because the vertices are filled from the elevations and normals.
    fill_terrain_vertex_array();
    reset_course_quadtree();
    if (course.nx > 0 && course.ny > 0) {
        debug_message(DEBUG_QUADTREE, "mirroring quadtree");
        build_terrain_quadtree();
    }

    course.start_x = reflect_x(course.start_x, course.width, start_memo);
}

}  // namespace

// ------------------------------------------------------------------ public

void register_course_load_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_course_dim", course_dim_cb);
    register_script_command(interp, "kiv_angle", angle_cb);
    register_script_command(interp, "kiv_elev_scale", elev_scale_cb);
    register_script_command(interp, "kiv_elev", elev_cb);
    register_script_command(interp, "kiv_terrain", terrain_cb);
    register_script_command(interp, "kiv_bgnd_img", bgnd_img_cb);
    register_script_command(interp, "kiv_ice_tex", ice_tex_cb);
    register_script_command(interp, "kiv_rock_tex", rock_tex_cb);
    register_script_command(interp, "kiv_snow_tex", snow_tex_cb);
    register_script_command(interp, "kiv_start_pt", start_pt_cb);
    register_script_command(interp, "kiv_friction", friction_cb);
    register_script_command(interp, "kiv_course_author", course_author_cb);
    register_script_command(interp, "kiv_course_name", course_name_cb);
    register_script_command(interp, "kiv_base_height_value", base_height_value_cb);
    register_tree_commands(interp);
}

// Replaces the current course. On failure it returns false with the reason in *error, which must
// not be null, and the old course is gone as well, since it is cleared before the new directory is
// entered.
bool try_load_course(const std::string& course_name, std::string* error)
{
    error->clear();
    reset_course_settings();

    // The divisions are already -1 at this point, so no grid points are swapped and no terrain
    // mesh is built; the call leaves the mirrored flag down for the new course.
    set_course_mirroring(false);
    // Returning the old course to its unmirrored state reflects the start
    // point too, so it is reset only afterwards.
    course.start_x = course.start_z = 0;
    // Anything remembered here came from reflecting the previous course's start point and must not
    // be applied to the new one.
    start_memo.valid = false;
    reset_course_lights();
    reset_fog();
    course.name.reset();
    course.author.reset();

    if (course.loaded) forget_loaded_course();

    const std::string saved_dir = current_directory();
    // Looked up before the directory changes, so that relative course paths still resolve against
    // the starting directory.
    const std::string course_dir = find_course_dir(course_name);
    if (chdir(course_dir.c_str()) != 0) {
        *error = "Couldn't chdir to " + course_dir + " (" + std::strerror(errno) + ")";
        // The working directory has not changed yet, so there is nothing to restore.
        return false;
    }

    std::string script_error;
    // Evaluated from inside the course's directory, which lets the script name its bitmaps by
    // relative paths.
    const bool evaluated = eval_file_in_sandbox("./course.tcl", &script_error);
    if (!evaluated) *error = "Error evaluating " + course_dir + "/course.tcl: " + script_error;
    // Done whether or not the script succeeded, so that a broken course does not leave the program
    // in another directory.
    change_directory(saved_dir);
    check_assertion(!Tcl_InterpDeleted(script_interp()), "Tcl interpreter deleted");

    // Every grid point needs a terrain type; the elevation grid may also
    // have been replaced after the terrain was read.
    if (evaluated && course.nx > 0 && course.terrains.size() != course.elevations.size()) {
        *error = "Error evaluating " + course_dir +
                 "/course.tcl: the course needs a terrain bitmap of the elevation bitmap's dimensions";
    }
    // A non-empty message is the failure flag for both the script error and the terrain check.
    if (!error->empty()) {
        // Nothing half-built stays behind: the course counts as not loaded.
        forget_loaded_course();
        return false;
    }

    // The order matters: the normals are computed from the elevations, and the vertex array copies
    // both.
    compute_course_normals();
    fill_terrain_vertex_array();
    invalidate_surface_height_cache();

    // A course without an elevation grid gets no terrain.
    build_terrain_quadtree();
    // Raised last, because from here on the elevation command is ignored.
    course.loaded = true;
    return true;
}

void set_player_courses_dir(const std::string& dir) { player_courses_dir = dir; }

const std::string& get_player_courses_dir() { return player_courses_dir; }

std::string installed_course_dir(const std::string& course)
{
    return config_get_data_dir() + "/courses/" + course;
}

// An installed course wins over a player's course of the same name. If neither directory exists
// the installed path is returned, and it is the one the load error then names.
std::string find_course_dir(const std::string& course)
{
    std::string dir = installed_course_dir(course);
    if (player_courses_dir.empty() || path_is_dir(dir)) return dir;
    const std::string player_dir = player_courses_dir + "/" + course;
    return path_is_dir(player_dir) ? player_dir : dir;
}

void load_course(const std::string& course_name)
{
    std::string error;
    if (!try_load_course(course_name, &error)) fatal_error(1, "%s", error.c_str());
}

void set_course_mirroring(bool mirrored)
{
    // mirror_course toggles, so running it for a state already reached would undo that state.
    if (mirrored == course.mirrored) return;
    // The key frames of the start animation are reflected here once key
    // frames exist (x becomes width - x, yaw changes sign).
    mirror_course();
    // The track marks are reset here once they exist.
    course.mirrored = mirrored;
}

bool get_course_mirroring() { return course.mirrored; }

void compute_course_normals()
{
    // Works from the current elevations and dimensions, and without a grid leaves the normals
    // empty.
    const int nx = course.nx, ny = course.ny;
    std::vector<vector3> normals;
    if (nx > 0 && ny > 0) {
        normals.resize(static_cast<std::size_t>(nx) * ny);
        for (int j = 0; j < ny; j++) {
            for (int i = 0; i < nx; i++) normals[i + static_cast<std::size_t>(j) * nx] = vertex_normal(i, j);
        }
    }
    course.normals = std::move(normals);
}

// Builds one vertex for each grid point, at the same positions as world_point. The normals must
// already be computed for the current grid, as they are read without a size check.
void fill_terrain_vertex_array()
{
    const int nx = course.nx, ny = course.ny;
    std::vector<terrain_vertex> vertices;
    if (nx > 0 && ny > 0) {
        vertices.resize(static_cast<std::size_t>(nx) * ny);
        for (int j = 0; j < ny; j++) {
            for (int i = 0; i < nx; i++) {
                const std::size_t idx = i + static_cast<std::size_t>(j) * nx;
                const vector3& n = course.normals[idx];
                vertices[idx] = {
                    static_cast<float>(static_cast<float>(i) * course.width / (nx - 1)),
                    static_cast<float>(course.elevations[idx]),
                    static_cast<float>(-static_cast<float>(j) * course.length / (ny - 1)),
                    0.0f,
                    static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z),
                    1.0f,
                    255, 255, 255, 255};
            }
        }
    }
    course.vertices = std::move(vertices);
}

// These spans point into the course's own vectors, so one fetched before a load must not be used
// after it.
std::span<const double> get_course_elevations() { return course.elevations; }
std::span<const int> get_course_terrains() { return course.terrains; }
std::span<const vector3> get_course_normals() { return course.normals; }
// Writable, but changes last only until the array is next filled. Mirroring replaces this vector,
// so the span has to be fetched again afterwards.
std::span<terrain_vertex> get_course_vertex_array() { return course.vertices; }

// Both are -1 from the start of a load until an elevation bitmap has been read.
void get_course_divisions(int* nx, int* ny)
{
    *nx = course.nx;
    *ny = course.ny;
}

void get_course_dimensions(double* width, double* length)
{
    *width = course.width;
    *length = course.length;
}

void get_play_dimensions(double* width, double* length)
{
    *width = course.play_width;
    *length = course.play_length;
}

double get_course_angle() { return course.angle; }

void get_start_pt(double* x, double* z)
{
    *x = course.start_x;
    *z = course.start_z;
}

// Takes world coordinates as they are: unlike the script command it checks no bounds and does not
// negate z.
void set_start_pt(double x, double z)
{
    course.start_x = x;
    course.start_z = z;
}

const std::optional<std::string>& get_course_name() { return course.name; }
const std::optional<std::string>& get_course_author() { return course.author; }
bool course_is_loaded() { return course.loaded; }

unsigned get_course_generation() { return course.generation; }

// Takes effect the next time the mesh is built; null goes back to the origin.
void set_course_eye_source(course_eye_source source) { eye_source = source; }

void add_course_reset_hook(course_reset_hook hook)
{
    // Slots fill from the front and are not given back, so the first null one ends the search.
    // Adding the same hook again changes nothing, and a ninth different one finds no room.
    for (course_reset_hook& slot : reset_hooks) {
        if (slot == hook) return;
        if (slot == nullptr) {
            slot = hook;
            return;
        }
    }
    code_not_reached();
}

double get_terrain_base_height(double distance)
{
    // The small tolerance admits a distance that rounding has pushed just below zero.
    check_assertion(distance > -1e-13, "distance should be positive");
    // The height a pixel of value 0 would have at this distance down the slope. With angle 20,
    // base 127 and scale 10, a distance of 100 gives -36.4 - 4.98, about -41.4.
    return -tan_degrees(course.angle) * distance - course.base_height_value / 255.0 * course.elev_scale;
}

double get_terrain_max_height(double distance)
{
    // Pixel values 0 to 255 span exactly one elevation scale, so in the same example the top is
    // about -31.4.
    return get_terrain_base_height(distance) + course.elev_scale;
}
