// Terrain drawing: how triangles are batched by the terrain at their
// corners, and what a frame of a small course draws.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "course/course_load.h"
#include "course/fog.h"
#include "course/quadtree.h"
#include "course/terrain_draw.h"
#include "render/gl_util.h"
#include "test_course.h"

namespace {

using tri = std::array<std::uint32_t, 3>;

std::vector<tri> triangles_of(std::span<const std::uint32_t> sorted, index_span s)
{
    std::vector<tri> out;
    for (std::uint32_t k = s.begin; k < s.end; k += 3) out.push_back({sorted[k], sorted[k + 1], sorted[k + 2]});
    std::sort(out.begin(), out.end());
    return out;
}

TEST(TerrainBatchTest, EveryCombinationOfCornersLandsInItsPasses)
{
    // One triangle for each of the 27 corner combinations; vertex 3k + c
    // has the type of corner c of triangle k.
    std::vector<int> terrains;
    std::vector<std::uint32_t> indices;
    for (int k = 0; k < 27; k++) {
        const int t[3] = {k % 3, k / 3 % 3, k / 9};
        for (int c = 0; c < 3; c++) {
            terrains.push_back(t[c]);
            indices.push_back(static_cast<std::uint32_t>(3 * k + c));
        }
    }
    std::vector<std::uint32_t> sorted(indices.size());
    const terrain_batches b = batch_terrain_triangles(indices, terrains, sorted);

    // What each pass should hold, straight from the rules: the base pass of
    // the lowest type; a fading pass for each higher type present; the
    // exact pass for three different types.
    std::array<std::vector<tri>, 3> base, overlay;
    std::vector<tri> triple;
    for (int k = 0; k < 27; k++) {
        const tri t = {static_cast<std::uint32_t>(3 * k), static_cast<std::uint32_t>(3 * k + 1),
                       static_cast<std::uint32_t>(3 * k + 2)};
        const int a = terrains[t[0]], bb = terrains[t[1]], c = terrains[t[2]];
        const int lowest = std::min({a, bb, c});
        base[lowest].push_back(t);
        for (int type : {rock, snow}) {
            if (type > lowest && (a == type || bb == type || c == type)) overlay[type].push_back(t);
        }
        if (a != bb && bb != c && a != c) triple.push_back(t);
    }
    for (int type = 0; type < 3; type++) {
        std::sort(base[type].begin(), base[type].end());
        std::sort(overlay[type].begin(), overlay[type].end());
        EXPECT_EQ(triangles_of(sorted, b.base[type]), base[type]) << "base " << type;
        if (type != ice) {
            EXPECT_EQ(triangles_of(sorted, b.overlay[type]), overlay[type]) << "overlay " << type;
        }
    }
    std::sort(triple.begin(), triple.end());
    EXPECT_EQ(triangles_of(sorted, b.triple), triple);
    EXPECT_EQ(b.base[ice].size() + b.base[rock].size() + b.base[snow].size(), indices.size());
}

// A 17 x 17 course of 1 m cells seen from above, its textures bound to
// small images.
class TerrainDrawTest : public ::testing::Test {
protected:
    template <typename Terrain>
    void load(Terrain terrain)
    {
        use_shared_gl_context();
        test_image elev = make_test_image(17, 17, 1), ter = make_test_image(17, 17, 1);
        for (int y = 0; y < 17; y++) {
            for (int x = 0; x < 17; x++) {
                elev.at(x, y) = static_cast<unsigned char>(120 + (x * 7 + y * 3) % 15);
                ter.at(16 - x, 16 - y) = static_cast<unsigned char>(terrain(x, y));
            }
        }
        env.data().add_image("t", "tex.rgb", make_test_image(4, 4, 3, 200));
        env.add_course("t", elev, ter, "kiv_course_dim 16 16\nkiv_elev_scale 2",
                       "kiv_ice_tex tex.rgb\nkiv_rock_tex tex.rgb\nkiv_snow_tex tex.rgb\n"
                       "kiv_load_texture terrain_envmap tex.rgb\nkiv_bind_texture terrain_envmap terrain_envmap");
        register_texture_commands(env.interp());
        load_course("t");

        // Straight down from 30 m above the middle.
        matrix4 camera = axis_rotation_matrix(-90, 'x');
        camera(0, 3) = 8, camera(1, 3) = 30, camera(2, 3) = -8;
        frustum = make_view_frustum(camera, {90, 1, 0.1, 200});
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-10, 10, -10, 10, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotated(90, 1, 0, 0);
        glTranslated(-8, -30, 8);
        eye = {8, 30, -8};
    }

    terrain_draw_stats draw()
    {
        while (glGetError() != GL_NO_ERROR) {
        }   // left by earlier tests
        draw_course_terrain(eye, frustum);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return get_terrain_draw_stats();
    }

    void TearDown() override
    {
        config_init_defaults();
        limit_combined_units(std::numeric_limits<int>::max());
    }

