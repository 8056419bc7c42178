// The scene graph and its script commands: messages, names, transforms and
// their inverses, materials as drawn, the sphere tessellation and the
// collision test.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "model/player_model.h"
#include "model/scene_graph.h"
#include "test_support.h"

using ::testing::ExitedWithCode;

namespace {

// Compares the sixteen elements one by one with an absolute tolerance, because chains of matrix
// products leave rounding errors that an exact comparison would reject. The expectations don't
// stop at the first mismatch, so one run lists all elements that differ, by index.
void expect_near(const matrix4& a, const matrix4& b, double tolerance = 1e-12)
{
    for (int i = 0; i < 16; i++) EXPECT_NEAR(a.e[i], b.e[i], tolerance) << "element " << i;
}

// An unknown name fails the expectation, but the helper still returns a matrix: identity stands
// in, so the caller can go on without dereferencing an empty result. The failure message carries
// the node name.
matrix4 transform_of(const std::string& name)
{
    auto info = inspect_scene_node(name);
    EXPECT_TRUE(info) << name;
    return info ? info->transform : identity_matrix();
}

// The graph belongs to the module, not to the fixture, so each test starts by emptying it and then
// registers the commands with its own interpreter. Tests change the graph through scripts or
// direct calls and read it back through inspect_scene_node. env is declared last but is still
// constructed before the constructor body uses it.
class SceneGraphTest : public ::testing::Test {
protected:
    SceneGraphTest()
    {
        reset_scene_graph();
        register_player_model_commands(env.interp());
    }

    // Runs a script that must succeed.
    void build(const std::string& script)
    {
        std::string result;
        // A failed assertion returns from this helper only, so the calling test carries on with
        // whatever part of the script had run. The Tcl result is printed as the reason.
        ASSERT_EQ(env.eval(script, &result), TCL_OK) << result;
    }

