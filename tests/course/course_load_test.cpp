// Course commands, the load sequence, normals, the vertex array and
// mirroring, through the real interpreter and load_course.
#include <cmath>
#include <filesystem>
#include <cstring>
#include <numbers>

#include <GL/gl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "course/course_load.h"
#include "course/trees.h"
#include "foundation/script.h"
#include "course/surface.h"
#include "test_course.h"

using ::testing::ExitedWithCode;
using ::testing::ContainsRegex;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// The course angle is kept in degrees while std::tan takes radians. At the default 20 degrees this
// gives about 0.364, so the default 130 long course drops about 47.3.
double tan_deg(double a) { return std::tan(a * std::numbers::pi / 180.0); }

// A regular expression matching `text` literally.
std::string literally(const std::string& text)
{
    // Puts a backslash before each character that has a meaning in a regular expression, the
    // backslash itself included, so course.tcl becomes course\.tcl. Newlines and angle brackets
    // pass through unchanged, which lets whole usage messages be matched.
    std::string out;
    for (char c : text) {
        if (std::strchr(".[]()*+?{}|^$\\", c) != nullptr) out += '\\';
        out += c;
    }
    return out;
}

// Adds the prefix and one closing newline. Where the game's own text already ends in a newline, as
// for kiv_start_pt, the expected output therefore ends in two.
std::string warning(const std::string& text) { return "%%% glissora warning: " + text + "\n"; }

// Fixture shared by the tests below. GoogleTest builds a new object for each test, but the course
// is read through free functions whose state lives outside the fixture. A test that depends on
// dimensions or a scale therefore sets them itself or reads back the current value.
class CourseLoadTest : public ::testing::Test {
protected:
    // Evaluates a script outside any load and returns its status; the
    // result text and what went to the error stream are kept.
    int run(const std::string& script)
    {
        // GoogleTest allows one stderr capture at a time, so run must not be called between a
        // test's own CaptureStderr and GetCapturedStderr.
        CaptureStderr();
        const int status = env.eval(script, &result);
        errors = GetCapturedStderr();
        return status;
    }

    // Copies the height grid, so the returned values stay as they are when a later load or
    // mirroring changes the course. Grid point (i, j) is at index i + nx * j.
    std::vector<double> elevations() const
    {
        auto e = get_course_elevations();
        return {e.begin(), e.end()};
    }

    course_env env;
    // Overwritten by each run, so a test must check it before running the next script.
    std::string result;
    // Also overwritten by each run. Tests that capture the output of load_course store it here
    // themselves.
    std::string errors;
};

TEST_F(CourseLoadTest, FlatImageGivesRowsFallingBySlopeOverNy)
{
    env.add_flat_course("c", 3, 3);
    load_course("c");

    int nx, ny;
    get_course_divisions(&nx, &ny);
    ASSERT_EQ(nx, 3);
    ASSERT_EQ(ny, 3);
    // The script sets neither length nor angle, so the defaults of 130 and 20 degrees apply. Row j
    // lies at j / ny of the full drop: with three rows the last one is at 2/3 of 47.3, about
    // -31.5, and not at the bottom of the slope.
    const double drop = 130 * tan_deg(20);
    for (int j = 0; j < 3; j++) {
        for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(elevations()[i + 3 * j], -(j / 3.0) * drop) << i << "," << j;
    }
}

TEST_F(CourseLoadTest, ImagePixelsMapMirroredOntoTheGrid)
{
    // Pixel (x, y) in file order is grid point (nx - 1 - x, ny - 1 - y).
    test_image elev = make_test_image(3, 2, 1, 127);
    // Lands on grid point (2, 1), the last column of the second row. The other marked pixel, (2,
    // 1), lands on grid point (0, 0), so a missing flip on either axis moves both values.
    elev.at(0, 0) = 255;
    elev.at(2, 1) = 0;
    env.add_course("c", elev, make_test_image(3, 2, 1, 255), "kiv_elev_scale 10\nkiv_angle 30\nkiv_course_dim 20 60");
    load_course("c");

    // Row 1 of 2 lies half the drop down, 60 * tan 30 / 2 or about 17.32. Relief is (pixel - 127)
    // / 255 * scale, so pixel 255 adds about 5.02 and pixel 0 takes away about 4.98.
    const double drop = 60 * tan_deg(30) / 2;
    EXPECT_DOUBLE_EQ(elevations()[2 + 3 * 1], 128 / 255.0 * 10 - drop);
    EXPECT_DOUBLE_EQ(elevations()[0], -127 / 255.0 * 10);
    // These two grid points come from untouched pixels of value 127, which is the default base
    // height value. They have no relief and show the slope alone.
    EXPECT_DOUBLE_EQ(elevations()[1], 0);
    EXPECT_DOUBLE_EQ(elevations()[1 + 3], -drop);
}

TEST_F(CourseLoadTest, BaseHeightValueShiftsTheRelief)
{
    // Scale 51 makes one pixel step worth 0.2. Pixel 100 over base value 50 then stands at 50 *
    // 0.2 = 10, pixel 0 would stand at -10 and pixel 255 at 205 * 0.2 = 41.
    env.add_course("c", make_test_image(2, 2, 1, 100), make_test_image(2, 2, 1, 255),
                   "kiv_elev_scale 51\nkiv_base_height_value 50");
    load_course("c");
    EXPECT_DOUBLE_EQ(elevations()[0], 10.0);
    EXPECT_DOUBLE_EQ(get_terrain_base_height(0), -10.0);
    EXPECT_DOUBLE_EQ(get_terrain_max_height(0), 41.0);
    // The lowest possible height follows the slope: 100 along the course it is 36.4 lower, at
    // about -46.4.
    EXPECT_DOUBLE_EQ(get_terrain_base_height(100), -tan_deg(20) * 100 - 10.0);
    // Even a tiny negative distance ends the program, so callers must clamp rounding errors to
    // zero before they ask.
    EXPECT_DEATH(get_terrain_base_height(-1e-12), "distance should be positive");
}

