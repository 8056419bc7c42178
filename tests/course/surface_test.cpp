// Surface lookups over a loaded course: cells, triangles, heights,
// normals, terrain weights and planes.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "course/course_load.h"
#include "course/surface.h"
#include "test_course.h"

namespace {

// A 5 x 4 course, 40 x 30 metres (grid spacing 10), with relief.
class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_image elev = make_test_image(5, 4, 1);
        test_image terrain = make_test_image(5, 4, 1);
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 5; x++) {
                elev.at(x, y) = static_cast<unsigned char>((x * 53 + y * 97 + x * y * 31) % 256);
                terrain.at(x, y) = static_cast<unsigned char>(((x + 2 * y) % 3) * 100);   // ice, rock, snow
            }
        }
        env.add_course("s", elev, terrain, "kiv_course_dim 40 30\nkiv_elev_scale 6");
        load_course("s");
    }

    static double elevation(int i, int j) { return get_course_elevations()[i + 5 * j]; }
    static double world_x(double i) { return i * 10; }
    static double world_z(double j) { return -j * 10; }

    course_env env;
};

TEST_F(SurfaceTest, CellsAreClampedToTheGrid)
{
    struct cell_case {
        double x, z;
        grid_cell cell;
    };
    const cell_case cases[] = {
        {15, -5, {1, 0, 2, 1}},
        {10, -10, {1, 1, 2, 2}},     // on a grid point: the cell to its lower right
        {40, -30, {3, 2, 4, 3}},     // last point: the last cell
        {-7, 4, {0, 0, 1, 1}},       // outside: the border cell
        {55, -45, {3, 2, 4, 3}},
        {39.9999, -0.5, {3, 0, 4, 1}},
    };
    for (const cell_case& c : cases) {
        const grid_cell g = course_grid_cell(c.x, c.z);
        EXPECT_EQ(g.x0, c.cell.x0) << c.x << "," << c.z;
        EXPECT_EQ(g.y0, c.cell.y0) << c.x << "," << c.z;
        EXPECT_EQ(g.x1, c.cell.x1) << c.x << "," << c.z;
        EXPECT_EQ(g.y1, c.cell.y1) << c.x << "," << c.z;
    }
}

TEST_F(SurfaceTest, TrianglesAlternateLikeACheckerboard)
{
    struct triangle_case {
        double fx, fy;      // grid coordinates of the point
        index2 first;       // the triangle's first vertex
    };
    const triangle_case cases[] = {
        {0.7, 0.2, {0, 0}},   // even cell, below the diagonal
        {0.2, 0.7, {1, 1}},   // even cell, above it
        {1.2, 0.3, {1, 0}},   // odd cell, before the anti-diagonal
        {1.8, 0.7, {2, 1}},   // odd cell, beyond it
    };
    for (const triangle_case& c : cases) {
        const surface_triangle_weights t = surface_triangle(world_x(c.fx), world_z(c.fy));
        EXPECT_EQ(t.vertices[0], c.first) << c.fx << "," << c.fy;
        // The weights reproduce the point.
        const double w[3] = {t.u, t.v, 1 - t.u - t.v};
        double fx = 0, fy = 0;
        for (int k = 0; k < 3; k++) {
            fx += w[k] * t.vertices[k].i;
            fy += w[k] * t.vertices[k].j;
            EXPECT_GE(w[k], -1e-12);
        }
        EXPECT_NEAR(fx, c.fx, 1e-12);
        EXPECT_NEAR(fy, c.fy, 1e-12);
    }
}

TEST_F(SurfaceTest, HeightsInterpolateOverTheTriangles)
{
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(surface_height_at(world_x(i), world_z(j)), elevation(i, j));
    }
    // Midway along the diagonal of the even cell (0, 0): halfway between
    // its corners (0, 0) and (1, 1).
    EXPECT_DOUBLE_EQ(surface_height_at(5, -5), (elevation(0, 0) + elevation(1, 1)) / 2);
    // The odd cell (1, 0) is split along (2, 0)-(1, 1).
    EXPECT_DOUBLE_EQ(surface_height_at(15, -5), (elevation(2, 0) + elevation(1, 1)) / 2);
    // Beyond the course the border triangle's plane is extended: (-10, 0)
    // falls to triangle (1,1), (0,1), (0,0), whose height grows across the
    // columns by e(1,1) - e(0,1).
    EXPECT_NEAR(surface_height_at(-10, 0), elevation(0, 0) - (elevation(1, 1) - elevation(0, 1)), 1e-9);
}

