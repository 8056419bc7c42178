// The terrain quadtree over courses loaded through the real course
// commands: how far it refines, that the mesh it emits covers the grid
// without cracks, and how it culls.
#include <algorithm>
#include <numeric>
#include <set>

#include <gtest/gtest.h>

#include "course/course_load.h"
#include "course/quadtree.h"
#include "foundation/frustum.h"
#include "test_course.h"

namespace {

struct triangle {
    std::uint32_t v[3];
};

class QuadtreeTest : public ::testing::Test {
protected:
    ~QuadtreeTest() override { reset_course_quadtree(); }

    // A course of nx x ny points with 1 m spacing (a (nx - 1) x (ny - 1)
    // metre course); `relief` gives the elevation pixel and `terrain` the
    // terrain pixel of grid point (i, j).
    template <typename Relief, typename Terrain>
    void load(int nx, int ny, Relief relief, Terrain terrain, const std::string& extra = "")
    {
        test_image elev = make_test_image(nx, ny, 1), ter = make_test_image(nx, ny, 1);
        for (int j = 0; j < ny; j++) {
            for (int i = 0; i < nx; i++) {
                // Grid point (i, j) is pixel (nx - 1 - i, ny - 1 - j).
                elev.at(nx - 1 - i, ny - 1 - j) = static_cast<unsigned char>(relief(i, j));
                ter.at(nx - 1 - i, ny - 1 - j) = static_cast<unsigned char>(terrain(i, j));
            }
        }
        env.add_course("q", elev, ter,
                       "kiv_course_dim " + std::to_string(nx - 1) + " " + std::to_string(ny - 1) + "\n" + extra);
        load_course("q");
        this->nx = nx;
        this->ny = ny;
    }

    void build(const point3& eye, double detail = 75)
    {
        quadtree_grid grid;
        grid.elevations = get_course_elevations();
        grid.terrains = get_course_terrains();
        grid.nx = nx;
        grid.ny = ny;
        grid.scale_x = 1;
        grid.scale_z = -1;
        init_course_quadtree(grid, eye, detail);
    }

    std::vector<triangle> mesh(const view_frustum* frustum = nullptr) const
    {
        const auto indices = collect_course_triangles(frustum);
        std::vector<triangle> out;
        for (std::size_t k = 0; k + 2 < indices.size(); k += 3) out.push_back({indices[k], indices[k + 1], indices[k + 2]});
        return out;
    }

    // Grid coordinates of an index, and twice the signed area of a triangle
    // seen from above (positive: counter-clockwise with x east, z north).
    int gi(std::uint32_t v) const { return static_cast<int>(v) % nx; }
    int gj(std::uint32_t v) const { return static_cast<int>(v) / nx; }
    long twice_area(const triangle& t) const
    {
        // Rows grow southwards (world -z), so flip them for "seen from above".
        const long ax = gi(t.v[0]), az = -gj(t.v[0]);
        const long bx = gi(t.v[1]) - ax, bz = -gj(t.v[1]) - az;
        const long cx = gi(t.v[2]) - ax, cz = -gj(t.v[2]) - az;
        // y of (b - a) x (c - a) with y up: z_b x_c - x_b z_c.
        return bz * cx - bx * cz;
    }

    // The point (i, j) of the grid in world units, on the ground.
    point3 world(double i, double j) const
    {
        const int ci = std::clamp(static_cast<int>(i), 0, nx - 1), cj = std::clamp(static_cast<int>(j), 0, ny - 1);
        return {i, get_course_elevations()[ci + cj * nx], -j};
    }