TEST_F(CourseLoadTest, TerrainTypesFromChannelZero)
{
    struct terrain_case {
        int value;
        int terrain;
    };
    // The values sit on both sides of each limit: 0 to 63 is ice, 64 to 191 is rock and 192 to 255
    // is snow.
    const terrain_case cases[] = {{0, ice}, {63, ice}, {64, rock}, {127, rock}, {128, rock},
                                  {191, rock}, {192, snow}, {255, snow}};
    const int n = std::size(cases);
    // One row of the picture; column x lands in grid column n - 1 - x.
    test_image terrain = make_test_image(n, 2, 3, 0);
    // The picture has two rows because an elevation bitmap must be at least 2 x 2 and the terrain
    // must match it. File row 1 is grid row 0, so the results can be read from the first n entries
    // of the terrain grid.
    for (int x = 0; x < n; x++) {
        terrain.at(x, 1, 0) = static_cast<unsigned char>(cases[x].value);
        terrain.at(x, 1, 1) = 255;   // other channels are ignored
    }
    // The elevation image has the same n x 2 size, since a terrain bitmap of any other size is
    // refused.
    env.add_course("c", make_test_image(n, 2, 1, 127), terrain);
    load_course("c");

    for (int x = 0; x < n; x++) EXPECT_EQ(get_course_terrains()[n - 1 - x], cases[x].terrain) << cases[x].value;
}

TEST_F(CourseLoadTest, AngleIsKeptWithinFiveToEighty)
{
    struct angle_case {
        const char* value;
        double angle;
        // Null where the angle is accepted as given and nothing may be printed.
        const char* warning;
    };
    // Both limits are themselves allowed; a value beyond them is replaced by the limit with a
    // warning, and the command still succeeds. The last case leaves the angle at 80, which the
    // check after the loop relies on.
    const angle_case cases[] = {
        {"4", 5, "course angle is too small. Setting to 5.000000"},
        {"5", 5, nullptr},
        {"33.5", 33.5, nullptr},
        {"80", 80, nullptr},
        {"80.01", 80, "course angle is too large. Setting to 80.000000"},
    };
    for (const angle_case& c : cases) {
        EXPECT_EQ(run(std::string("kiv_angle ") + c.value), TCL_OK);
        EXPECT_EQ(get_course_angle(), c.angle) << c.value;
        EXPECT_EQ(errors, c.warning ? warning(c.warning) : "") << c.value;
    }

    // Text that is not a number is an error and not clamped, and the angle keeps the 80 set by the
    // last case above.
    EXPECT_EQ(run("kiv_angle steep"), TCL_ERROR);
    EXPECT_EQ(result, "expected floating-point number but got \"steep\"");
    EXPECT_EQ(get_course_angle(), 80);
}

TEST_F(CourseLoadTest, UsageAndParseMessages)
{
    struct message_case {
        const char* script;
        const char* result;
    };
    // When a number can't be parsed, Tcl's own message comes first and the command's text follows
    // with no space or newline between them. The expected strings look run together for that
    // reason.
    const message_case cases[] = {
        {"kiv_course_dim 40 100 30",
         "kiv_course_dim: invalid number of arguments\nUsage: kiv_course_dim <course width> <course length> "
         "[<play width> <play length>]"},
        {"kiv_course_dim x 100", "expected floating-point number but got \"x\"kiv_course_dim: invalid course width"},
        {"kiv_course_dim 40 y", "expected floating-point number but got \"y\"kiv_course_dim: invalid course length"},
        {"kiv_course_dim 40 100 p 90", "expected floating-point number but got \"p\"kiv_course_dim: invalid play width"},
        {"kiv_course_dim 40 100 30 q", "expected floating-point number but got \"q\"kiv_course_dim: invalid play length"},
        {"kiv_angle", "kiv_angle: invalid number of arguments\nUsage: kiv_angle <angle>"},
        {"kiv_elev_scale", "kiv_elev_scale: invalid number of arguments\nUsage: kiv_elev_scale <scale>"},
        {"kiv_elev_scale big", "expected floating-point number but got \"big\"kiv_elev_scale: invalid scale"},
        {"kiv_base_height_value", "kiv_base_height_value: invalid number of arguments\nUsage: kiv_base_height_value "
                                  "<base height>"},
        {"kiv_base_height_value 1.5", "expected integer but got \"1.5\"kiv_base_height_value: invalid base height"},
        {"kiv_elev a b", "kiv_elev: invalid number of arguments\nUsage: kiv_elev <elevation bitmap>"},
        {"kiv_terrain", "kiv_terrain: invalid number of arguments\nUsage: kiv_terrain <terrain bitmap>"},
        {"kiv_bgnd_img", "kiv_bgnd_img: invalid number of arguments\nUsage: kiv_bgnd_img <background image>"},
        {"kiv_ice_tex", "kiv_ice_tex: invalid number of arguments\nUsage: kiv_ice_tex <ice texture>"},
        {"kiv_rock_tex", "kiv_rock_tex: invalid number of arguments\nUsage: kiv_rock_tex <rock texture>"},
        {"kiv_snow_tex", "kiv_snow_tex: invalid number of arguments\nUsage: kiv_snow_tex <snow texture>"},
        {"kiv_snow_tex /nowhere/snow.rgb", "kiv_snow_tex: could not load texture"},
        {"kiv_start_pt 1", "kiv_start_pt: invalid number of arguments\nUsage: kiv_start_pt <x coord> <y coord>"},
        {"kiv_start_pt a 1", "expected floating-point number but got \"a\"kiv_start_pt: invalid x coordinate"},
        {"kiv_start_pt 1 b", "expected floating-point number but got \"b\"kiv_start_pt: invalid y coordinate"},
        {"kiv_friction 1 2", "kiv_friction: invalid number of arguments\nUsage: kiv_friction <ice coeff.> <rock coeff.> "
                             "<snow coeff.>"},
        {"kiv_friction i 1 1", "expected floating-point number but got \"i\"kiv_friction: invalid ice coefficient"},
        {"kiv_friction 1 r 1", "expected floating-point number but got \"r\"kiv_friction: invalid rock coefficient"},
        {"kiv_friction 1 1 s", "expected floating-point number but got \"s\"kiv_friction: invalid snow coefficient"},
        {"kiv_course_name", "kiv_course_name: invalid number of arguments\nUsage: kiv_course_name <course name>"},
        {"kiv_course_author a b",
         "kiv_course_author: invalid number of arguments\nUsage: kiv_course_author <author's name>"},
    };
    for (const message_case& c : cases) {
        // Each script is run on its own outside a load, so a wrong argument count for kiv_elev is
        // reported there too.
        EXPECT_EQ(run(c.script), TCL_ERROR) << c.script;
        EXPECT_EQ(result, c.result) << c.script;
    }
}