    script_env env;
};

TEST_F(SceneGraphTest, CommandsReportTheirErrorsWithTheirOwnName)
{
    struct error_case {
        const char* script;
        const char* result;
    };
    // Results are compared whole, so a helper's message such as the tuple line must come ahead of
    // the command's own. The rows rely on node :a and material red existing and on :nope and blue
    // being absent. The root ":" is accepted as a parent but is no such node as a target. Tuples
    // that are too long are refused like short ones, and a zero scale factor is refused because
    // such a scaling has no inverse.
    const error_case cases[] = {
        {"kiv_rotate :a x", "kiv_rotate: wrong number of arguments\nUsage: kiv_rotate <node> [x|y|z] <angle>"},
        {"kiv_rotate :a w 10", "kiv_rotate: invalid rotation axes"},
        {"kiv_rotate :a {} 10", "kiv_rotate: invalid rotation axes"},
        {"kiv_rotate :a x ten", "kiv_rotate: invalid rotation angle"},
        {"kiv_rotate :nope x 10", "kiv_rotate: No such node"},
        {"kiv_rotate : x 10", "kiv_rotate: No such node"},
        {"kiv_translate :a", "kiv_translate: invalid number of arguments\nUsage: kiv_translate <node> { <x> <y> <z> }"},
        {"kiv_translate :a {1 2}",
         "Expected a tuple of 3 doubles.\nkiv_translate: invalid translation vector"},
        {"kiv_translate :nope {1 2 3}", "kiv_translate: No such node"},
        {"kiv_scale :a {0 0 0}",
         "kiv_scale: invalid number of arguments\nUsage: kiv_scale <node> { <origin> } { <translation vector> }"},
        {"kiv_scale :a {0 0} {1 1 1}", "Expected a tuple of 3 doubles.\nkiv_scale: invalid origin point"},
        {"kiv_scale :a {0 0 0} {1 1}", "Expected a tuple of 3 doubles.\nkiv_scale: invalid scale factors"},
        {"kiv_scale :a {0 0 0} {1 0 1}", "kiv_scale: invalid scale factors"},
        {"kiv_scale :nope {0 0 0} {1 1 1}", "kiv_scale: No such node"},
        {"kiv_transform :a", "kiv_transform: invalid number of arguments\nUsage: kiv_transform <parent node> <child node>"},
        {"kiv_transform :nope b", "kiv_transform: Parent node does not exist"},
        {"kiv_transform : a", "kiv_transform: Child already exists"},
        {"kiv_sphere :a b", "kiv_sphere: wrong number of arguments\nUsage: kiv_sphere <parent node> <child node> <radius>"},
        {"kiv_sphere :a b big", "kiv_sphere: resolution is invalid"},
        {"kiv_sphere :nope b 1", "kiv_sphere: Parent node does not exist"},
        {"kiv_material m {1 1 1} {0 0 0}",
         "kiv_material: invalid number of arguments\n"
         "Usage: kiv_material <name> { <ambient colour> } { <specular colour> } <specular exponent"},
        {"kiv_material m {1 1} {0 0 0} 1", "Expected a tuple of 3 doubles.\nkiv_material: invalid diffuse colour"},
        {"kiv_material m {1 1 1} {0 0 0 0} 1",
         "Expected a tuple of 3 doubles.\nkiv_material: invalid specular colour"},
        {"kiv_material m {1 1 1} {0 0 0} shiny", "kiv_material: invalid specular exponent"},
        {"kiv_material red {1 1 1} {0 0 0} 1", "kiv_material: Material already exists"},
        {"kiv_surfaceproperty :a",
         "kiv_surfaceproperty: invalid number of arguments\nUsage: kiv_surfaceproperty <node> <material name>"},
        {"kiv_surfaceproperty :nope red", "kiv_surfaceproperty: No such node"},
        {"kiv_surfaceproperty :a blue", "kiv_surfaceproperty: No such material"},
        {"kiv_shadow :a", "kiv_shadow: invalid number of arguments\nUsage: kiv_shadow <node> [on|off]"},
        {"kiv_shadow :a maybe", "kiv_shadow: Shadow state must be 'on' or 'off'"},
        {"kiv_shadow :nope on", "kiv_shadow: No such node"},
        {"kiv_eye :a", "kiv_eye: invalid number of arguments\nUsage: kiv_eye <node> [left|right]"},
        {"kiv_eye :a up", "kiv_eye: 'eye' must be right or left"},
        {"kiv_eye :nope left", "kiv_eye: No such node"},
    };
    // Must run before the table: without :a most rows would report a missing node instead of the
    // error they are meant to provoke, and without red the duplicate material row would succeed.
    build("kiv_transform : a; kiv_material red {1 0 0} {0 0 0} 1");
    const matrix4 before = transform_of(":a");
    for (const error_case& c : cases) {
        std::string result;
        EXPECT_EQ(env.eval(c.script, &result), TCL_ERROR) << c.script;
        EXPECT_EQ(result, c.result) << c.script;
    }
    // Failures change nothing and create nothing.
    EXPECT_EQ(transform_of(":a"), before);
    // The row "kiv_sphere :a b big" names a valid parent and a free child name, so a node attached
    // before the radius was parsed would be counted here.
    EXPECT_EQ(inspect_scene_node(":a")->child_count, 0);
    // An empty name means no material was assigned, so the attempt to use blue left nothing
    // behind. The next two checks show the defaults of a new node: it casts a shadow and is no
    // eye.
    EXPECT_EQ(inspect_scene_node(":a")->material, "");
    EXPECT_TRUE(inspect_scene_node(":a")->casts_shadow);
    EXPECT_FALSE(inspect_scene_node(":a")->is_eye);
}

// Each command stores a name that its getter returns. The names used here belong to no node in the
// graph, so the commands must accept a name without looking it up.
TEST_F(SceneGraphTest, JointCommandsKeepTheirNameAndRejectOtherCounts)
{
    // Pairs each command with a pointer to the function that reads its value back. Position
    // matters: entry i here goes with entry i of summaries, so a joint added to one array needs
    // its text at the same place in the other.
    const std::array<std::pair<const char*, const std::string& (*)()>, 12> joints = {{
        {"kiv_root_node", get_root_node_name},
        {"kiv_left_shoulder", get_left_shoulder_name},
        {"kiv_right_shoulder", get_right_shoulder_name},
        {"kiv_left_hip", get_left_hip_name},
        {"kiv_right_hip", get_right_hip_name},
        {"kiv_left_knee", get_left_knee_name},
        {"kiv_right_knee", get_right_knee_name},
        {"kiv_left_ankle", get_left_ankle_name},
        {"kiv_right_ankle", get_right_ankle_name},
        {"kiv_neck", get_neck_name},
        {"kiv_head", get_head_name},
        {"kiv_tail", get_tail_name},
    }};
    // Each text starts with a space because it is appended directly to the command name in the
    // expected usage line. For i = 3 this gives "Usage: kiv_left_hip <left hip joint>".
    const std::array<const char*, 12> summaries = {
        " <root node>",          " <left shoulder joint>", " <right shoulder joint>", " <left hip joint>",
        " <right hip joint>",    " <left knee joint>",     " <right knee joint>",     " <left ankle joint>",
        " <right ankle joint>",  " <neck joint>",          " <head joint>",           " <tail joint>",
    };
    for (std::size_t i = 0; i < joints.size(); i++) {
        const std::string command = joints[i].first;
        // The name changes with each round, so a value left over from the round before cannot pass
        // for the one just set.
        const std::string name = ":joint" + std::to_string(i);
        build(command + " " + name);
        EXPECT_EQ(joints[i].second(), name) << command;

        // One argument is the accepted count, so the empty string and the pair test the counts
        // just below and just above it.
        for (const std::string& args : {std::string(), std::string(" :one :two")}) {
            std::string result;
            EXPECT_EQ(env.eval(command + args, &result), TCL_ERROR) << command << args;
            EXPECT_EQ(result, command + ": invalid number of arguments\nUsage: " + command + summaries[i]);
            EXPECT_EQ(joints[i].second(), name) << "the previous name stays";
        }
    }
}

// The create functions return an error text, which is empty on success. A full name is the
// parent's full name, a colon and the child's name, except that children of the root ":" get a
// single colon, as in ":a".
TEST_F(SceneGraphTest, FullNamesJoinTheParentsAndAChildIsMadeOnce)
{
    EXPECT_EQ(create_transform_node(":", "a"), "");
    EXPECT_EQ(create_transform_node(":a", "b"), "");
    EXPECT_EQ(create_sphere_node(":a:b", "c", 1), "");
    EXPECT_TRUE(scene_node_exists(":a"));
    EXPECT_TRUE(scene_node_exists(":a:b"));
    EXPECT_TRUE(scene_node_exists(":a:b:c"));
    EXPECT_FALSE(scene_node_exists("b"));
    // The root can be given as a parent, yet the lookup does not report it as an existing node.
    EXPECT_FALSE(scene_node_exists(":"));

    // The check for a duplicate goes by name within one parent and ignores the kind of node, so a
    // sphere cannot replace a transform node either.
    EXPECT_EQ(create_transform_node(":a", "b"), "Child already exists");
    EXPECT_EQ(create_sphere_node(":a", "b", 1), "Child already exists");
    EXPECT_EQ(inspect_scene_node(":a")->child_count, 1);
    EXPECT_FALSE(inspect_scene_node(":a:b")->is_sphere) << "the first node stays as it was";

    // Names are case-sensitive.
    EXPECT_EQ(create_transform_node(":a", "B"), "");
    // The two children are b and B; neither refused duplicate was added to the count.
    EXPECT_EQ(inspect_scene_node(":a")->child_count, 2);
}

// The division count is the configured base times the node's resolution, rounded and then held
// between 3 and 16. With base 10, 0.1 gives 1 and is raised to 3, 0.55 gives 5.5 and rounds to 6,
// and 10 gives 100 and is cut to 16.
TEST_F(SceneGraphTest, SphereDivisionsAreScaledRoundedAndClamped)
{
    config_set_kiv_sphere_divisions(10);
    const std::pair<double, int> cases[] = {{0.1, 3}, {0.25, 3}, {0.5, 5}, {0.55, 6}, {1, 10}, {1.6, 16}, {10, 16}};
    int k = 0;
    for (const auto& [resolution, divisions] : cases) {
        // Each sphere needs a fresh name, since a second child of the same name under the root
        // would be refused.
        const std::string child = "s" + std::to_string(k++);
        ASSERT_EQ(create_sphere_node(":", child, resolution), "");
        EXPECT_EQ(inspect_scene_node(":" + child)->sphere_divisions, divisions) << resolution;
    }
}

// A node holds its transform and the inverse side by side, and each operation has to update both.
// The script mixes translation, rotation and scaling about a shifted origin, with a negative
// factor, so that an inverse composed in the wrong order would show. An axis word of more than one
// letter, zx, is accepted too.
TEST_F(SceneGraphTest, InverseFollowsEveryChangeAndResetRestoresIdentity)
{
    build("kiv_transform : a\n"
          "kiv_translate :a {1 -2 3}\n"
          "kiv_rotate :a y 30\n"
          "kiv_scale :a {0.5 0 1} {2 0.25 -3}\n"
          "kiv_rotate :a zx -75\n");
    // This call takes the matrix and its inverse from the caller, so the two must be given as a
    // matching pair: 4 up and 4 down here.
    transform_node(":a", translation_matrix(0, 4, 0), translation_matrix(0, -4, 0));
    const auto info = inspect_scene_node(":a");
    // The product is checked in both orders, each within rounding of identity.
    expect_near(matrix_product(info->transform, info->inverse_transform), identity_matrix(), 1e-12);
    expect_near(matrix_product(info->inverse_transform, info->transform), identity_matrix(), 1e-12);

    EXPECT_EQ(reset_node_transform(":a"), "");
    // A reset has to store identity itself, not arrive at it by calculation, so these comparisons
    // are exact.
    EXPECT_EQ(inspect_scene_node(":a")->transform, identity_matrix());
    EXPECT_EQ(inspect_scene_node(":a")->inverse_transform, identity_matrix());
    EXPECT_EQ(reset_node_transform(":nope"), "No such node");
}

// The point that stays put is the origin argument with its sign reversed. With origin (1, 0, 0)
// and factor 2, x becomes 2x + 1, so -1 stays at -1 and 0 moves to 1. With a zero origin the
// result is the plain scaling matrix.
TEST_F(SceneGraphTest, ScalingKeepsTheNegatedOriginFixed)
{
    create_transform_node(":", "plain");
    create_transform_node(":", "shifted");
    scale_node(":plain", {0, 0, 0}, {2, 3, 4});
    scale_node(":shifted", {1, 0, 0}, {2, 1, 1});

    expect_near(transform_of(":plain"), scaling_matrix(2, 3, 4));
    const matrix4 shifted = transform_of(":shifted");
    const point3 fixed = transform_point(shifted, {-1, 0, 0});
    const point3 origin = transform_point(shifted, {0, 0, 0});
    EXPECT_NEAR(fixed.x, -1, 1e-12);
    EXPECT_NEAR(origin.x, 1, 1e-12);
    EXPECT_NEAR(origin.y, 0, 1e-12);
}

// The side is stored as a number, 0 for left and 1 for right, and has a meaning only where is_eye
// is set. Switching the shadow of :s leaves its eye flag alone, and the shadow can be switched
// back on later.
TEST_F(SceneGraphTest, ShadowAndEyeFlags)
{
    build("kiv_sphere : s 1\n"
          "kiv_shadow :s off\n"
          "kiv_sphere : l 1\n"
          "kiv_eye :l left\n"
          "kiv_sphere : r 1\n"
          "kiv_eye :r right\n");
    EXPECT_FALSE(inspect_scene_node(":s")->casts_shadow);
    EXPECT_FALSE(inspect_scene_node(":s")->is_eye);
    EXPECT_TRUE(inspect_scene_node(":l")->is_eye);
    EXPECT_EQ(inspect_scene_node(":l")->eye_side, 0);
    EXPECT_EQ(inspect_scene_node(":r")->eye_side, 1);
    build("kiv_shadow :s on");
    EXPECT_TRUE(inspect_scene_node(":s")->casts_shadow);
}

// ----------------------------------------------------------------- drawing

TEST(SphereTessellation, PolesAreFansAndTheBandsBetweenStrips)
{
    // 3 and 16 are the ends of the range a sphere node can have, and 6 lies between them.
    for (int n : {3, 6, 16}) {
        const std::vector<sphere_band> bands = unit_sphere_bands(n);
        ASSERT_EQ(static_cast<int>(bands.size()), n);
        for (int i = 0; i < n; i++) {
            const sphere_band& band = bands[i];
            const bool pole = i == 0 || i == n - 1;
            EXPECT_EQ(band.kind, pole ? sphere_fan : sphere_strip) << n << " " << i;
            // A ring has 2n + 1 points, the first being repeated to close it. A fan is a pole and
            // one ring, 2n + 2 points; a strip is two rings, 4n + 2. For n = 3 that is 8 and 14.
            EXPECT_EQ(band.vertices.size(), pole ? 2u * n + 2 : 4u * n + 2) << n << " " << i;
            for (const point3& p : band.vertices) EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1, 1e-12);
            // Every band is closed: its last point repeats the one at longitude 0.
            const point3& last = band.vertices.back();
            // With y at zero the point could lie at longitude 0 or 180; the sign of x settles
            // which.
            EXPECT_NEAR(last.y, 0, 1e-12);
            EXPECT_GE(last.x, 0);
        }
        EXPECT_EQ(bands.front().vertices.front(), (point3{0, 0, 1}));
        EXPECT_EQ(bands.back().vertices.front(), (point3{0, 0, -1}));
    }
}

