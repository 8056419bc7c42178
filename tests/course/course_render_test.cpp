// The course side of a race frame: which trees and items are drawn and
// how, the all-or-nothing sky, and the fog curtain, counted through GL's
// feedback mode.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "course/course_light.h"
#include "course/course_load.h"
#include "course/course_render.h"
#include "course/fog.h"
#include "course/trees.h"
#include "foundation/frustum.h"
#include "render/textures.h"
#include "test_course.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

constexpr const char* sky_bindings[] = {"sky_front", "sky_top", "sky_bottom", "sky_left", "sky_right", "sky_back"};

// Quads drawn by `draw`, counted in feedback mode (which hands back each
// quad as two triangles).
template <typename Draw>
int quads_drawn(Draw draw)
{
    return feedback_polygons([&] {
               glMatrixMode(GL_PROJECTION);
               glLoadIdentity();
               glOrtho(-1000, 1000, -1000, 1000, -1000, 1000);   // everything in view
               glMatrixMode(GL_MODELVIEW);
               glLoadIdentity();
               draw();
           }, 1 << 16) / 2;
}

// A flat course, 40 x 200 m, with one tree type and four item types placed
// from a 9 x 41 image (pixel (x, y) lands at x = (9 - x) * 5, z = -(41 - y) * 5).
class CourseRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        use_shared_gl_context();
        write_sgi_image(env.data().path() + "/tex.rgb", make_test_image(4, 4, 3, 200));
        ASSERT_TRUE(load_texture("tex", env.data().path() + "/tex.rgb", true));
        test_image image = make_test_image(9, 41, 3, 0);
        image.at(4, 20, 0) = 255;                          // tree at z = -105
        image.at(2, 20, 1) = 255;                          // herring
        image.at(6, 20, 2) = 255;                          // flag (never collected)
        image.at(1, 20, 0) = image.at(1, 20, 1) = 255;     // reset point
        image.at(7, 20, 1) = image.at(7, 20, 2) = 255;     // lying flat
        env.data().add_image("c", "trees.rgb", image);
        env.add_flat_course(
            "c", 5, 21, "kiv_course_dim 40 200",
            "kiv_tree_props -name t -texture tex -colour {255 0 0} -diameter 1 -height 4 -size_varies 0 "
            "-polyhedron {{{0 0 0} {1 0 0} {0 1 0}} {{0 1 2}}}\n"
            "kiv_item_spec -name herring -texture tex -colour {0 255 0}\n"
            "kiv_item_spec -name flag -texture tex -colour {0 0 255} -nocollect\n"
            "kiv_item_spec -name reset -reset_point -colour {255 255 0}\n"
            "kiv_item_spec -name flat -texture tex -colour {0 255 255} -normal {0 1 0}\n"
            "kiv_trees trees.rgb\n");
        load_course("c");
        ASSERT_EQ(get_num_trees(), 1);
        ASSERT_EQ(get_num_items(), 4);
        tree_z = get_trees()[0].position.z;
    }

    int trees_and_items_at(double eye_z, bool clipping)
    {
        set_course_clipping(clipping);
        set_course_eye_point({20, 2, eye_z});
        return quads_drawn([] { draw_trees(); });
    }

    course_env env;
    double tree_z = 0;
};

TEST_F(CourseRenderTest, TreesAndItemsAreCulledAlongTheCourse)
{
    // Tree and herring and flag stand at the same z; forward 75, back 10,
    // detail 20 (the defaults). Items are one rectangle, trees one or two.
    struct range_case {
        double ahead;   // eye.z - z
        int polygons;
    };
    const range_case cases[] = {
        {75, 1 + 2},       // exactly the forward distance: drawn, single
        {75.001, 0},       // a hair farther: nothing
        {20, 1 + 2},       // exactly the detail distance: still single
        {19.99, 2 + 2},    // nearer: crossed
        {-10, 2 + 2},      // behind, exactly the backward distance
        {-10.001, 0},
    };
    for (const range_case& c : cases) {
        EXPECT_EQ(trees_and_items_at(tree_z + c.ahead, true), c.polygons) << "ahead " << c.ahead;
    }
    EXPECT_EQ(trees_and_items_at(tree_z + 500, false), 2 + 2) << "without clipping everything, crossed";
}