TEST_F(SurfaceTest, NormalsAreFlatInsideAndSmoothAtEdges)
{
    // Inside triangle (0,0), (1,0), (1,1): the flat normal.
    const point3 p0 = {0, elevation(0, 0), 0}, p1 = {10, elevation(1, 0), 0}, p2 = {10, elevation(1, 1), -10};
    vector3 flat = cross_product(point_difference(p1, p0), point_difference(p2, p0));
    normalise(flat);
    const vector3 inside = surface_normal_at(6.5, -2.5);
    EXPECT_NEAR(inside.x, flat.x, 1e-12);
    EXPECT_NEAR(inside.y, flat.y, 1e-12);
    EXPECT_NEAR(inside.z, flat.z, 1e-12);
    EXPECT_GT(flat.y, 0);

    // At a grid point the vertex normal.
    const vector3 n = get_course_normals()[2 + 5 * 1];
    const vector3 at_vertex = surface_normal_at(20, -10);
    EXPECT_NEAR(at_vertex.x, n.x, 1e-12);
    EXPECT_NEAR(at_vertex.y, n.y, 1e-12);
    EXPECT_NEAR(at_vertex.z, n.z, 1e-12);

    // On an edge, halfway between two vertices: their normals averaged.
    vector3 mid = add_vectors(get_course_normals()[0], get_course_normals()[1]);
    normalise(mid);
    const vector3 edge = surface_normal_at(5, 0);
    EXPECT_NEAR(edge.x, mid.x, 1e-12);
    EXPECT_NEAR(edge.y, mid.y, 1e-12);
}

TEST_F(SurfaceTest, TerrainWeightsAndPlane)
{
    const std::span<const int> terrains = get_course_terrains();
    // At a grid point all weight is on its terrain.
    const vector3 w = terrain_weights_at(20, -10);
    const double expected[3] = {terrains[7] == ice ? 1.0 : 0.0, terrains[7] == rock ? 1.0 : 0.0,
                                terrains[7] == snow ? 1.0 : 0.0};
    EXPECT_NEAR(w.x, expected[0], 1e-12);
    EXPECT_NEAR(w.y, expected[1], 1e-12);
    EXPECT_NEAR(w.z, expected[2], 1e-12);
    for (double x : {3.0, 17.0, 26.0, 38.0}) {
        const vector3 m = terrain_weights_at(x, -x / 2);
        EXPECT_NEAR(m.x + m.y + m.z, 1.0, 1e-12) << x;
    }

    const plane pl = surface_plane_at(13, -7);
    const vector3 normal = surface_normal_at(13, -7);
    EXPECT_EQ(pl.nx, normal.x);
    EXPECT_EQ(pl.ny, normal.y);
    EXPECT_NEAR(plane_distance(pl, {13, surface_height_at(13, -7), -7}), 0, 1e-12);
}

TEST_F(SurfaceTest, HeightCacheFollowsCourseChanges)
{
    // The same point asked again after the grid changed must not answer
    // from the old grid.
    const double x = 12.5, z = -13;
    const double reflected = surface_height_at(40 - x, z);
    const double before = surface_height_at(x, z);
    ASSERT_GT(std::fabs(reflected - before), 0.1);

    // With an odd number of columns the mirrored surface is the reflection
    // of the old one.
    set_course_mirroring(true);
    EXPECT_NEAR(surface_height_at(x, z), reflected, 1e-9);
    set_course_mirroring(false);
    EXPECT_EQ(surface_height_at(x, z), before);

    env.add_course("other", make_test_image(5, 4, 1, 255), make_test_image(5, 4, 1, 255),
                   "kiv_course_dim 40 30\nkiv_elev_scale 6");
    load_course("other");
    const double other = surface_height_at(x, z);
    EXPECT_NE(other, before);
    EXPECT_NEAR(other, 128 / 255.0 * 6 - 1.3 / 4 * 30 * std::tan(20 * std::numbers::pi / 180), 1e-9);
}

TEST_F(SurfaceTest, FrictionComesFromTheCourse)
{
    env.add_flat_course("f", 3, 3, "", "kiv_friction 0.2 0.9 0.5");
    load_course("f");
    EXPECT_EQ(get_friction_coefficients(), (std::array<double, 3>{0.2, 0.9, 0.5}));
}

}  // namespace