// Sets up a view 4 units wide and high on 256 x 256 pixels, so one unit is 64 pixels. The GL
// context is shared between tests and keeps its state, hence the explicit switching off of
// whatever could alter a flat colour. The modelview matrix is left current, ready for the node
// transforms.
class SceneGraphPixelTest : public SceneGraphTest {
protected:
    SceneGraphPixelTest()
    {
        use_shared_gl_context();
        glViewport(0, 0, 256, 256);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDisable(GL_FOG);
    }

    // Clears to black first, so black read back means nothing was drawn there. glFinish completes
    // the drawing before a test reads pixels.
    static void draw(const std::string& name)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_scene_graph(name);
        glFinish();
    }

    // The colour drawn at (x, y) of the view.
    static std::array<int, 3> colour_at(double x, double y)
    {
        // Maps view coordinates to pixels: (1, 0.85) is read at pixel (192, 182). Both coordinates
        // must be at least -2 and less than 2 to fall inside the window. The back buffer is read
        // because the tests never swap buffers.
        unsigned char rgb[3] = {};
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(static_cast<int>((x + 2) * 64), static_cast<int>((y + 2) * 64), 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return {rgb[0], rgb[1], rgb[2]};
    }
};

// Runs its tests once with display lists and once without, and expects the same colours from both.
// The base class is already a test, so the parameter comes in through the interface class alone.
class SceneGraphDrawTest : public SceneGraphPixelTest, public ::testing::WithParamInterface<bool> {
protected:
    SceneGraphDrawTest() { config_set_use_sphere_display_list(GetParam()); }
};

