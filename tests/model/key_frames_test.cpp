// The start animation: frames declared by the course script relative to
// its start point, linear interpolation of place, body and limbs, the end
// of the animation, and what bad frames leave behind.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "config/config.h"
#include "course/course_load.h"
#include "course/surface.h"
#include "sim/key_frames.h"
#include "model/player_model.h"
#include "model/scene_graph.h"
#include "sim/player_state.h"
#include "test_course.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// A root with a body sphere and every joint as a transform node; `skip`
// leaves one joint command out.
std::string model_script(const std::string& skip = "")
{
    std::string s = "kiv_transform : kiv\nkiv_sphere :kiv body 1\nkiv_root_node :kiv\n";
    for (const char* joint : {"left_shoulder", "right_shoulder", "left_hip", "right_hip", "left_knee", "right_knee",
                              "left_ankle", "right_ankle", "neck", "head", "tail"}) {
        s += std::string("kiv_transform :kiv ") + joint + "\n";
        // A skipped joint still gets its transform node; only the command that names the node as a
        // joint is left out. A test can then check that the node stays unposed.
        if (joint != skip) s += std::string("kiv_") + joint + " :kiv:" + joint + "\n";
    }
    return s;
}

class KeyFramesTest : public ::testing::Test {
protected:
    KeyFramesTest()
    {
        config_set_warning_level(100);
        // The scene graph is shared by the whole program, so the nodes of the last test go first.
        // The commands are registered before the model script runs because the script calls them.
        reset_scene_graph();
        register_player_model_commands(env.interp());
        register_key_frame_commands(env.interp());
        std::string result;
        EXPECT_EQ(env.eval(model_script(), &result), TCL_OK) << result;
    }

    // A flat course with the start point at (20, 10) and these frames.
    void load_with_frames(const std::string& frames)
    {
        // Each load gets a new name (course1, course2 and so on), so a test that loads twice does
        // not meet its earlier course again.
        const std::string name = "course" + std::to_string(++courses);
        env.add_flat_course(name, 5, 21, "kiv_course_dim 40 200 30 180\nkiv_start_pt 20 10", frames);
        // Loading runs the course script, which adds its frames to those already stored, so the
        // old ones have to go beforehand.
        clear_key_frames();
        load_course(name);
    }

    static void expect_matrix(const std::string& node, const matrix4& expected)
    {
        const auto info = inspect_scene_node(node);
        // Stops before the dereference below when the node does not exist.
        ASSERT_TRUE(info) << node;
        for (int i = 0; i < 16; i++) EXPECT_NEAR(info->transform.e[i], expected.e[i], 1e-9) << node << " " << i;
    }

    course_env env;
    int courses = 0;
};

// time dx dz height yaw pitch l_shoulder r_shoulder l_hip r_hip
constexpr const char* two_frames = "kiv_key_frame 0 0 0 1 0 0 10 20 30 40\n"
                                   "kiv_key_frame 2 4 8 3 90 40 30 40 50 60\n"
                                   "kiv_key_frame 3 4 8 3 90 40 30 40 50 60\n";

TEST_F(KeyFramesTest, FramesAreKeptRelativeToTheStartPoint)
{
    load_with_frames(two_frames);
    double sx, sz;
    get_start_pt(&sx, &sz);
    const auto frames = get_key_frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].time, 2);
    EXPECT_EQ(frames[1].x, sx + 4);
    // dx is added to the start point but dz is subtracted, as the course runs towards negative z.
    // Frame 1 with dz 8 lies at sz - 8.
    EXPECT_EQ(frames[1].z, sz - 8);
    EXPECT_EQ(frames[1].height, 3);
    EXPECT_EQ(frames[1].yaw, 90);
    EXPECT_EQ(frames[1].pitch, 40);
    EXPECT_EQ(frames[1].right_hip, 60);
}

TEST_F(KeyFramesTest, HalfWayEveryValueIsTheMeanAndAtAFrameItsOwn)
{
    load_with_frames(two_frames);
    double sx, sz;
    get_start_pt(&sx, &sz);
    player_state player;
    // The knee and the neck are twisted beforehand to show that starting the animation straightens
    // joints for which the frames hold no angle.
    rotate_node(":kiv:left_knee", 'z', 33);
    rotate_node(":kiv:neck", 'z', 12);
    start_key_frame_animation();
    expect_matrix(":kiv:neck", identity_matrix());

    struct pose_case {
        // A step, not a time: 1, 0.5 and 0.5 bring the clock to 1, 1.5 and 2. At 1.5 three
        // quarters of the way to the second frame is done, so dx is 3 and yaw 67.5.
        double dt;   // clock advance
        double dx, dz, height, yaw, pitch, ls, rs, lh, rh;
    };
    const pose_case cases[] = {
        {1, 2, 4, 2, 45, 20, 20, 30, 40, 50},     // half-way between the first two
        {0.5, 3, 6, 2.5, 67.5, 30, 25, 35, 45, 55},
        {0.5, 4, 8, 3, 90, 40, 30, 40, 50, 60},   // at the second frame's time
    };
    for (const pose_case& c : cases) {
        SCOPED_TRACE("dt " + std::to_string(c.dt));
        ASSERT_TRUE(play_key_frames(player, c.dt));
        const double x = sx + c.dx, z = sz - c.dz;
        // The height is measured from the surface under the interpolated place, so y has to be
        // worked out from x and z first.
        const double y = surface_height_at(x, z) + c.height;
        EXPECT_NEAR(player.position.x, x, 1e-9);
        EXPECT_NEAR(player.position.y, y, 1e-9);
        EXPECT_NEAR(player.position.z, z, 1e-9);
        const matrix4 body = matrix_product(axis_rotation_matrix(c.yaw, 'y'), axis_rotation_matrix(c.pitch, 'x'));
        // The model stands 0.33 m above the body, turned by yaw then pitch.
        expect_matrix(":kiv", matrix_product(translation_matrix(x, y + 0.33, z), body));
        expect_matrix(":kiv:left_shoulder", axis_rotation_matrix(c.ls, 'z'));
        expect_matrix(":kiv:right_shoulder", axis_rotation_matrix(c.rs, 'z'));
        expect_matrix(":kiv:left_hip", axis_rotation_matrix(c.lh, 'z'));
        expect_matrix(":kiv:right_hip", axis_rotation_matrix(c.rh, 'z'));
        expect_matrix(":kiv:left_knee", identity_matrix());
        EXPECT_EQ(player.orientation_valid, 1);
        // The stored orientation holds the same turn as the model's root node, without its
        // translation.
        const matrix4 turned = quaternion_to_matrix(player.orientation);
        for (int i = 0; i < 16; i++) EXPECT_NEAR(turned.e[i], body.e[i], 1e-9);
    }
    // This step brings the clock to 3, the last frame's own time, and the animation is already
    // over there.
    EXPECT_FALSE(play_key_frames(player, 1)) << "past the last frame: time to race";
}