TEST_F(CourseRenderTest, TreesAndItemsOutOfViewAreLeftOut)
{
    // The eye looks down -z; the tree stands at x 25 with the items 10 m to
    // either side. Each case gives the eye, then the rectangles drawn.
    struct view_case {
        double x, ahead;
        int polygons;
    };
    const view_case cases[] = {
        {25, 30, 1 + 2},    // all ahead and in view
        {85, 30, 0},        // 60 m to the side: all beside the view
        {25, 200, 0},       // beyond the forward distance, as before
        {25, -5, 0},        // within the backward distance, but behind the eye
    };
    set_course_clipping(true);
    for (const view_case& c : cases) {
        const point3 eye = {c.x, get_trees()[0].position.y + 2, tree_z + c.ahead};
        const view_frustum frustum = make_view_frustum(translation_matrix(eye.x, eye.y, eye.z), {60, 4.0 / 3, 0.1, 75});
        set_course_eye_point(eye);
        EXPECT_EQ(quads_drawn([&] { draw_trees(&frustum); }), c.polygons) << "eye x " << c.x << " ahead " << c.ahead;
    }
    // Without a frustum only the distance along the course counts.
    EXPECT_EQ(trees_and_items_at(tree_z - 5, true), 2 + 2);
}

TEST_F(CourseRenderTest, CollectedHerringGoAndFlatItemsNeverShow)
{
    EXPECT_EQ(trees_and_items_at(tree_z + 30, true), 3);
    for (item_instance& item : get_items()) {
        if (item.collectable == 1) item.collectable = 0;
    }
    EXPECT_EQ(trees_and_items_at(tree_z + 30, true), 2) << "the flag (never collectable) stays";

    GLint depth_before = 0, depth_after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
    trees_and_items_at(tree_z + 30, true);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
    EXPECT_EQ(depth_after, depth_before);
}

// A tree is drawn over less than its rectangle, cut to the shape of its
// picture; whatever the cut, every texel the picture shows must still be
// on the screen. The picture is a ragged fir with a stray twig between
// the tiers, seen face on at one pixel per texel, from far off, half way
// and near by (the tree 55, 98 and 554 pixels tall in a 480-pixel window:
// a cut of one, three and six bands).
TEST_F(CourseRenderTest, ATreeShowsEveryTexelOfItsPicture)
{
    constexpr int width = 64, height = 128;
    test_image fir = make_test_image(width, height, 4, 0);
    const auto paint = [&](int x, int y) {
        fir.at(x, y, 0) = 40, fir.at(x, y, 1) = 120, fir.at(x, y, 2) = 60, fir.at(x, y, 3) = 255;
    };
    for (int y = 0; y < height; y++) {
        const int tier = y % 32;   // each tier wide at its foot, narrow at its top
        const int half = y < 8 ? 3 : (32 - tier) * (height - y) / height + (y * 7 % 5);
        for (int x = width / 2 - half; x < width / 2 + half; x++) paint(std::clamp(x, 0, width - 1), y);
    }
    paint(3, 41);                 // a twig far out, just above the second tier's foot
    paint(width - 2, 85);
    write_sgi_image(env.data().path() + "/fir.rgb", fir);
    ASSERT_TRUE(load_texture("tex", env.data().path() + "/fir.rgb", false));

    // Face on, the tree's rectangle filling a 64 x 128 viewport. Near by,
    // the second face is seen edge on and adds nothing.
    const tree_instance& tree = get_trees()[0];
    const double r = tree.diameter / 2;
    config_set_y_resolution(480);
    config_set_fov(60);
    for (const double distance : {30.0, 17.0, 3.0}) {
        SCOPED_TRACE(distance);
        glViewport(0, 0, width, height);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(tree.position.x - r, tree.position.x + r, tree.position.y, tree.position.y + tree.height, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        set_course_clipping(true);
        set_course_eye_point({tree.position.x, tree.position.y + tree.height / 2, tree.position.z + distance});
        draw_trees();
        std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glViewport(0, 0, 256, 256);

        int shown = 0, missing = 0, background = 0;
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
                const bool magenta = p[0] == 255 && p[1] == 0 && p[2] == 255;
                if (fir.at(x, y, 3) == 0) background += magenta;
                else if (magenta) ++missing;
                else ++shown;
            }
        }
        EXPECT_EQ(missing, 0) << "texels of the picture cut off";
        EXPECT_GT(shown, 1000);
        EXPECT_GT(background, 1000) << "the clear texels stay clear";
    }
}

