// Kiv's shadow: which spheres cast one, where their vertices land, and
// when nothing is drawn.
#include <algorithm>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "course/surface.h"
#include "model/player_model.h"
#include "model/scene_graph.h"
#include "model/shadow.h"
#include "render/gl_util.h"
#include "test_course.h"

namespace {

class ShadowTest : public ::testing::Test {
protected:
    ShadowTest()
    {
        reset_scene_graph();
        register_player_model_commands(env.interp());
        env.add_flat_course("flat", 5, 21, "kiv_course_dim 40 200 30 180\nkiv_angle 10");
        load_course("flat");
        config_set_draw_kiv_shadow(true);
        config_set_kiv_shadow_sphere_divisions(3);
    }
    ~ShadowTest() override { config_set_draw_kiv_shadow(false); }

    // The model's root `above` metres over the ground at (20, -100): a
    // body sphere that casts no shadow and, 2 m to its right, a foot that
    // does.
    void build(double above)
    {
        ground = surface_height_at(20, -100);
        std::string result;
        ASSERT_EQ(env.eval("kiv_transform : kiv\nkiv_root_node :kiv\n"
                           "kiv_translate :kiv {20 " + std::to_string(ground + above) + " -100}\n"
                           "kiv_sphere :kiv body 1\nkiv_shadow :kiv:body off\n"
                           "kiv_sphere :kiv:body foot 1\nkiv_translate :kiv:body:foot {2 0 0}\n"
                           "kiv_scale :kiv:body:foot {0 0 0} {0.5 0.5 0.5}\n",
                           &result),
                  TCL_OK)
            << result;
    }

    // Every polygon `draw` hands to GL, as feedback gives them back seen
    // from above: culled ones are left out, so winding counts.
    template <typename Draw>
    static std::vector<GLfloat> feedback_from_above(Draw draw)
    {
        glViewport(0, 0, 256, 256);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 40, 80, 120, -10000, 10000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotated(90, 1, 0, 0);   // eye (x, -z, y): looking straight down
        std::vector<GLfloat> buffer(1 << 16);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        const GLint used = glRenderMode(GL_RENDER);
        buffer.resize(static_cast<std::size_t>(std::max(used, 0)));
        return buffer;
    }

    // World x and z of every vertex drawn, seen from above.
    static std::vector<std::pair<double, double>> drawn_vertices()
    {
        const std::vector<GLfloat> buffer = feedback_from_above(draw_player_shadow);
        const auto used = static_cast<GLint>(buffer.size());
        std::vector<std::pair<double, double>> out;
        for (GLint i = 0; i < used;) {
            const int n = static_cast<int>(buffer[i + 1]);
            for (int k = 0; k < n; k++) {
                const GLfloat* v = &buffer[i + 2 + 3 * k];
                out.emplace_back(v[0] / 256.0 * 40, -(80 + v[1] / 256.0 * 40));
            }
            i += 2 + 3 * n;
        }
        return out;
    }

    course_env env;
    double ground = 0;
};

TEST_F(ShadowTest, OnlyMarkedSpheresCastEvenBelowOneThatDoesNot)
{
    use_shared_gl_context();
    build(5);
    const auto vertices = drawn_vertices();
    ASSERT_FALSE(vertices.empty());
    for (const auto& [x, z] : vertices) {
        EXPECT_NEAR(x, 22, 0.5 + 0.2) << "only the foot, 2 m to the right";
        EXPECT_NEAR(z, -100, 0.5 + 0.2);
    }
}

TEST_F(ShadowTest, NothingIsDrawnWhenSwitchedOffOrWithoutARoot)
{
    build(5);
    config_set_draw_kiv_shadow(false);
    EXPECT_TRUE(drawn_vertices().empty());
    config_set_draw_kiv_shadow(true);
    std::string result;
    ASSERT_EQ(env.eval("kiv_root_node :nobody", &result), TCL_OK);
    EXPECT_TRUE(drawn_vertices().empty()) << "a model without a root is not drawn and casts nothing";
}

TEST_F(ShadowTest, VerticesAreFlattenedToATenthAboveTheGround)
{
    use_shared_gl_context();
    // A unit sphere 5 m up flattens onto the ground + 0.1 under each
    // vertex; one sunk into the ground keeps its lower vertices.
    const double h = surface_height_at(20, -100);
    const matrix4 high = translation_matrix(20, h + 5, -100);
    for (const point3& p : {point3{0, 0, 1}, point3{1, 0, 0}, point3{0, -1, 0}, point3{0, 1, 0}}) {
        const point3 q = shadow_vertex(high, p);
        EXPECT_EQ(q.x, 20 + p.x);
        EXPECT_EQ(q.z, -100 + p.z);
        EXPECT_NEAR(q.y, surface_height_at(q.x, q.z) + 0.1, 1e-12);
    }
    const matrix4 sunk = translation_matrix(20, h, -100);
    EXPECT_NEAR(shadow_vertex(sunk, {0, -1, 0}).y, h - 1, 1e-12);
    EXPECT_NEAR(shadow_vertex(sunk, {0, 1, 0}).y, h + 0.1, 1e-12);
    // Divisions beyond what a sphere can have are kept in range.
    build(5);
    config_set_kiv_shadow_sphere_divisions(40);
    EXPECT_FALSE(drawn_vertices().empty());
}

// The shadow goes to GL as one list of triangles. It must be the very
// triangles, in the same order and winding, that drawing each sphere's
// fans and strips would give: a sphere tilted so that culling keeps some
// of each band's triangles and drops others.
TEST_F(ShadowTest, OneDrawGivesTheTrianglesOfTheBands)
{
    use_shared_gl_context();
    build(0.3);
    std::string result;
    ASSERT_EQ(env.eval("kiv_rotate :kiv:body:foot x 40\nkiv_rotate :kiv:body:foot z 25", &result), TCL_OK) << result;
    for (const int divisions : {3, 5}) {
        config_set_kiv_shadow_sphere_divisions(divisions);
        const std::vector<GLfloat> drawn = feedback_from_above(draw_player_shadow);
        matrix4 foot_to_world = identity_matrix();
        walk_scene_graph(
            ":kiv",
            [](const visited_scene_node& node, void* out) {
                if (node.is_sphere && node.casts_shadow) *static_cast<matrix4*>(out) = node.to_world;
            },
            &foot_to_world);
        const std::vector<GLfloat> bands = feedback_from_above([&] {
            glPushAttrib(GL_ALL_ATTRIB_BITS);
            set_render_mode(kiv_shadow_mode);
            for (const sphere_band& band : unit_sphere_bands(divisions)) {
                glBegin(band.kind == sphere_fan ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP);
                for (const point3& p : band.vertices) {
                    const point3 q = shadow_vertex(foot_to_world, p);
                    glVertex3d(q.x, q.y, q.z);
                }
                glEnd();
            }
            glPopAttrib();
        });
        // Feedback gives each triangle as a token, a count and three vertices.
        const std::size_t triangles = bands.size() / 11, all = 4 * divisions + 4 * divisions * (divisions - 2);
        EXPECT_GT(triangles, 0u);
        EXPECT_LT(triangles, all) << "culling left some out";
        ASSERT_EQ(drawn.size(), bands.size()) << divisions;
        for (std::size_t k = 0; k < drawn.size(); k++) EXPECT_NEAR(drawn[k], bands[k], 1e-3) << divisions << " at " << k;
    }
}

}  // namespace