    // Every triangle is counter-clockwise from above, they cover the grid
    // exactly once (their areas add up to it), and no vertex of the mesh
    // lies inside any triangle's edge: no T-junctions, so no cracks.
    void expect_sound_mesh(const std::vector<triangle>& tris, const std::string& what) const
    {
        std::set<std::uint32_t> used;
        long area = 0;
        for (const triangle& t : tris) {
            EXPECT_GT(twice_area(t), 0) << what;
            area += twice_area(t);
            used.insert(t.v, t.v + 3);
        }
        EXPECT_EQ(area, 2L * (nx - 1) * (ny - 1)) << what;
        int junctions = 0;
        for (const triangle& t : tris) {
            for (int e = 0; e < 3; e++) {
                const std::uint32_t a = t.v[e], b = t.v[(e + 1) % 3];
                const int di = gi(b) - gi(a), dj = gj(b) - gj(a);
                const int steps = std::gcd(std::abs(di), std::abs(dj));
                for (int k = 1; k < steps; k++) {
                    const int i = gi(a) + di / steps * k, j = gj(a) + dj / steps * k;
                    if (used.count(static_cast<std::uint32_t>(i + j * nx)) != 0 && junctions++ < 5) {
                        ADD_FAILURE() << what << ": vertex (" << i << ", " << j << ") inside edge (" << gi(a) << ", "
                                      << gj(a) << ")-(" << gi(b) << ", " << gj(b) << ")";
                    }
                }
            }
        }
    }

    // Twice the area of the triangle over the middle of cell (i, j): 1 at
    // full detail.
    long detail_at(const std::vector<triangle>& tris, int i, int j) const
    {
        const double px = i + 0.5, pz = -(j + 0.5);
        for (const triangle& t : tris) {
            bool inside = true;
            for (int e = 0; e < 3 && inside; e++) {
                const std::uint32_t a = t.v[e], b = t.v[(e + 1) % 3];
                const double ax = gi(a), az = -gj(a), bx = gi(b), bz = -gj(b);
                // Left of (or on) every edge of a counter-clockwise triangle.
                inside = (bz - az) * (px - ax) - (bx - ax) * (pz - az) >= 0;
            }
            if (inside) return twice_area(t);
        }
        ADD_FAILURE() << "no triangle over cell " << i << "," << j;
        return 0;
    }

    course_env env;
    int nx = 0, ny = 0;
};

int bumpy(int i, int j) { return 127 + ((i * 37 + j * 61 + i * j * 13) % 41) - 20; }
// Every edge midpoint is off the line between its ends.
int checker(int i, int j) { return (i + j) % 2 != 0 ? 147 : 107; }
int all_snow(int, int) { return 255; }
int flat(int, int) { return 127; }

TEST_F(QuadtreeTest, PlaneCourseFarAwayNeedsOnlyAFewTriangles)
{
    load(65, 65, flat, all_snow);
    build(world(32, -5000));
    const auto tris = mesh();
    expect_sound_mesh(tris, "far");
    EXPECT_LE(tris.size(), 16u);
    // A plane needs no more detail up close either.
    update_course_quadtree(world(32, 32), 75, nullptr);
    EXPECT_LE(mesh().size(), 16u);
}

TEST_F(QuadtreeTest, RoughCourseHasFullDetailNearTheEyeAndLessFarAway)
{
    load(65, 129, checker, all_snow, "kiv_elev_scale 4");
    point3 eye = world(32, 10);
    eye.y += 2;
    build(eye);
    const auto tris = mesh();
    expect_sound_mesh(tris, "near the top");
    for (auto [i, j] : {std::pair{32, 10}, {31, 9}, {34, 12}}) EXPECT_EQ(detail_at(tris, i, j), 1) << i << "," << j;
    EXPECT_GE(detail_at(tris, 32, 120), 16);
    EXPECT_LT(tris.size(), 2u * 64 * 128 / 2);

    // Refining again for the same eye changes nothing; moving the eye
    // moves the detail, and the mesh stays sound on the way.
    update_course_quadtree(eye, 75, nullptr);
    const auto again = mesh();
    ASSERT_EQ(again.size(), tris.size());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), tris.begin(),
                           [](const triangle& a, const triangle& b) { return std::equal(a.v, a.v + 3, b.v); }));
    for (int j = 10; j <= 120; j += 11) {
        point3 moving = world(20, j);
        moving.y += 2;
        update_course_quadtree(moving, 75, nullptr);
        expect_sound_mesh(mesh(), "eye at row " + std::to_string(j));
    }
    const auto moved = mesh();
    EXPECT_EQ(detail_at(moved, 20, 120), 1);
    EXPECT_GE(detail_at(moved, 32, 10), 16);
}