TEST_F(CourseLoadTest, CourseDimensionsAndPlayArea)
{
    // With two arguments the play area takes the size of the whole course.
    ASSERT_EQ(run("kiv_course_dim 40 100"), TCL_OK);
    double w, l;
    get_course_dimensions(&w, &l);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(l, 100);
    get_play_dimensions(&w, &l);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(l, 100);

    // With four arguments the play area is set apart from the course, here 30 x 150 inside 60 x
    // 200.
    ASSERT_EQ(run("kiv_course_dim 60 200 30 150"), TCL_OK);
    get_course_dimensions(&w, &l);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(l, 200);
    get_play_dimensions(&w, &l);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(l, 150);

    // Width and length are set before the play area is read.
    EXPECT_EQ(run("kiv_course_dim 70 210 bad 150"), TCL_ERROR);
    get_course_dimensions(&w, &l);
    EXPECT_EQ(w, 70);
    // The failed command has changed the course but not the play area, which still has the 30 from
    // the command before. An error in kiv_course_dim does not undo what was already stored.
    get_play_dimensions(&w, &l);
    EXPECT_EQ(w, 30);
}

TEST_F(CourseLoadTest, StartPointBounds)
{
    // The bounds are taken from the course dimensions, so these must be set before the start point
    // is checked.
    ASSERT_EQ(run("kiv_course_dim 50 130"), TCL_OK);
    struct start_case {
        const char* args;
        double x, z;
        std::string errors;
    };
    // A coordinate may be 0 but must be less than the width or length: 49.5 passes and 50 does
    // not. The script gives y down the slope as a positive number and it is stored as negative z,
    // so 10 becomes -10. Each coordinate falls back to 0 by itself, and the command succeeds
    // either way.
    const start_case cases[] = {
        {"25 10", 25, -10, ""},
        {"0 10", 0, -10, warning("kiv_start_pt: x coordinate out of bounds, using 0\n")},
        {"50 10", 0, -10, warning("kiv_start_pt: x coordinate out of bounds, using 0\n")},
        {"49.5 129.5", 49.5, -129.5, ""},
        {"20 130", 20, 0, warning("kiv_start_pt: y coordinate out of bounds, using 0\n")},
        {"-1 -1", 0, 0,
         warning("kiv_start_pt: x coordinate out of bounds, using 0\n") +
             warning("kiv_start_pt: y coordinate out of bounds, using 0\n")},
    };
    for (const start_case& c : cases) {
        EXPECT_EQ(run(std::string("kiv_start_pt ") + c.args), TCL_OK);
        double x, z;
        get_start_pt(&x, &z);
        EXPECT_EQ(x, c.x) << c.args;
        EXPECT_EQ(z, c.z) << c.args;
        EXPECT_EQ(errors, c.errors) << c.args;
    }
}

TEST_F(CourseLoadTest, ElevationScaleMustBePositiveAndSurvivesTheNextCourse)
{
    ASSERT_EQ(run("kiv_elev_scale 12.5"), TCL_OK);
    // A refused scale fails with an empty result, as the reason goes to the error stream only. The
    // 12.5 set before stays in force.
    for (const char* bad : {"0", "-3"}) {
        EXPECT_EQ(run(std::string("kiv_elev_scale ") + bad), TCL_ERROR);
        EXPECT_EQ(result, "");
        EXPECT_EQ(errors, warning("kiv_elev_scale: scale must be positive"));
    }
    // The difference between the highest and lowest possible height is the scale, whatever the
    // base height value: 12.5 * (255 - b) / 255 plus 12.5 * b / 255. Other tests use this to read
    // the scale back.
    EXPECT_DOUBLE_EQ(get_terrain_max_height(0) - get_terrain_base_height(0), 12.5);

    // A course that never sets the scale keeps the previous one.
    env.add_course("c", make_test_image(2, 2, 1, 255), make_test_image(2, 2, 1, 255));
    load_course("c");
    // The base height value is 127, so white pixels rise 128 / 255 of the kept scale, about 6.27.
    EXPECT_DOUBLE_EQ(elevations()[0], 128 / 255.0 * 12.5);
}

// Runs `checks` inside a course load (where kiv_elev works), each check a
// command whose status and result land in the array ::status and ::result
// under the check's name.
std::string checked(const std::vector<std::pair<std::string, std::string>>& checks)
{
    // The catch lets the script go on after a failing command, so a single load can hold a whole
    // sequence of checks. kiv_test_keep carries each value out to the main interpreter, where the
    // test reads it. Tcl passes $r as one word, so messages with spaces arrive whole. A command
    // must have balanced braces, because it is placed inside a pair.
    std::string script;
    for (const auto& [name, command] : checks) {
        script += "set s [catch {" + command + "} r]\n";
        script += "kiv_test_keep status(" + name + ") $s\nkiv_test_keep result(" + name + ") $r\n";
    }
    return script;
}