TEST_P(SceneGraphDrawTest, SpheresUseTheNearestMaterialOnTheirPath)
{
    // In a 4 x 4 view: spheres of radius 0.4 left, right and above right.
    build("kiv_material red {1 0 0} {0 0 0} 1\n"
          "kiv_material green {0 1 0} {0 0 0} 1\n"
          "kiv_sphere : bare 1\n"
          "kiv_scale :bare {0 0 0} {0.4 0.4 0.4}\n"
          "kiv_transform : parent\n"
          "kiv_surfaceproperty :parent red\n"
          "kiv_sphere :parent inherits 1\n"
          "kiv_translate :parent:inherits {-1 0 0}\n"
          "kiv_scale :parent:inherits {0 0 0} {0.4 0.4 0.4}\n"
          "kiv_sphere :parent own 1\n"
          "kiv_surfaceproperty :parent:own green\n"
          "kiv_translate :parent:own {1 0 0}\n"
          "kiv_scale :parent:own {0 0 0} {0.4 0.4 0.4}\n"
          "kiv_transform :parent:own below\n"
          "kiv_sphere :parent:own:below grandchild 1\n"
          "kiv_translate :parent:own:below:grandchild {0 1.5 0}\n");
    using rgb = std::array<int, 3>;
    draw(":bare");
    EXPECT_EQ(colour_at(0, 0), (rgb{0, 0, 255})) << "the default material is blue";
    draw(":parent");
    EXPECT_EQ(colour_at(-1, 0), (rgb{255, 0, 0}));
    EXPECT_EQ(colour_at(1, 0), (rgb{0, 255, 0}));
    // The grandchild sits 1.5 up in its parent's frame, which is scaled by 0.4, so its centre is
    // at (1, 0.6) and its radius 0.4. It covers y from 0.2 to 1, and 0.85 lies beyond the green
    // sphere around (1, 0).
    EXPECT_EQ(colour_at(1, 0.85), (rgb{0, 255, 0})) << "inherited through a node without a sphere";
    EXPECT_EQ(colour_at(0, 0), (rgb{0, 0, 0}));
    // Drawing starts at the named node, so neither the material nor the transforms above it apply.
    // The grandchild is then a sphere of radius 1 around (0, 1.5).
    draw(":parent:own:below");
    EXPECT_EQ(colour_at(0, 1.5), (rgb{0, 0, 255})) << "drawn alone, a subtree starts from the default";
}