// A tree's corners share one normal. Under a light close to its foot they
// are lit differently, and the tree must show that gradient; under
// directional lights it is evenly lit either way. Whatever the lights, the
// terrain drawn next is smooth-shaded.
TEST_F(CourseRenderTest, ATreeShowsThePositionalLightsOnItAndLeavesShadingSmooth)
{
    const tree_instance& tree = get_trees()[0];
    const double r = tree.diameter / 2;
    struct lit_case {
        const char* light;
        bool gradient;
    };
    const double x = tree.position.x, y = tree.position.y, z = tree.position.z;
    const std::string near_foot = "kiv_course_light 0 -on -diffuse {1 1 1 1} -position {" + std::to_string(x) + " " +
                                  std::to_string(y + 0.2) + " " + std::to_string(z + 0.5) + " 1}";
    const lit_case cases[] = {
        {"kiv_course_light 0 -on -diffuse {1 1 1 1} -position {0 0 1 0}", false},
        {near_foot.c_str(), true},
    };
    for (const lit_case& c : cases) {
        SCOPED_TRACE(c.light);
        reset_course_lights();
        ASSERT_EQ(env.eval(c.light), TCL_OK);
        constexpr int width = 16, height = 64;
        glViewport(0, 0, width, height);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(x - r, x + r, y, y + tree.height, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        setup_course_lighting();
        set_course_clipping(true);
        set_course_eye_point({x, y + tree.height / 2, z + 30});
        draw_trees();
        std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glViewport(0, 0, 256, 256);
        GLint shading = 0;
        glGetIntegerv(GL_SHADE_MODEL, &shading);
        EXPECT_EQ(shading, GL_SMOOTH);

        const auto red_at = [&](int row) { return rgba[(static_cast<std::size_t>(row) * width + width / 2) * 4]; };
        const int foot = red_at(2), top = red_at(height - 3);
        EXPECT_GT(foot, 0);
        EXPECT_GT(top, 0);
        if (c.gradient) EXPECT_GT(foot, top + 20) << "the foot is nearer the light";
        else EXPECT_NEAR(foot, top, 1);
    }
    reset_course_lights();
}

TEST_F(CourseRenderTest, TheSkyNeedsAllSixFaces)
{
    for (const char* b : sky_bindings) ASSERT_TRUE(bind_texture(b, "tex"));
    // Without fog nothing clips the cube.
    config_set_disable_fog(true);
    setup_fog();
    static const view_frustum frustum = make_view_frustum(translation_matrix(20, 5, 0), {60, 4.0 / 3, 0.1, 75});
    EXPECT_EQ(quads_drawn([] { draw_sky({0, 0, 0}, frustum); }), 6);

    ASSERT_TRUE(unbind_texture("sky_top"));
    CaptureStderr();
    EXPECT_EQ(quads_drawn([] { draw_sky({0, 0, 0}, frustum); }), 0);
    EXPECT_EQ(quads_drawn([] { draw_sky({0, 0, 0}, frustum); }), 0);
    EXPECT_EQ(GetCapturedStderr(), "%%% glissora warning: no sky: texture binding sky_top is missing\n")
        << "said once, not every frame";
    for (const char* b : sky_bindings) unbind_texture(b);
}

TEST_F(CourseRenderTest, TheFogCurtainNeedsFog)
{
    // Looking down the course from its top.
    matrix4 camera = translation_matrix(20, 5, 0);
    const view_frustum frustum = make_view_frustum(camera, {60, 4.0 / 3, 0.1, 75});
    ASSERT_EQ(env.eval("kiv_fog -on"), TCL_OK);
    config_set_disable_fog(false);
    // Each frame sets up the fog before drawing the curtain.
    const auto curtain = [&] {
        setup_fog();
        return quads_drawn([&] { draw_fog_plane(frustum); });
    };
    EXPECT_EQ(curtain(), 4) << "a strip of four quads";
    ASSERT_EQ(env.eval("kiv_fog -off"), TCL_OK);
    EXPECT_EQ(curtain(), 0);
    ASSERT_EQ(env.eval("kiv_fog -on"), TCL_OK);
    config_set_disable_fog(true);
    EXPECT_EQ(curtain(), 0);
    config_set_disable_fog(false);
}

// The alpha of every vertex `draw` hands to GL (GL_3D_COLOR feedback),
// with the same everything-in-view projection as quads_drawn.
template <typename Draw>
std::vector<float> vertex_alphas(Draw draw)
{
    std::vector<GLfloat> buffer(1 << 16);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1000, 1000, -1000, 1000, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const int used = glRenderMode(GL_RENDER);
    std::vector<float> alphas;
    for (int k = 0; k < used;) {
        const int token = static_cast<int>(buffer[k++]);
        if (token == GL_PASS_THROUGH_TOKEN) {
            k++;
            continue;
        }
        int vertices = token == GL_POLYGON_TOKEN ? static_cast<int>(buffer[k++]) : 0;
        if (token == GL_POINT_TOKEN) vertices = 1;
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) vertices = 2;
        for (int v = 0; v < vertices; v++, k += 7) alphas.push_back(buffer[k + 6]);
    }
    return alphas;
}