TEST_F(CourseLoadTest, ElevationImageChecks)
{
    env.data().add_image("c", "row.rgb", make_test_image(5, 1, 1, 127));
    env.data().add_image("c", "column.rgb", make_test_image(1, 4, 1, 127));
    env.data().add_image("c", "five.rgb", make_test_image(5, 4, 1, 127));
    env.data().add_image("c", "four.rgb", make_test_image(4, 4, 1, 200));
    env.data().add_image("c", "terrain.rgb", make_test_image(4, 4, 1, 255));
    // The order matters: a good image, three that are refused, then a 4 x 4 terrain that must fail
    // against the surviving 5 x 4 grid. Only after four.rgb has replaced that grid does the same
    // terrain fit.
    env.data().add_course("c", checked({{"five", "kiv_elev five.rgb"},
                                        {"row", "kiv_elev row.rgb"},
                                        {"column", "kiv_elev column.rgb"},
                                        {"missing", "kiv_elev missing.rgb"},
                                        {"divisions", "kiv_terrain terrain.rgb"},
                                        {"four", "kiv_elev four.rgb"},
                                        {"terrain", "kiv_terrain terrain.rgb"}}));
    // The capture surrounds the whole load, so the warnings of all the checks come as one text in
    // script order.
    CaptureStderr();
    load_course("c");
    errors = GetCapturedStderr();

    const auto var = [&](const char* array, const char* name) {
        const char* value = Tcl_GetVar2(env.interp(), array, name, TCL_GLOBAL_ONLY);
        // A std::string must not be built from a null pointer, so a check that never ran shows up
        // as a readable mismatch.
        return std::string(value != nullptr ? value : "<unset>");
    };
    EXPECT_EQ(var("status", "five"), "0");
    for (const char* name : {"row", "column"}) {
        EXPECT_EQ(var("status", name), "1") << name;
        EXPECT_EQ(var("result", name), "kiv_elev: elevation bitmap must be at least 2 x 2 pixels") << name;
    }
    EXPECT_EQ(var("status", "missing"), "1");
    // A missing elevation file leaves the result empty and is named only in the warning, whereas
    // kiv_terrain reports a missing file in both places.
    EXPECT_EQ(var("result", "missing"), "");
    EXPECT_EQ(errors, warning("kiv_elev: elevation bitmap row.rgb must be at least 2 x 2 pixels") +
                          warning("kiv_elev: elevation bitmap column.rgb must be at least 2 x 2 pixels") +
                          warning("kiv_elev: couldn't load missing.rgb"));
    // The rejected images left the 5 x 4 grid in place; the second good
    // image replaced it.
    EXPECT_EQ(var("status", "divisions"), "1");
    // The 4 x 4 terrain had been refused just before, which shows that the 5 x 4 grid was still in
    // use; from here on the grid is 4 x 4.
    EXPECT_EQ(var("status", "four"), "0");
    EXPECT_EQ(var("status", "terrain"), "0");
    int nx, ny;
    get_course_divisions(&nx, &ny);
    EXPECT_EQ(nx, 4);
    EXPECT_EQ(ny, 4);
    EXPECT_EQ(get_course_elevations().size(), 16u);
    // Pixel 200 is 73 above the base value 127. The script sets no scale and an earlier test may
    // have left one, so the scale is read back as the greatest height minus the least.
    EXPECT_DOUBLE_EQ(elevations()[0], 73 / 255.0 * (get_terrain_max_height(0) - get_terrain_base_height(0)));
}

TEST_F(CourseLoadTest, TerrainImageMustMatchTheElevationGrid)
{
    env.data().add_image("c", "five.rgb", make_test_image(5, 4, 1, 127));
    env.data().add_image("c", "four.rgb", make_test_image(4, 4, 1, 127));
    // Before any elevation image nx is -1.
    env.data().add_course("c", checked({{"early", "kiv_terrain five.rgb"},
                                        {"elev", "kiv_elev five.rgb"},
                                        {"narrow", "kiv_terrain four.rgb"},
                                        {"missing", "kiv_terrain none.rgb"},
                                        {"good", "kiv_terrain five.rgb"}}));
    // The checks run in the order they are listed: before any grid exists, against a grid of
    // another width, with no file, and at last with a matching picture.
    CaptureStderr();
    load_course("c");
    errors = GetCapturedStderr();

    const auto var = [&](const char* array, const char* name) {
        return std::string(Tcl_GetVar2(env.interp(), array, name, TCL_GLOBAL_ONLY));
    };
    // A terrain that comes too early gets the same message as one of the wrong size, because a
    // grid width of -1 matches no picture.
    const std::string mismatch = "kiv_terrain: terrain bitmap must have same dimensions as elevation bitmap";
    EXPECT_EQ(var("status", "early"), "1");
    EXPECT_EQ(var("result", "early"), mismatch);
    EXPECT_EQ(var("status", "narrow"), "1");
    EXPECT_EQ(var("result", "narrow"), mismatch);
    EXPECT_EQ(var("status", "missing"), "1");
    EXPECT_EQ(var("result", "missing"), "kiv_terrain: couldn't load none.rgb");
    // The two size mismatches are reported through the command's result alone; only the missing
    // file also prints a warning.
    EXPECT_EQ(errors, warning("kiv_terrain: couldn't load none.rgb"));
    // This last picture is also what lets load_course finish, since a course without a matching
    // terrain bitmap is a fatal error.
    EXPECT_EQ(var("status", "good"), "0");
}