    course_env env;
    view_frustum frustum;
    point3 eye{};
};

TEST_F(TerrainDrawTest, SnowOnlyCourseIsOneOpaquePass)
{
    load([](int, int) { return 255; });
    const terrain_draw_stats s = draw();
    EXPECT_GT(s.triangles, 0);
    EXPECT_EQ(s.draw_calls, 1);
    EXPECT_EQ(s.drawn_triangles, s.triangles);
}

// Loading a course touches no GL state; drawing points the client arrays
// into the course's vertex array, 36 bytes a vertex.
TEST_F(TerrainDrawTest, DrawingPointsTheClientArraysIntoTheVertexArray)
{
    use_shared_gl_context();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    load([](int, int) { return 255; });
    for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY}) EXPECT_FALSE(glIsEnabled(array));
    draw();

    const std::span<terrain_vertex> v = get_course_vertex_array();
    for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY}) EXPECT_TRUE(glIsEnabled(array));
    void* pointer = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, &v[0].x);
    glGetPointerv(GL_NORMAL_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, &v[0].nx);
    glGetPointerv(GL_COLOR_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, &v[0].r);
    for (GLenum stride : {GL_VERTEX_ARRAY_STRIDE, GL_NORMAL_ARRAY_STRIDE, GL_COLOR_ARRAY_STRIDE}) {
        GLint value = 0;
        glGetIntegerv(stride, &value);
        EXPECT_EQ(value, 36);
    }
    GLint value = 0;
    glGetIntegerv(GL_COLOR_ARRAY_TYPE, &value);
    EXPECT_EQ(value, GL_UNSIGNED_BYTE);
    glGetIntegerv(GL_COLOR_ARRAY_SIZE, &value);
    EXPECT_EQ(value, 4);
}

// The mesh's triangles by the terrain types at their corners (bit t for
// type t).
std::map<int, int> triangles_by_types(std::span<const std::uint32_t> mesh, std::span<const int> terrains)
{
    std::map<int, int> count;
    for (std::size_t k = 0; k < mesh.size(); k += 3) {
        int types = 0;
        for (int c = 0; c < 3; c++) types |= 1 << terrains[mesh[k + c]];
        count[types]++;
    }
    return count;
}

// Ice in the west half, rock in the east half.
int half_ice_half_rock(int x, int) { return x < 8 ? 0 : 127; }

TEST_F(TerrainDrawTest, MixedTerrainRedrawsOnlyWhereTypesMeet)
{
    // One texture unit: every triangle once, the ice ones again for the
    // reflection, the boundary ones again for rock.
    limit_combined_units(1);
    load(half_ice_half_rock);
    const terrain_draw_stats s = draw();
    const auto terrains = get_course_terrains();
    const auto mesh = collect_course_triangles(&frustum);
    std::map<int, int> by_types = triangles_by_types(mesh, terrains);
    const int boundary = by_types[3], with_ice = by_types[1] + by_types[3];
    ASSERT_GT(boundary, 0);
    EXPECT_EQ(s.triangles, static_cast<int>(mesh.size() / 3));
    EXPECT_EQ(s.drawn_triangles, s.triangles + with_ice + boundary);
    EXPECT_EQ(s.draw_calls, 4);   // ice, rock, reflection, rock fading over ice
    EXPECT_LT(s.drawn_triangles, 2 * s.triangles);

    // The rock fades out towards its ice corners.
    const auto vertices = get_course_vertex_array();
    for (std::size_t k = 0; k < mesh.size(); k += 3) {
        int types = 0;
        for (int c = 0; c < 3; c++) types |= 1 << terrains[mesh[k + c]];
        if (types != 3) continue;
        for (int c = 0; c < 3; c++) EXPECT_EQ(vertices[mesh[k + c]].a, terrains[mesh[k + c]] == rock ? 255 : 0);
    }

    // Without blending or reflection each triangle is drawn exactly once.
    config_set_terrain_blending(false);
    config_set_terrain_envmap(false);
    const terrain_draw_stats plain = draw();
    EXPECT_EQ(plain.drawn_triangles, plain.triangles);
    EXPECT_EQ(plain.draw_calls, 2);
}