INSTANTIATE_TEST_SUITE_P(DisplayLists, SceneGraphDrawTest, ::testing::Bool());

// (Mesa's software renderer cannot replay display lists in feedback mode,
// so this counts the direct drawing; the next test compares the two.)
TEST_F(SceneGraphPixelTest, ASphereOfThreeDivisionsIsTwentyFourTriangles)
{
    config_set_use_sphere_display_list(false);
    config_set_kiv_sphere_divisions(3);
    build("kiv_sphere : s 1");
    // A triangle takes 11 values, a token, a count and three points of three coordinates, so 24 of
    // them need 264 and fit easily. On overflow glRenderMode would return a negative number, which
    // the assertion on used catches.
    std::vector<GLfloat> buffer(4096);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw_scene_graph(":s");
    const GLint used = glRenderMode(GL_RENDER);
    ASSERT_GT(used, 0);
    int triangles = 0;
    // The step depends on the vertex count of each entry, so the loop advances at its end. An
    // unexpected token ends the test, as the length of its entry is unknown. Triangles facing away
    // are counted as well, because culling is off.
    for (GLint i = 0; i < used;) {
        ASSERT_EQ(buffer[i], GLfloat(GL_POLYGON_TOKEN));
        const int count = static_cast<int>(buffer[i + 1]);
        EXPECT_EQ(count, 3);
        triangles++;
        i += 2 + 3 * count;
    }
    EXPECT_EQ(triangles, 24);   // 6 in each polar fan, 12 in the strip
}