TEST_F(CourseLoadTest, ElevationIsIgnoredOnceACourseIsLoaded)
{
    env.add_flat_course("c", 3, 3);
    load_course("c");
    // load_course has returned to the former working directory by now, so the image needs its full
    // path.
    const std::string dir = env.data().course_dir("c");
    // The command warns and still returns TCL_OK, so the script that calls it is not stopped.
    EXPECT_EQ(run("kiv_elev " + dir + "/elev.rgb"), TCL_OK);
    EXPECT_EQ(errors, warning("ignoring kiv_elev: course already loaded"));
}

TEST_F(CourseLoadTest, FrictionNameAuthorAndTextures)
{
    // With one argument kiv_friction prints a short usage line on the error stream, without the
    // warning prefix or a newline.
    EXPECT_EQ(run("kiv_friction 1"), TCL_ERROR);
    EXPECT_EQ(errors, "Usage: kiv_friction <ice> <rock> <snow>");

    const std::string dir = env.data().path();
    // One picture serves all four texture commands. It lies outside the course directory, so the
    // script names it by its full path.
    write_sgi_image(dir + "/t.rgb", make_test_image(4, 4, 3, 90));
    env.add_flat_course("c", 3, 3,
                        "kiv_friction 0.1 0.2 0.3\nkiv_course_name {Herring Run}\nkiv_course_author Kiv\n"
                        "kiv_ice_tex " + dir + "/t.rgb\nkiv_rock_tex " + dir + "/t.rgb\n"
                        "kiv_snow_tex " + dir + "/t.rgb\nkiv_bgnd_img " + dir + "/t.rgb");
    load_course("c");
    EXPECT_EQ(get_friction_coefficients(), (std::array<double, 3>{0.1, 0.2, 0.3}));
    EXPECT_EQ(get_course_name(), "Herring Run");
    EXPECT_EQ(get_course_author(), "Kiv");
    for (const char* binding : {"ice", "rock", "snow", "background"}) {
        // The id itself is not checked, only that a texture is bound under the name.
        GLuint id;
        EXPECT_TRUE(get_texture_binding(binding, &id)) << binding;
    }

    // The next course starts without name and author.
    env.add_flat_course("d", 3, 3);
    load_course("d");
    // An unset name is an empty optional and not an empty string, so callers must test for it
    // before use.
    EXPECT_FALSE(get_course_name().has_value());
    EXPECT_FALSE(get_course_author().has_value());
}

