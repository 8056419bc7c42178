// Loading a course of the largest size the game ships (129 x 1025 grid
// points) with trees and herring: it loads cleanly, mirrors exactly, and
// the time and memory it takes are reported.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "course/course_load.h"
#include "course/trees.h"
#include "render/textures.h"
#include "test_course.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Size of all three maps, and also the grid size the loaded course must report.
constexpr int width = 129, height = 1025;

// This is the process's high-water mark and never falls. A difference between two calls shows only
// growth beyond the earlier peak and is 0 if the work fitted below it. Linux counts it in
// kilobytes.
long peak_rss_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Uses the steady clock, so a change of the system time cannot distort the result.
double elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void add_large_course(const course_env& env)
{
    test_image elev = make_test_image(width, height, 1);
    test_image terrain = make_test_image(width, height, 1);
    test_image trees = make_test_image(width, height, 3, 0);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // Stays within 127 - 60 and 127 + 60, so the cast to a byte cannot wrap.
            elev.at(x, y) = static_cast<unsigned char>(127 + 60 * std::sin(x * 0.11) * std::cos(y * 0.023));
            // Blocks of 16 x 64 pixels cycling through 0, 100 and 200: x = 20, y = 0 gives 1 % 3 *
            // 100 = 100.
            terrain.at(x, y) = static_cast<unsigned char>((x / 16 + y / 64) % 3 * 100);
            // The pixel values repeat the colours the script gives to fir and herring. About one
            // pixel in 61 is a tree, some 2100 of 132225, well above the counts the test asks for.
            if ((x * 7 + y * 13) % 61 == 0) trees.at(x, y, 1) = 200;           // trees
            else if ((x * 5 + y * 3) % 97 == 0) trees.at(x, y, 0) = 230;       // herring
        }
    }
    env.data().add_image("large", "trees.rgb", trees);
    env.add_course("large", elev, terrain, "kiv_course_dim 90 1500 80 1450\nkiv_angle 24\nkiv_elev_scale 12",
                   "kiv_start_pt 45 5\n"
                   "kiv_tree_props -name fir -texture tex -colour {0 200 0} -polyhedron "
                   "{{{0 0 0} {1 0 0} {0 1 0} {0 0 1}} {{0 1 2} {0 1 3} {0 2 3} {1 2 3}}}\n"
                   "kiv_item_spec -name herring -texture tex -colour {230 0 0} -above_ground 0.2\n"
                   "kiv_trees trees.rgb\n");
}

TEST(LargeCourseTest, LoadsCleanlyAndMirrorsExactly)
{
    course_env env;
    const std::string texture = env.data().path() + "/tex.rgb";
    write_sgi_image(texture, make_test_image(8, 8, 3, 100));
    // The course script refers to this texture by the name `tex`, so it is loaded before the
    // course.
    ASSERT_TRUE(load_texture("tex", texture, true));
    add_large_course(env);

    // Taken after the maps are built, so their memory is already in the baseline.
    const long rss_before = peak_rss_kb();
    CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    load_course("large");
    const double load_ms = elapsed_ms(start);
    const std::string warnings = GetCapturedStderr();
    const long rss_after = peak_rss_kb();

    EXPECT_EQ(warnings, "");
    int nx, ny;
    get_course_divisions(&nx, &ny);
    EXPECT_EQ(nx, width);
    EXPECT_EQ(ny, height);
    EXPECT_EQ(get_course_vertex_array().size(), static_cast<std::size_t>(width) * height);
    EXPECT_GT(get_num_trees(), 1000);
    EXPECT_GT(get_num_items(), 500);

    // Copies, because the getters show the course as it stands after mirroring.
    const std::vector<double> elevations(get_course_elevations().begin(), get_course_elevations().end());
    const std::vector<vector3> normals(get_course_normals().begin(), get_course_normals().end());
    const auto mirror_start = std::chrono::steady_clock::now();
    set_course_mirroring(true);
    const double mirror_ms = elapsed_ms(mirror_start);
    // Mirroring on and off again must restore every value bit for bit, hence plain equality below
    // and no tolerance.
    set_course_mirroring(false);
    EXPECT_TRUE(std::equal(elevations.begin(), elevations.end(), get_course_elevations().begin()));
    EXPECT_TRUE(std::equal(normals.begin(), normals.end(), get_course_normals().begin()));

    std::printf("large course %d x %d, %d trees, %d items: load %.1f ms, mirror %.1f ms, "
                "peak RSS %.1f MB -> %.1f MB\n",
                width, height, get_num_trees(), get_num_items(), load_ms, mirror_ms, rss_before / 1024.0,
                rss_after / 1024.0);
    // Properties go into the test report; the cast drops fractions of a millisecond.
    RecordProperty("load_ms", static_cast<int>(load_ms));
    RecordProperty("peak_rss_growth_kb", static_cast<int>(rss_after - rss_before));
}

}  // namespace