TEST_F(SceneGraphPixelTest, DisplayListsDrawWhatTheDirectPathDraws)
{
    // With base 1 the resolutions 3 and 10 give spheres of 3 and 10 divisions, so a display list
    // kept for one count and used for the other would change the picture.
    config_set_kiv_sphere_divisions(1);
    build("kiv_sphere : coarse 3\n"
          "kiv_translate :coarse {-1 0 0}\n"
          "kiv_scale :coarse {0 0 0} {0.8 0.5 0.9}\n"
          "kiv_rotate :coarse x 40\n"
          "kiv_sphere :coarse fine 10\n"
          "kiv_translate :coarse:fine {2.4 0.5 0}\n");
    // Lighting makes the colours depend on the normals, so these are compared along with the
    // positions.
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    std::vector<unsigned char> pictures[2];
    for (bool lists : {false, true}) {
        config_set_use_sphere_display_list(lists);
        draw(":coarse");
        pictures[lists].resize(256 * 256 * 3);
        glReadPixels(0, 0, 256, 256, GL_RGB, GL_UNSIGNED_BYTE, pictures[lists].data());
    }
    // Later tests use the same context, so lighting must not stay on.
    glDisable(GL_LIGHTING);
    EXPECT_TRUE(pictures[0] == pictures[1]);
    // Two black pictures would also be equal, so at least one byte must differ from zero.
    EXPECT_NE(std::count(pictures[0].begin(), pictures[0].end(), 0), static_cast<long>(pictures[0].size()))
        << "something was drawn";
}