TEST_F(CourseLoadTest, LoadStartsFromTheDefaults)
{
    // Each value here differs from its default, so anything that leaked into the next course would
    // show.
    env.add_flat_course("a", 4, 4, "kiv_course_dim 80 300 60 280\nkiv_angle 40\nkiv_base_height_value 10\nkiv_elev_scale 10",
                        "kiv_start_pt 30 20");
    load_course("a");
    // Moves the start point from x = 30 to 80 - 30 = 50, which gives the next load a mirrored
    // state to undo.
    set_course_mirroring(true);

    env.add_flat_course("b", 3, 3);
    load_course("b");
    EXPECT_FALSE(get_course_mirroring());
    double w, l, x, z;
    get_course_dimensions(&w, &l);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(l, 130);
    get_play_dimensions(&w, &l);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(l, 130);
    EXPECT_EQ(get_course_angle(), 20);
    // The scale of 10 survives into this course, so a leftover base value of 10 would show: a
    // picture of 127s would then stand at 117 / 255 * 10, about 4.59.
    EXPECT_EQ(elevations()[0], 0.0);   // base height value back at 127
    // Returning the mirrored course to its unmirrored state must not leave
    // a reflected start point behind.
    get_start_pt(&x, &z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(z, 0);
    EXPECT_TRUE(course_is_loaded());
}

TEST_F(CourseLoadTest, LoadFailuresAreFatal)
{
    // Death tests run in a fresh copy of the program, with a data directory
    // of its own, so only the part of the path below it is known here.
    EXPECT_EXIT(load_course("nowhere"), ExitedWithCode(1),
                ContainsRegex("\\*\\*\\* glissora error: Couldn't chdir to /.*/courses/nowhere \\("));

    // The script file is written before the death test, so the child process has it when it gets
    // that far.
    env.data().add_course("broken", "kiv_angle 10 20\n");
    EXPECT_EXIT(load_course("broken"), ExitedWithCode(1),
                ContainsRegex("\\*\\*\\* glissora error: Error evaluating /.*/courses/broken/course\\.tcl: " +
                              literally("kiv_angle: invalid number of arguments\nUsage: kiv_angle <angle>")));

    // Each command in this script succeeds. The load itself finds afterwards that there is an
    // elevation grid but no terrain to go with it, and reports that as an error in the script.
    env.data().add_image("bare", "elev.rgb", make_test_image(3, 3, 1, 127));
    env.data().add_course("bare", "kiv_elev elev.rgb\n");
    EXPECT_EXIT(load_course("bare"), ExitedWithCode(1),
                ContainsRegex("\\*\\*\\* glissora error: Error evaluating /.*/courses/bare/course\\.tcl: " +
                              literally("the course needs a terrain bitmap of the elevation bitmap's dimensions")));
}

// ------------------------------------------------------------------ sandbox

// A course script is run in a sandbox: it fails on anything that reaches
// files or processes, and what it breaks there is gone at the next load.
TEST_F(CourseLoadTest, CourseScriptsCannotReachBeyondTheirSandbox)
{
    // One file that a script must not remove and one that it must not create; both are looked at
    // after all the scripts have run.
    const std::string victim = env.data().path() + "/victim";
    const std::string planted = env.data().path() + "/planted";
    write_file(victim, "keep me");
    // Makes kiv_set_param available, so the data_dir case is refused for its parameter and not as
    // an unknown command.
    register_config_commands(env.interp());
    const std::string limits = " (a script in the sandbox may run for 5 seconds and 10000000 commands)";
    // The sandbox lacks most of these commands altogether, while file keeps only join and split.
    // The two endless loops reach different limits: calling the empty procedure p counts commands,
    // while the empty loop body runs none and is ended by the clock, so that case takes about five
    // seconds.
    const struct {
        const char* name;
        std::string script;
        std::string message;
    } cases[] = {
        {"exec", "exec touch " + planted, "invalid command name \"exec\""},
        {"delete", "file delete -force " + victim, "unknown or ambiguous subcommand \"delete\": must be join, or split"},
        {"open", "open " + planted + " w", "invalid command name \"open\""},
        {"source", "source " + victim, "invalid command name \"source\""},
        {"exit", "exit 3", "invalid command name \"exit\""},
        {"socket", "socket localhost 80", "invalid command name \"socket\""},
        {"cd", "cd /", "invalid command name \"cd\""},
        {"data_dir", "kiv_set_param data_dir " + planted, "kiv_set_param: `data_dir' can't be set by a course script"},
        {"commands", "proc p {} {}\nwhile 1 {p}", "command count limit exceeded" + limits},
        {"time", "while 1 {}", "time limit exceeded" + limits},
    };
    for (const auto& c : cases) {
        env.add_flat_course(c.name, 3, 3, c.script);
        std::string error;
        // try_load_course returns false and fills in the message, where load_course would end the
        // program. This lets one process go through all the cases.
        EXPECT_FALSE(try_load_course(c.name, &error)) << c.name;
        EXPECT_EQ(error, "Error evaluating " + env.data().course_dir(c.name) + "/course.tcl: " + c.message) << c.name;
    }
    // Checked once after the loop, so a file planted or deleted by any of the scripts would be
    // noticed.
    EXPECT_FALSE(file_exists(planted));
    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_EQ(config_get_data_dir(), env.data().path());
}

// What the data scripts share with courses (their glissora_ procedures
// and variables) reaches the sandbox as a copy: a course that renames or
// changes it, or a game command, spoils only its own load.
TEST_F(CourseLoadTest, ACourseSeesTheSharedScriptsButCannotChangeThem)
{
    // Two names carry the glissora_ prefix and one does not, so the last must stay unknown to the
    // course. The default y = 2 is used below: 21 * 2 = 42 comes out right only if procedure,
    // default value and array element were all copied.
    ASSERT_EQ(env.eval("proc glissora_twice {x {y 2}} {expr {$x * $y}}\n"
                       "set glissora_sky_colour(night) 21\n"
                       "proc not_shared {} {}\n"),
              TCL_OK);
    env.add_flat_course("uses", 3, 3,
                        "kiv_test_keep twice [glissora_twice $glissora_sky_colour(night)]\n"
                        "kiv_test_keep hidden [llength [info commands not_shared]]\n"
                        "kiv_test_keep joined [file join a b]\n");
    // Renaming a command to an empty name deletes it in Tcl. The alias then makes kiv_elev run
    // kiv_angle, which can't read a file name as a number, so this course fails to load.
    env.add_flat_course("spoils", 3, 3,
                        "rename glissora_twice {}\nrename kiv_elev {}\nset glissora_sky_colour(night) 0\n"
                        "interp alias {} kiv_elev {} kiv_angle\n");
    std::string error;
    ASSERT_TRUE(try_load_course("uses", &error)) << error;
    EXPECT_STREQ(Tcl_GetVar(env.interp(), "twice", TCL_GLOBAL_ONLY), "42");
    EXPECT_STREQ(Tcl_GetVar(env.interp(), "hidden", TCL_GLOBAL_ONLY), "0");
    EXPECT_STREQ(Tcl_GetVar(env.interp(), "joined", TCL_GLOBAL_ONLY), "a/b");

    EXPECT_FALSE(try_load_course("spoils", &error));   // its kiv_elev is kiv_angle now
    // Removes the 42 kept by the first load; otherwise the check after the second load could pass
    // on the old value.
    ASSERT_EQ(env.eval("unset twice"), TCL_OK);
    ASSERT_TRUE(try_load_course("uses", &error)) << error;
    EXPECT_STREQ(Tcl_GetVar(env.interp(), "twice", TCL_GLOBAL_ONLY), "42");
    // The main interpreter's own procedure is still there after the course deleted its copy.
    EXPECT_EQ(env.eval("glissora_twice 4"), TCL_OK);
}

// A course script that is not a regular file is not opened: a named pipe
// would block the game until something wrote to it.
TEST_F(CourseLoadTest, ACourseScriptThatIsAPipeIsRefused)
{
    std::filesystem::create_directories(env.data().course_dir("pipe"));
    const std::string script = env.data().course_dir("pipe") + "/course.tcl";
    ASSERT_EQ(mkfifo(script.c_str(), 0600), 0);
    std::string error;
    // Starts as true, so the check below passes only if the load really ran and reported failure.
    bool loaded = true;
    EXPECT_TRUE(returns_without_a_writer([&] { loaded = try_load_course("pipe", &error); }, script))
        << "the load blocked on the pipe";
    EXPECT_FALSE(loaded);
    // The message names the script as ./course.tcl because it is opened from inside the course
    // directory.
    EXPECT_EQ(error, "Error evaluating " + env.data().course_dir("pipe") + "/course.tcl: \"./course.tcl\" is not a regular file");
}

// White pixels lie 128 steps above the base value, so any scale but zero would lift them. Exit
// status 3 tells a wrong height apart from the status 1 of a failed load. A separate process is
// needed because the scale outlives each course.
TEST_F(CourseLoadTest, ElevationScaleStartsAtZero)
{
    // A fresh copy of the program: the first course ever loaded has no
    // relief unless it sets a scale.
    EXPECT_EXIT(
        {
            env.add_course("c", make_test_image(2, 2, 1, 255), make_test_image(2, 2, 1, 255));
            load_course("c");
            std::exit(get_course_elevations()[0] == 0 ? 0 : 3);
        },
        ExitedWithCode(0), "");
}

TEST_F(CourseLoadTest, LoadReturnsToTheWorkingDirectory)
{
    const std::string before = current_directory();
    // The script records the working directory while the load is under way, so the test sees both
    // the change into the course directory and the return from it.
    env.add_flat_course("c", 3, 3, "", "kiv_test_keep where [kiv_test_cwd]");
    load_course("c");
    EXPECT_EQ(current_directory(), before);
    EXPECT_EQ(Tcl_GetVar(env.interp(), "where", TCL_GLOBAL_ONLY), env.data().course_dir("c"));
}

// ------------------------------------------------------------------ normals

// Normals the slow way: walk the cells, split each along the diagonal
// through its corners with even i + j, and add each triangle's unit normal
// to its three corners.
std::vector<vector3> normals_by_cells(int nx, int ny, double width, double length, const std::vector<double>& e)
{
    // Columns and rows are spread over nx - 1 and ny - 1 intervals, so the outermost points lie on
    // the course's edges. Rows run towards negative z.
    const auto p = [&](int i, int j) {
        return point3{i * width / (nx - 1), e[i + j * nx], -j * length / (ny - 1)};
    };
    std::vector<vector3> sums(nx * ny, vector3{0, 0, 0});
    const auto add = [&](index2 a, index2 b, index2 c) {
        // The cross product's direction depends on the order of the corners, so a normal that
        // points down is turned over and callers may list corners in any order.
        vector3 n = cross_product(point_difference(p(b.i, b.j), p(a.i, a.j)), point_difference(p(c.i, c.j), p(a.i, a.j)));
        if (n.y < 0) n = scale_vector(-1, n);
        // Made a unit vector before it is added, so each triangle counts the same whatever its
        // size. Without this, steep and therefore larger triangles would weigh more.
        normalise(n);
        for (index2 v : {a, b, c}) sums[v.i + v.j * nx] = add_vectors(sums[v.i + v.j * nx], n);
    };
    for (int j = 0; j + 1 < ny; j++) {
        for (int i = 0; i + 1 < nx; i++) {
            // Cell (0, 0) is split from (0, 0) to (1, 1) and its neighbour (1, 0) from (2, 0) to
            // (1, 1), so the diagonals alternate. An inner point with even i + j touches eight
            // triangles and one with odd i + j only four, so the choice of diagonal changes the
            // normals.
            if ((i + j) % 2 == 0) {
                add({i, j}, {i + 1, j}, {i + 1, j + 1});
                add({i, j}, {i, j + 1}, {i + 1, j + 1});
            } else {
                add({i + 1, j}, {i, j}, {i, j + 1});
                add({i + 1, j}, {i + 1, j + 1}, {i, j + 1});
            }
        }
    }
    // The sums become unit vectors again; points on the border have simply added up fewer
    // triangles.
    for (vector3& n : sums) normalise(n);
    return sums;
}

// Gives uneven but repeatable relief. Pixel (2, 1) is 74 + 91 + 26 = 191; larger sums wrap at 256
// to fit a byte, which adds sudden steps.
test_image bumpy_image(int w, int h)
{
    test_image image = make_test_image(w, h, 1);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) image.at(x, y) = static_cast<unsigned char>((x * 37 + y * 91 + x * y * 13) % 256);
    }
    return image;
}

