// The course report's figures on small courses written here, each built
// to show one figure: a straight line beside a straight wall, an S-shaped
// line, a half-pipe weave, a split around a rock or forest island, walls
// that zigzag or step. The courses are 40 x 200 m with a grid point every
// metre and a tree picture of half-metre pixels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "course_layout.h"
#include "test_course.h"

namespace {

using rgb = std::array<unsigned char, 3>;
constexpr rgb herring{255, 255, 0}, reset_point{255, 0, 255}, spruce{0, 255, 0};

struct placed {
    double x, d;
    rgb colour;
};

// A course as the generator would write it, small enough to reason about.
struct synthetic_course {
    double width = 40, length = 200;
    int nx = 41, ny = 201;
    std::function<bool(double x, double d)> rock = [](double, double) { return false; };
    std::vector<placed> things;
    std::string script = "kiv_course_dim 40 200 40 200\n";

    // Herring every `step` metres from `from` to `to`, at x(d).
    void line(double from, double to, double step, const std::function<double(double)>& x)
    {
        for (double d = from; d <= to + 1e-9; d += step) things.push_back({x(d), d, herring});
    }

    // Pixel (px, py) is grid point (nx - 1 - px, ny - 1 - py); the tree
    // picture places pixel (px, py) at ((W - px) / (W - 1) * width,
    // (H - py) / (H - 1) * length).
    void write(const test_data_dir& data, const std::string& name) const
    {
        test_image terrain = make_test_image(nx, ny, 1, 255);
        for (int j = 0; j < ny; j++) {
            for (int i = 0; i < nx; i++) {
                if (rock(i * width / (nx - 1), j * length / (ny - 1))) terrain.at(nx - 1 - i, ny - 1 - j) = 127;
            }
        }
        test_image trees = make_test_image(2 * nx - 1, 2 * ny - 1, 3, 0);
        for (const placed& p : things) {
            const int px = static_cast<int>(std::lround(trees.width - p.x * (trees.width - 1) / width));
            const int py = static_cast<int>(std::lround(trees.height - p.d * (trees.height - 1) / length));
            if (px < 0 || px >= trees.width || py < 0 || py >= trees.height) throw std::logic_error("off the picture");
            for (int k = 0; k < 3; k++) trees.at(px, py, k) = p.colour[k];
        }
        data.add_course(name, script);
        data.add_image(name, "terrain.rgb", terrain);
        data.add_image(name, "trees.rgb", trees);
    }
};

course_layout::layout_figures measure(const synthetic_course& course)
{
    test_data_dir data;
    course.write(data, "fixture");
    return course_layout::measure_layout(course_layout::read_course_files(data.course_dir("fixture")));
}

double s_curve(double d) { return 20 + 8 * std::sin(2 * std::numbers::pi * (d - 20) / 80); }

// Figures a case checks; the others are left alone.
struct expected {
    std::optional<double> swing = {}, swing_avg = {}, lane = {}, straight_wall = {}, fork = {}, fork_at = {};
    std::optional<int> turns = {};
    double tolerance = 1.0;
};

}  // namespace