TEST_F(QuadtreeTest, MeshIsSoundForEveryGridShape)
{
    // Powers of two plus one fill the root's quadrants exactly; other
    // sizes leave nodes hanging over the last column or row.
    const std::pair<int, int> shapes[] = {{2, 2}, {3, 5}, {9, 9}, {17, 40}, {65, 33}, {128, 64}, {100, 37}};
    for (auto [w, h] : shapes) {
        load(w, h, bumpy, [](int i, int j) { return (i / 3 + j / 5) % 3 * 100; }, "kiv_elev_scale 3");
        for (const point3& eye : {world(0, 0), world(w / 2.0, h / 2.0), world(w - 1, h - 1), world(w * 3, -h * 4)}) {
            build(eye);
            expect_sound_mesh(mesh(), std::to_string(w) + " x " + std::to_string(h) + " eye " +
                                          std::to_string(eye.x) + "," + std::to_string(eye.z));
        }
        reset_course_quadtree();
    }
}

TEST_F(QuadtreeTest, TerrainBoundariesStaySharpOnAPlane)
{
    // One rock cell in a plane of snow: with no relief to speak of the mesh
    // is coarse everywhere except at the rock, which keeps full detail
    // while the eye is within 100 m.
    const auto rock_at = [](int i, int j) { return i == 20 && j == 40 ? 127 : 255; };
    load(65, 129, flat, rock_at);
    build(world(30, 30));
    const auto near = mesh();
    expect_sound_mesh(near, "near");
    EXPECT_EQ(detail_at(near, 20, 40), 1);
    EXPECT_GE(detail_at(near, 50, 110), 64);

    load(65, 129, flat, all_snow);
    build(world(30, 30));
    EXPECT_GE(detail_at(mesh(), 20, 40), 64);
}

TEST_F(QuadtreeTest, FrustumCullsNodesButKeepsWhatIsInside)
{
    load(65, 129, bumpy, all_snow, "kiv_elev_scale 4");
    point3 eye = world(32, 64);
    eye.y += 3;
    build(eye);
    // Looking down the course (-z) with a narrow view.
    matrix4 camera = axis_rotation_matrix(-10, 'x');
    camera(0, 3) = eye.x, camera(1, 3) = eye.y, camera(2, 3) = eye.z;
    const view_frustum f = make_view_frustum(camera, {30, 1, 0.1, 40});
    update_course_quadtree(eye, 75, &f);
    const auto all = mesh();
    const auto culled = mesh(&f);
    EXPECT_LT(culled.size() * 3, all.size());
    EXPECT_GT(culled.size(), 0u);

    const auto vertex_inside = [&](std::uint32_t v) {
        const point3 p = {static_cast<double>(gi(v)), get_course_elevations()[v], -static_cast<double>(gj(v))};
        return clip_box(f, p, p) == box_inside;
    };
    const auto key = [](const triangle& t) { return std::array<std::uint32_t, 3>{t.v[0], t.v[1], t.v[2]}; };
    std::set<std::array<std::uint32_t, 3>> kept;
    for (const triangle& t : culled) kept.insert(key(t));
    int inside = 0;
    for (const triangle& t : all) {
        const bool visible = vertex_inside(t.v[0]) || vertex_inside(t.v[1]) || vertex_inside(t.v[2]);
        if (!visible) continue;
        inside++;
        EXPECT_EQ(kept.count(key(t)), 1u) << gi(t.v[0]) << "," << gj(t.v[0]);
    }
    EXPECT_GT(inside, 10);
    // Nothing wholly behind the eye survives.
    for (const triangle& t : culled) {
        EXPECT_FALSE(gj(t.v[0]) < 60 && gj(t.v[1]) < 60 && gj(t.v[2]) < 60) << gi(t.v[0]) << "," << gj(t.v[0]);
    }
}

TEST_F(QuadtreeTest, CourseWithoutElevationGridHasNoTerrain)
{
    env.data().add_course("empty", "kiv_course_dim 40 40\n");
    load_course("empty");
    quadtree_grid grid;
    grid.nx = grid.ny = -1;
    init_course_quadtree(grid, {0, 0, 0}, 75);
    EXPECT_FALSE(course_quadtree_exists());
    EXPECT_EQ(count_nodes(), 0);
    update_course_quadtree({0, 0, 0}, 75, nullptr);
    EXPECT_TRUE(collect_course_triangles(nullptr).empty());
}

}  // namespace