TEST_F(CourseLoadTest, NormalsFollowTheTriangulation)
{
    env.add_course("c", bumpy_image(6, 5), make_test_image(6, 5, 1, 255), "kiv_elev_scale 8\nkiv_course_dim 30 40");
    load_course("c");

    // Starts from the loaded heights, so this test checks the normals alone and not how heights
    // are made from pixels.
    const std::vector<vector3> expected = normals_by_cells(6, 5, 30, 40, elevations());
    const auto normals = get_course_normals();
    ASSERT_EQ(normals.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); k++) {
        // The two calculations may add the triangles in a different order, so the last digits can
        // differ and a small tolerance is allowed.
        EXPECT_NEAR(normals[k].x, expected[k].x, 1e-12) << k;
        EXPECT_NEAR(normals[k].y, expected[k].y, 1e-12) << k;
        EXPECT_NEAR(normals[k].z, expected[k].z, 1e-12) << k;
    }
}

TEST_F(CourseLoadTest, VertexArrayLayoutAndContents)
{
    // Fixes the size of a vertex at compile time: a field that is added or widened stops the build
    // here.
    static_assert(sizeof(terrain_vertex) == 36);
    env.add_course("c", bumpy_image(4, 3), make_test_image(4, 3, 1, 255), "kiv_elev_scale 5\nkiv_course_dim 30 40");
    load_course("c");

    const auto v = get_course_vertex_array();
    const auto n = get_course_normals();
    ASSERT_EQ(v.size(), 12u);
    for (int j = 0; j < 3; j++) {
        for (int i = 0; i < 4; i++) {
            const terrain_vertex& t = v[i + 4 * j];
            // Columns are 30 / 3 = 10 apart and rows 40 / 2 = 20, with z negative. Both sides are
            // rounded from double to float in the same way, so exact comparison works.
            EXPECT_EQ(t.x, static_cast<float>(i * 30.0 / 3));
            EXPECT_EQ(t.y, static_cast<float>(elevations()[i + 4 * j]));
            EXPECT_EQ(t.z, static_cast<float>(-j * 40.0 / 2));
            EXPECT_EQ(t.nx, static_cast<float>(n[i + 4 * j].x));
            EXPECT_EQ(t.ny, static_cast<float>(n[i + 4 * j].y));
            EXPECT_EQ(t.one, 1.0f);
            // One sum covers all four colour components: for bytes, 1020 is reached only when each
            // of them is 255.
            EXPECT_EQ(t.r + t.g + t.b + t.a, 4 * 255);
        }
    }
}