TEST(CourseLayout, EachFigureOnACourseBuiltToShowIt)
{
    const struct {
        const char* name;
        std::function<void(synthetic_course&)> build;
        expected want;
    } cases[] = {
        {"a straight line beside a straight wall",
         [](synthetic_course& c) {
             c.line(3, 197, 6, [](double) { return 15.0; });
             c.rock = [](double x, double) { return x >= 30; };
         },
         // The lane runs from the course's edge to half a cell short of the rock.
         {.swing = 0, .swing_avg = 0, .lane = 29.5, .straight_wall = 200, .fork = 0, .turns = 0, .tolerance = 0.01}},
        {"a slanted straight wall is straight too",
         [](synthetic_course& c) {
             c.line(3, 197, 6, [](double) { return 15.0; });
             c.rock = [](double x, double d) { return x >= 25 + 0.05 * d; };
         },
         {.straight_wall = 200}},
        {"a wall that zigzags 6 m every 20 m",
         [](synthetic_course& c) {
             c.line(3, 197, 6, [](double) { return 15.0; });
             c.rock = [](double x, double d) {
                 const double phase = std::fmod(d, 40);
                 return x >= 28 + 0.3 * (phase < 20 ? phase : 40 - phase);
             };
         },
         // At least one 20 m leg, which the fit may stretch a few metres
         // round each corner, and far short of two legs.
         {.straight_wall = 28, .tolerance = 8}},
        {"a wall that steps 4 m aside every 20 m",
         [](synthetic_course& c) {
             c.line(3, 197, 6, [](double) { return 15.0; });
             c.rock = [](double x, double d) { return x >= 28 + (static_cast<int>(d / 20) % 2 ? 4 : 0); };
         },
         // A step is too far for the edge to be followed: 20 rows, 19 m.
         {.straight_wall = 19}},
        {"an S-shaped line",
         [](synthetic_course& c) { c.line(2, 198, 2, s_curve); },
         // 8 m either way and two waves over the measured 160 m: four turns.
         // A 40 m mean keeps about 0.62 of an 80 m wave.
         {.swing = 16, .swing_avg = 10, .lane = 40, .straight_wall = 0, .fork = 0, .turns = 4, .tolerance = 0.6}},
        {"a half-pipe weave swings but does not turn",
         [](synthetic_course& c) {
             c.line(3, 197, 3, [](double d) { return static_cast<int>(d / 3) % 2 ? 12.0 : 28.0; });
         },
         {.swing = 16, .swing_avg = 0, .turns = 0, .tolerance = 1.5}},
        {"trees and rock close the lane",
         [](synthetic_course& c) {
             c.line(3, 197, 6, [](double) { return 20.0; });
             c.rock = [](double x, double) { return x >= 30; };
             for (double d = 1; d < 200; d += 1) c.things.push_back({14, d, spruce});
         },
         // From a metre right of the trees to half a cell short of the rock.
         {.lane = 29.5 - 15, .tolerance = 0.01}},
        {"a line split around a rock island",
         [](synthetic_course& c) {
             c.line(3, 57, 6, [](double) { return 20.0; });
             c.line(63, 141, 6, [](double) { return 10.0; });
             c.line(63, 141, 6, [](double) { return 30.0; });
             c.line(147, 197, 6, [](double) { return 20.0; });
             c.rock = [](double x, double d) { return x >= 16 && x <= 24 && d >= 70 && d <= 150; };
         },
         {.fork = 80, .fork_at = 70}},
        {"a line split around a forest island",
         [](synthetic_course& c) {
             c.line(3, 57, 6, [](double) { return 20.0; });
             c.line(63, 141, 6, [](double) { return 10.0; });
             c.things.push_back({30, 100, reset_point});   // a reset point alone makes the right branch a line
             c.line(147, 197, 6, [](double) { return 20.0; });
             for (double d = 70.5; d <= 150.5; d += 2) {
                 for (double x : {17.0, 20.0, 23.0}) c.things.push_back({x, d, spruce});
             }
         },
         // Rows of trees 3 m apart, 2 m down the course from each other,
         // close every row; the reset point makes the right branch a line
         // from 85 to 115 m.
         {.fork = 30, .fork_at = 85}},
        {"a rock beside a single line is no fork",
         [](synthetic_course& c) {
             c.line(3, 197, 6, [](double) { return 10.0; });
             c.rock = [](double x, double d) { return x >= 16 && x <= 24 && d >= 70 && d <= 150; };
         },
         {.fork = 0, .fork_at = 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        synthetic_course course;
        c.build(course);
        const course_layout::layout_figures f = measure(course);
        const expected& w = c.want;
        const double tol = w.tolerance;
        const auto check = [](const char* figure, double got, std::optional<double> want, double tolerance) {
            if (want) {
                EXPECT_NEAR(got, *want, tolerance) << figure;
            }
        };
        check("swing", f.swing, w.swing, tol);
        check("swing_avg", f.swing_avg, w.swing_avg, tol);
        check("lane", f.lane, w.lane, tol);
        check("straight_wall", f.straight_wall, w.straight_wall, tol);
        // A split's ends are judged to a couple of rows; no split is exactly 0.
        check("fork", f.fork, w.fork, w.fork.value_or(0) > 0 ? 2.0 : 0.0);
        check("fork_at", f.fork_at, w.fork_at, w.fork_at.value_or(0) > 0 ? 2.0 : 0.0);
        if (w.turns) {
            EXPECT_EQ(f.turns, *w.turns) << "turns";
        }
        if (w.lane && *w.lane > 0) {
            EXPECT_NEAR(f.swing_ratio, f.swing_avg / f.lane, 1e-9) << "swing_ratio";
        }
    }
}

// The files map onto the course as the game loads them: the terrain
// picture mirrored onto the grid, the tree picture one column beyond the
// mirror, and each colour the kind the course script declares for it.
TEST(CourseLayout, ReadsTheFilesAsTheGamePlacesThem)
{
    test_data_dir data;
    test_image terrain = make_test_image(5, 9, 1, 255);   // 2 m cells on an 8 x 16 m course
    terrain.at(3, 6) = 127;                               // grid point (1, 2)
    terrain.at(0, 0) = 0;                                 // ice is not rock
    test_image trees = make_test_image(6, 10, 3, 0);
    const auto put = [&](int px, int py, rgb c) {
        for (int k = 0; k < 3; k++) trees.at(px, py, k) = c[k];
    };
    put(2, 3, {10, 20, 30});
    put(5, 9, {200, 0, 200});
    put(0, 0, {0, 250, 0});
    data.add_image("c", "terrain.rgb", terrain);
    data.add_image("c", "trees.rgb", trees);
    data.add_course("c", "kiv_course_dim 8.000 16.000 6.000 15.000\n"
                         "kiv_tree_props -name spruce -diameter 2.8 -colour {0 255 0} -polyhedron $tree_shape\n"
                         "kiv_item_spec -name fish -diameter 1.0 -colour {10 20 30}\n"
                         "kiv_item_spec -name reset_point -reset_point -colour {200 0 200}\n");

    const course_layout::course_files c = course_layout::read_course_files(data.course_dir("c"));
    EXPECT_EQ(c.width, 8);
    EXPECT_EQ(c.length, 16);
    EXPECT_EQ(c.play_width, 6);
    EXPECT_EQ(c.play_length, 15);
    ASSERT_EQ(c.nx, 5);
    ASSERT_EQ(c.ny, 9);
    for (int j = 0; j < c.ny; j++) {
        for (int i = 0; i < c.nx; i++) EXPECT_EQ(c.is_rock(i, j), i == 1 && j == 2) << i << "," << j;
    }
    ASSERT_EQ(c.things.size(), 3u);
    const struct {
        double x, d;
        course_layout::thing_kind kind;
    } want[] = {
        {6 * 8.0 / 5, 10 * 16.0 / 9, course_layout::thing_kind::tree},
        {4 * 8.0 / 5, 7 * 16.0 / 9, course_layout::thing_kind::herring},
        {1 * 8.0 / 5, 1 * 16.0 / 9, course_layout::thing_kind::reset_point},
    };
    for (std::size_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(c.things[k].x, want[k].x, 1e-9);
        EXPECT_NEAR(c.things[k].d, want[k].d, 1e-9);
        EXPECT_EQ(c.things[k].kind, want[k].kind);
    }
}

TEST(CourseLayout, ACourseThatCannotBeReadIsNamedWithItsFault)
{
    const struct {
        const char* name;
        std::function<void(const test_data_dir&)> spoil;
        const char* message;
    } cases[] = {
        {"no course.tcl", [](const test_data_dir& d) { std::filesystem::remove(d.course_dir("c") + "/course.tcl"); },
         "cannot read"},
        {"no terrain", [](const test_data_dir& d) { std::filesystem::remove(d.course_dir("c") + "/terrain.rgb"); },
         "missing"},
        {"no trees", [](const test_data_dir& d) { std::filesystem::remove(d.course_dir("c") + "/trees.rgb"); },
         "missing"},
        {"no dimensions", [](const test_data_dir& d) { d.add_course("c", "kiv_course_name Fixture\n"); },
         "no kiv_course_dim line"},
        {"bad dimensions", [](const test_data_dir& d) { d.add_course("c", "kiv_course_dim 40 wide\n"); },
         "bad kiv_course_dim value `wide'"},
        {"terrain not a picture", [](const test_data_dir& d) { write_file(d.course_dir("c") + "/terrain.rgb", "GIF89a"); },
         "cannot read"},
        {"trees in one channel",
         [](const test_data_dir& d) { d.add_image("c", "trees.rgb", make_test_image(4, 4, 1)); }, "needs 3 channels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_data_dir data;
        synthetic_course().write(data, "c");
        c.spoil(data);
        try {
            course_layout::read_course_files(data.course_dir("c"));
            ADD_FAILURE() << "read anyway";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The tool measures every course folder, names one it cannot read on the
// error stream, goes on, and says so in its exit code.
TEST(CourseLayout, TheReportSkipsABrokenCourseAndFails)
{
    test_data_dir data;
    synthetic_course good;
    good.line(3, 197, 6, [](double) { return 15.0; });
    good.rock = [](double x, double) { return x >= 30; };
    good.write(data, "a_good");
    synthetic_course().write(data, "b_broken");
    std::filesystem::remove(data.course_dir("b_broken") + "/trees.rgb");

    const std::string command = std::string(GLISSORA_COURSE_REPORT) + " --data " + data.path() + " 2>&1; echo status=$?";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string out;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get()) != nullptr) out += buffer.data();

    EXPECT_NE(out.find("course=a_good swing_m=0.0 swing_avg_m=0.0 lane_m=29.5 swing_ratio=0.0 turns=0 "
                       "straight_wall_m=200.0 fork_m=0.0 fork_at_m=0.0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("skipping b_broken: missing"), std::string::npos) << out;
    EXPECT_NE(out.find("status=1"), std::string::npos) << out;
}

// The game's own courses, measured as the report measures them: they wind
// across their mountain further than their lane is wide, turn, keep their
// rock walls from running ruler-straight, and at least four of them split
// round an island for 100 m or more.
TEST(ShippedCourses, WindRoundIslandsBetweenRaggedWalls)
{
    const std::filesystem::path courses = std::filesystem::path(GLISSORA_BUILD_DIR) / "data" / "courses";
    int winding = 0, forked = 0, measured = 0;
    for (const auto& entry : std::filesystem::directory_iterator(courses)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const course_layout::layout_figures f =
            course_layout::measure_layout(course_layout::read_course_files(entry.path()));
        ++measured;
        winding += f.swing_ratio >= 1.0;
        forked += f.fork >= 100;
        EXPECT_GE(f.turns, 2);
        EXPECT_LE(f.straight_wall, 80.0);
    }
    EXPECT_GE(measured, 12);
    EXPECT_GE(winding, measured - 2) << "most courses swing further than their lane is wide";
    EXPECT_GE(forked, 4);
}