TEST_F(CourseRenderTest, AnOpaqueCurtainIsPaintedWithTheSky)
{
    for (const char* b : sky_bindings) ASSERT_TRUE(bind_texture(b, "tex"));
    static const view_frustum frustum = make_view_frustum(translation_matrix(20, 5, 0), {60, 4.0 / 3, 0.1, 75});
    const point3 eye = {20, 5, 0};
    const auto near = [](const std::vector<float>& alphas, float a) {
        return std::ranges::any_of(alphas, [a](float x) { return std::abs(x - a) < 1e-3f; });
    };
    config_set_disable_fog(false);

    // Opaque fog that starts beyond the cube: the sky fades into it along
    // the curtain's lines, from 1 at the line where the curtain turns
    // opaque to 0 above it, and the curtain itself has nothing left to draw.
    ASSERT_EQ(env.eval("kiv_fog -on -mode linear -start 5 -end 75 -color {0.5 0.6 0.7 1}"), TCL_OK);
    setup_fog();
    const std::vector<float> alphas = vertex_alphas([&] { draw_sky(eye, frustum); });
    ASSERT_FALSE(alphas.empty());
    for (float a : {1.0f, 0.9f, 0.3f, 0.0f}) EXPECT_TRUE(near(alphas, a)) << a;
    EXPECT_TRUE(std::ranges::all_of(alphas, [](float a) { return a >= 0 && a <= 1; }));
    EXPECT_EQ(quads_drawn([&] { draw_fog_plane(frustum); }), 0);

    // A see-through curtain is still drawn over a plain sky.
    ASSERT_EQ(env.eval("kiv_fog -color {0.5 0.6 0.7 0.5}"), TCL_OK);
    setup_fog();
    const std::vector<float> plain = vertex_alphas([&] { draw_sky(eye, frustum); });
    EXPECT_TRUE(std::ranges::all_of(plain, [](float a) { return a == 0; }));
    EXPECT_EQ(quads_drawn([&] { draw_fog_plane(frustum); }), 4);

    // The sky draws without GL fog and carries the fog's share itself:
    // linear fog from 0 to 2 leaves every corner of the cube, at depth 1,
    // half in fog. GL fog is on again for what follows.
    ASSERT_EQ(env.eval("kiv_fog -start 0 -end 2"), TCL_OK);
    setup_fog();
    const std::vector<float> fogged = vertex_alphas([&] { draw_sky(eye, frustum); });
    ASSERT_FALSE(fogged.empty());
    EXPECT_TRUE(std::ranges::all_of(fogged, [](float a) { return std::abs(a - 0.5f) < 1e-3f; }));
    EXPECT_TRUE(glIsEnabled(GL_FOG));

    ASSERT_EQ(env.eval("kiv_fog -off"), TCL_OK);
    for (const char* b : sky_bindings) unbind_texture(b);
}

}  // namespace