// ---------------------------------------------------------------- mirroring

// A 5-column course with relief, mixed terrain, trees and items placed 0.5
// above the ground at awkward positions.
void add_mirror_course(const course_env& env)
{
    test_image terrain = make_test_image(5, 4, 1);
    // The tree picture is 7 x 6 over a 5 x 4 grid, so most positions fall between grid points and
    // their heights must be interpolated.
    test_image trees = make_test_image(7, 6, 3, 0);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 5; x++) terrain.at(x, y) = static_cast<unsigned char>((x * 70 + y * 50) % 256);
    }
    for (int y = 0; y < 6; y++) {
        // Pixels where x + y is a multiple of 3, 14 of the 42, get channel 0. The other 28 get
        // channel 2, which is the colour 0 0 255 that the script gives to the flag item.
        for (int x = 0; x < 7; x++) trees.at(x, y, (x + y) % 3 == 0 ? 0 : 2) = 255;
    }
    env.data().add_image("m", "trees.rgb", trees);
    // Sizes such as 47.3 and 121.7 have no exact binary value, so a reflection that is computed
    // twice can show rounding errors.
    env.add_course("m", bumpy_image(5, 4), terrain, "kiv_elev_scale 7\nkiv_course_dim 47.3 121.7",
                   "kiv_start_pt 3.3 17.1\n"
                   "kiv_tree_size 1.5 3\n"
                   "kiv_item_spec -name flag -reset_point -above_ground 0.5 -colour {0 0 255}\n"
                   "kiv_trees trees.rgb\n");
}

TEST_F(CourseLoadTest, MirroringSwapsColumnsAndNegatesNormals)
{
    add_mirror_course(env);
    load_course("m");
    // A copy taken before mirroring is needed, because set_course_mirroring changes the live
    // course that the getters return.
    const course_snapshot before = course_snapshot::take();
    // Without trees and items the loops further down would check nothing and still pass.
    ASSERT_GT(before.trees.size(), 0u);
    ASSERT_GT(before.items.size(), 0u);

    set_course_mirroring(true);
    EXPECT_TRUE(get_course_mirroring());
    const course_snapshot after = course_snapshot::take();
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 5; i++) {
            // Column i swaps with column 4 - i in the same row: 0 with 4, 1 with 3, and 2 with
            // itself.
            const int k = i + 5 * j, m = (4 - i) + 5 * j;
            EXPECT_EQ(after.elevations[k], before.elevations[m]);
            EXPECT_EQ(after.terrains[k], before.terrains[m]);
            EXPECT_EQ(after.normals[k].x, -before.normals[m].x);
            EXPECT_EQ(after.normals[k].y, before.normals[m].y);
            EXPECT_EQ(after.normals[k].z, before.normals[m].z);
        }
    }
    // The middle column is its own mirror image, so only the change of sign can be seen there. It
    // has to be nonzero for the next check to mean anything.
    EXPECT_NE(after.normals[2].x, 0.0);
    EXPECT_EQ(after.normals[2].x, -before.normals[2].x);
    // Mirroring reflects x about the middle of the course, x to width - x, and leaves z alone.
    EXPECT_EQ(after.start_x, 47.3 - 3.3);
    EXPECT_EQ(after.start_z, -17.1);

    // Everything stays on (or 0.5 above) the mirrored surface.
    for (const tree_instance& t : get_trees()) {
        // Compared exactly: a tree must stand at the very height that surface_height_at gives for
        // its new position.
        EXPECT_EQ(t.position.y, surface_height_at(t.position.x, t.position.z));
    }
    for (std::size_t k = 0; k < before.items.size(); k++) {
        // Items keep their order when mirrored, so index k is the same item before and after.
        const item_instance& item = get_items()[k];
        EXPECT_EQ(item.position.x, 47.3 - before.items[k].position.x);
        // Taking the ground height away again can lose the last digit, so this comparison allows
        // for rounding.
        EXPECT_DOUBLE_EQ(item.position.y - surface_height_at(item.position.x, item.position.z), 0.5);
    }
    // The vertex array follows the mirrored grids.
    const auto v = get_course_vertex_array();
    // Column 0 now shows what was column 4, with the sign of the normal's x changed. A vertex
    // array left over from before the mirroring would fail here.
    EXPECT_EQ(v[0].y, static_cast<float>(before.elevations[4]));
    EXPECT_EQ(v[0].nx, static_cast<float>(-before.normals[4].x));

    // Asking for the state it is in changes nothing.
    set_course_mirroring(true);
    // A call that flipped the course each time, without looking at the state asked for, would
    // bring back the old heights here.
    EXPECT_EQ(course_snapshot::take().elevations, after.elevations);
}

TEST_F(CourseLoadTest, MirroringTwiceRestoresEverythingExactly)
{
    add_mirror_course(env);
    load_course("m");
    const course_snapshot before = course_snapshot::take();

    // Reflecting twice in floating point, 47.3 - (47.3 - x), need not give x back exactly. Three
    // rounds would also let a small error build up until it shows.
    for (int round = 0; round < 3; round++) {
        set_course_mirroring(true);
        set_course_mirroring(false);
        const course_snapshot after = course_snapshot::take();
        // The comparison is with the state before the first round and not the round before, so
        // slow drift is not hidden.
        expect_identical(before, after);
        // Checks the restored items against the live surface as well, so heights and ground must
        // have come back together.
        for (std::size_t k = 0; k < after.items.size(); k++) {
            EXPECT_DOUBLE_EQ(after.items[k].position.y -
                                 surface_height_at(after.items[k].position.x, after.items[k].position.z),
                             0.5);
        }
    }
}

}  // namespace