TEST_F(KeyFramesTest, TooFewFramesEndAtOnce)
{
    // With no frame or only one there is no pair to interpolate between.
    for (const char* frames : {"", "kiv_key_frame 0 0 0 1 0 0 0 0 0 0\n"}) {
        SCOPED_TRACE(frames);
        load_with_frames(frames);
        player_state player;
        start_key_frame_animation();
        EXPECT_FALSE(play_key_frames(player, 0.01));
        EXPECT_EQ(player.orientation_valid, 0) << "nothing posed";
    }
}

TEST_F(KeyFramesTest, BadFramesWarnAndLeaveTheRestPlaying)
{
    // Two good frames come first, so that a stored bad one would show in the count and in how long
    // the animation lasts.
    load_with_frames("kiv_key_frame 0 0 0 0 0 0 0 0 0 0\nkiv_key_frame 1 0 0 0 0 0 0 0 0 0\n");
    struct bad_case {
        const char* script;
        int status;
        const char* warning;
    };
    // The command takes ten values; the first two scripts give nine and eleven. A frame at 0.5
    // after one at 1 only warns and returns TCL_OK, so a course script would run on past it.
    const bad_case cases[] = {
        {"kiv_key_frame 2 0 0 0 0 0 0 0 0", TCL_ERROR, "wrong number of args to kiv_key_frame"},
        {"kiv_key_frame 2 0 0 0 0 0 0 0 0 0 0", TCL_ERROR, "wrong number of args to kiv_key_frame"},
        {"kiv_key_frame 2 0 0 0 zero 0 0 0 0 0", TCL_ERROR, ""},
        {"kiv_key_frame 0.5 0 0 0 0 0 0 0 0 0", TCL_OK, "comes before the previous frame"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.script);
        CaptureStderr();
        EXPECT_EQ(env.eval(c.script), c.status);
        const std::string warnings = GetCapturedStderr();
        // An empty string means that the case checks only the status, not the message.
        if (*c.warning != '\0') {
            EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
        }
        EXPECT_EQ(get_key_frames().size(), 2u) << "nothing stored";
    }
    player_state player;
    start_key_frame_animation();
    // At 0.5 it still plays and at 1, the last good frame, it ends, so the bad frames did not
    // lengthen it.
    EXPECT_TRUE(play_key_frames(player, 0.5));
    EXPECT_FALSE(play_key_frames(player, 0.5));
}

TEST_F(KeyFramesTest, The129thFrameIsRefused)
{
    load_with_frames("for {set i 0} {$i < 128} {incr i} { kiv_key_frame $i 0 0 0 0 0 0 0 0 0 }\n");
    ASSERT_EQ(get_key_frames().size(), 128u);
    CaptureStderr();
    // Time 200 is later than the last stored 127, so the frame is refused for the count and not
    // for its order.
    EXPECT_EQ(env.eval("kiv_key_frame 200 0 0 0 0 0 0 0 0 0"), TCL_ERROR);
    EXPECT_NE(GetCapturedStderr().find("kiv_key_frame: max. num. of frames reached"), std::string::npos);
    EXPECT_EQ(get_key_frames().size(), 128u);
    clear_key_frames();
    EXPECT_TRUE(get_key_frames().empty());
}

TEST_F(KeyFramesTest, AModelWithoutSomeJointsStillPlays)
{
    // The constructor has already built the full model, so the scene is emptied before the
    // incomplete one is built.
    reset_scene_graph();
    std::string result;
    // The left hip is pointed at a node that does not exist, which the command accepts.
    ASSERT_EQ(env.eval(model_script("left_hip") + "kiv_left_hip :kiv:no_such_joint\n", &result), TCL_OK) << result;
    load_with_frames(two_frames);
    player_state player;
    start_key_frame_animation();
    ASSERT_TRUE(play_key_frames(player, 1));
    // The node is there, but no joint refers to it, so it keeps its initial transform.
    expect_matrix(":kiv:left_hip", identity_matrix());
    // At time 1, half-way between 40 and 60.
    expect_matrix(":kiv:right_hip", axis_rotation_matrix(50, 'z'));
}

}  // namespace