// The two failures differ: an unknown name ends the program with exit code 1 and a message, while
// the root trips an internal check. Both run in a child process, so the test survives them.
TEST_F(SceneGraphTest, DrawingAnUnknownNodeIsFatal)
{
    EXPECT_EXIT(draw_scene_graph(":nope"), ExitedWithCode(1), "draw_scene_graph: No such node `:nope'");
    EXPECT_DEATH(draw_scene_graph(":"), "node is NULL");
}

// ----------------------------------------------------------------- collisions

// An axis-aligned cube of the given half size about c.
polyhedron cube(const point3& c, double h)
{
    std::vector<point3> v;
    for (int i = 0; i < 8; i++) {
        // The bits of i pick the corner: bit 0 the side in x, bit 1 in y, bit 2 in z. Corner 5 is
        // at +h, -h, +h.
        v.push_back({c.x + ((i & 1) ? h : -h), c.y + ((i & 2) ? h : -h), c.z + ((i & 4) ? h : -h)});
    }
    // Indices into v, counterclockwise as seen from outside the cube. Changing the numbering of
    // the corners means rewriting these lists.
    std::vector<polygon> faces = {
        {{0, 2, 3, 1}}, {{4, 5, 7, 6}}, {{0, 1, 5, 4}}, {{2, 6, 7, 3}}, {{0, 4, 6, 2}}, {{1, 3, 7, 5}},
    };
    return make_polyhedron(std::move(v), std::move(faces));
}

TEST_F(SceneGraphTest, CollisionsUseEachSpheresAccumulatedFrame)
{
    // A unit sphere stretched to 2 along x, in a body moved to x = 10.
    build("kiv_transform : body\n"
          "kiv_translate :body {10 0 0}\n"
          "kiv_transform :body frame\n"
          "kiv_sphere :body:frame egg 1\n"
          "kiv_scale :body:frame:egg {0 0 0} {2 1 1}\n");
    struct collision_case {
        point3 centre;
        bool touches;
    };
    // The egg reaches from x = 8 to 12 and from y = -1 to 1. The cubes reach 0.1 to each side, so
    // the one at 12.05 starts at 11.95 and touches, while the one at 12.2 starts at 12.1 and
    // misses. The short axis works alike, with 0.95 and 1.1.
    const collision_case cases[] = {
        {{10, 0, 0}, true},       // inside: the faces cut the ball
        {{12.05, 0, 0}, true},    // across the tip of the long axis
        {{12.2, 0, 0}, false},
        {{10, 1.05, 0}, true},    // across the short axis
        {{10, 1.2, 0}, false},
        {{0, 0, 0}, false},       // where the sphere would be without its parents
    };
    for (const collision_case& c : cases) {
        EXPECT_EQ(scene_graph_collides(":body", cube(c.centre, 0.1)), c.touches)
            << c.centre.x << " " << c.centre.y;
    }
    // Only the named subtree counts.
    build("kiv_transform : empty");
    // A subtree without spheres collides with nothing, however large the polyhedron.
    EXPECT_FALSE(scene_graph_collides(":empty", cube({0, 0, 0}, 5)));
    // The collision query ends the program on an unknown name too, and its message carries the
    // name draw_scene_graph.
    EXPECT_EXIT(scene_graph_collides(":nope", cube({0, 0, 0}, 1)), ExitedWithCode(1),
                "draw_scene_graph: No such node `:nope'");
}

}  // namespace