TEST_F(TerrainDrawTest, CombinedTextureUnitsPaintEachTriangleOnceWithTwoButTheReflectionAtIceCorners)
{
    init_opengl_extensions();
    if (gl_combined_units() < 3) GTEST_SKIP() << "the context cannot combine three texture units";
    load(half_ice_half_rock);
    draw();   // the mesh settles for this eye
    const auto terrains = get_course_terrains();
    const auto mesh = collect_course_triangles(&frustum);
    std::map<int, int> by_types = triangles_by_types(mesh, terrains);
    const int boundary = by_types[3];
    ASSERT_GT(boundary, 0);

    // Three units: ice with its reflection, rock, ice and rock mixed with
    // the reflection fading out with the ice.
    const terrain_draw_stats three = draw();
    EXPECT_EQ(three.draw_calls, 3);
    EXPECT_EQ(three.drawn_triangles, three.triangles);

    // Two: the mixed ones again for the reflection, which weighs 50 at
    // their ice corners only.
    limit_combined_units(2);
    const terrain_draw_stats two = draw();
    EXPECT_EQ(two.draw_calls, 4);
    EXPECT_EQ(two.drawn_triangles, two.triangles + boundary);
    const auto vertices = get_course_vertex_array();
    for (std::size_t k = 0; k < mesh.size(); k += 3) {
        int types = 0;
        for (int c = 0; c < 3; c++) types |= 1 << terrains[mesh[k + c]];
        if (types != 3) continue;
        for (int c = 0; c < 3; c++) EXPECT_EQ(vertices[mesh[k + c]].a, terrains[mesh[k + c]] == ice ? 50 : 0);
    }

    // Without the reflection nothing is painted twice.
    config_set_terrain_envmap(false);
    const terrain_draw_stats plain = draw();
    EXPECT_EQ(plain.drawn_triangles, plain.triangles);
    EXPECT_EQ(plain.draw_calls, 3);
}

TEST_F(TerrainDrawTest, ExactBlendingAddsPassesOnlyForThreeTypeTriangles)
{
    load([](int x, int y) { return x < 6 ? 0 : (y < 8 ? 127 : 255); });
    draw();   // the mesh settles for this eye
    const terrain_draw_stats before = draw();
    config_set_perfect_terrain_blending(true);
    const terrain_draw_stats after = draw();
    const auto terrains = get_course_terrains();
    const auto mesh = collect_course_triangles(&frustum);
    int three = 0;
    for (std::size_t k = 0; k < mesh.size(); k += 3) {
        three += terrains[mesh[k]] != terrains[mesh[k + 1]] && terrains[mesh[k + 1]] != terrains[mesh[k + 2]] &&
                 terrains[mesh[k]] != terrains[mesh[k + 2]];
    }
    ASSERT_GT(three, 0);
    // A black base, three additive textures and the reflection.
    EXPECT_EQ(after.draw_calls, before.draw_calls + 5);
    EXPECT_EQ(after.drawn_triangles, before.drawn_triangles + 5 * three);
    // The colours are left white for the other passes.
    for (const terrain_vertex& v : get_course_vertex_array()) EXPECT_TRUE(v.r == 255 && v.g == 255 && v.b == 255);
}

// Linear fog leaves what is nearer than its start untouched, so the
// triangles wholly nearer are drawn in passes of their own with GL fog
// off, and the far ones with it; fog that touches every depth, or none,
// leaves one set of passes.
TEST_F(TerrainDrawTest, TerrainNearerThanTheFogsStartIsDrawnWithoutIt)
{
    load([](int, int) { return 255; });
    // Tilted, so that the distance from the eye grows along the course.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(40, 1, 0, 0);
    glTranslated(-8, -30, 8);
    const auto depth = [](const terrain_vertex& v) {   // straight from the eye at (8, 30, -8)
        return std::hypot(v.x - 8.0, v.y - 30.0, v.z + 8.0);
    };
    draw();   // the mesh settles for this eye
    const auto mesh = collect_course_triangles(&frustum);
    const auto vertices = get_course_vertex_array();
    double nearest = 1e9, farthest = 0;
    for (std::uint32_t v : mesh) {
        nearest = std::min(nearest, depth(vertices[v]));
        farthest = std::max(farthest, depth(vertices[v]));
    }
    const double start = (nearest + farthest) / 2;
    int clear = 0;
    for (std::size_t k = 0; k < mesh.size(); k += 3) {
        clear += depth(vertices[mesh[k]]) < start - 0.01 && depth(vertices[mesh[k + 1]]) < start - 0.01 &&
                 depth(vertices[mesh[k + 2]]) < start - 0.01;
    }
    ASSERT_GT(clear, 0);
    ASSERT_LT(clear, static_cast<int>(mesh.size() / 3));

    struct fog_case {
        std::string script;
        int draw_calls;
    };
    const fog_case cases[] = {
        {"kiv_fog -on -mode linear -start " + std::to_string(start) + " -end 500", 2},
        {"kiv_fog -on -mode exp -density 0.01", 1},
        {"kiv_fog -on -mode linear -start 0 -end 500", 1},
        {"kiv_fog -on -mode linear -start 1000 -end 2000", 1},
        {"kiv_fog -off", 1},
    };
    for (const fog_case& c : cases) {
        ASSERT_EQ(env.eval(c.script), TCL_OK) << c.script;
        setup_fog();
        const bool fog = glIsEnabled(GL_FOG) == GL_TRUE;
        const terrain_draw_stats s = draw();
        EXPECT_EQ(s.draw_calls, c.draw_calls) << c.script;
        EXPECT_EQ(s.drawn_triangles, s.triangles) << c.script;
        EXPECT_EQ(glIsEnabled(GL_FOG) == GL_TRUE, fog) << c.script << ": the fog is left as it was";
    }
}

}  // namespace
