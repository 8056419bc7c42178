// Kiv's model: loading the model script once, what a broken script leaves
// behind, the shipped model, and the joint angles of the pose.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "config/config.h"
#include "model/player_model.h"
#include "model/scene_graph.h"
#include "test_support.h"

using ::testing::ExitedWithCode;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// A scene with the twelve joints under a root, each joint a transform node
// with a sphere below it.
constexpr const char* jointed_model = R"(
kiv_transform : kiv
kiv_root_node :kiv
foreach {command joint} {
    kiv_left_shoulder ls  kiv_right_shoulder rs  kiv_left_hip lh   kiv_right_hip rh
    kiv_left_knee lk      kiv_right_knee rk      kiv_left_ankle la kiv_right_ankle ra
    kiv_neck neck         kiv_head head          kiv_tail tail
} {
    kiv_transform :kiv $joint
    kiv_translate :kiv:$joint {0.1 0.2 0.3}
    kiv_sphere :kiv:$joint ball 0.5
    $command :kiv:$joint
}
)";

class PoseTest : public ::testing::Test {
protected:
    PoseTest()
    {
        reset_scene_graph();
        register_player_model_commands(env.interp());
        std::string result;
        EXPECT_EQ(env.eval(jointed_model, &result), TCL_OK) << result;
    }

    static void expect_rotation(const std::string& joint, const matrix4& expected)
    {
        const auto info = inspect_scene_node(joint);
        ASSERT_TRUE(info) << joint;
        for (int i = 0; i < 16; i++) {
            EXPECT_NEAR(info->transform.e[i], expected.e[i], 1e-12) << joint << " element " << i;
            EXPECT_NEAR(matrix_product(info->transform, info->inverse_transform).e[i], identity_matrix().e[i], 1e-12)
                << joint;
        }
    }

    static matrix4 about_z(double angle) { return axis_rotation_matrix(angle, 'z'); }

    script_env env;
};

TEST_F(PoseTest, StillControlsGiveTheRestingAnglesOfEveryJoint)
{
    struct pose_case {
        double speed;
        double force_z;   // along the model's own z axis
        double lean;      // the resulting o
    };
    const pose_case cases[] = {
        {10, 0, 0},
        {35, 1500, -5},
        {49, -3000, 10},
        {60, -9000, 20},    // lean capped
        {80, 9000, -20},
    };
    for (const pose_case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + " force " + std::to_string(c.force_z));
        pose_player_model(0, false, 0, c.speed, {123, -456, c.force_z}, 0);
        const double tuck = std::min(35.0, c.speed);
        const double ankle = c.speed > 50 ? 30 : c.speed - 20;
        expect_rotation(":kiv:ls", identity_matrix());
        expect_rotation(":kiv:rs", identity_matrix());
        expect_rotation(":kiv:lh", about_z(-20 + c.lean));
        expect_rotation(":kiv:rh", about_z(-20 + c.lean));
        expect_rotation(":kiv:lk", about_z(-10 - tuck + c.lean));
        expect_rotation(":kiv:rk", about_z(-10 - tuck + c.lean));
        expect_rotation(":kiv:la", about_z(ankle));
        expect_rotation(":kiv:ra", about_z(ankle));
        expect_rotation(":kiv:tail", identity_matrix());
        expect_rotation(":kiv:neck", about_z(-50));
        expect_rotation(":kiv:head", about_z(-30));
    }
}

TEST_F(PoseTest, SteeringBrakingPaddlingAndFlappingMoveTheLimbs)
{
    // Half-way through a paddle stroke (p = 0.5) with a hard left turn and
    // the brake on, then the top of a flap in the air.
    pose_player_model(-1, true, 0.5, 20, {0, 0, 0}, 0);
    // Shoulders spread min(30 + 35 [+ 30 on the inside], 30).
    expect_rotation(":kiv:ls", matrix_product(about_z(30), axis_rotation_matrix(-30, 'y')));
    expect_rotation(":kiv:rs", matrix_product(about_z(30), axis_rotation_matrix(30, 'y')));
    expect_rotation(":kiv:lh", about_z(-10 - 20));
    expect_rotation(":kiv:rh", about_z(-20 + 10));
    // sin(2 pi p) is 0 at mid-stroke.
    expect_rotation(":kiv:lk", about_z(-10 - 10 - 20));
    expect_rotation(":kiv:rk", about_z(-10 + 10 - 20));
    expect_rotation(":kiv:tail", about_z(-20));
    expect_rotation(":kiv:head", matrix_product(about_z(-30), axis_rotation_matrix(70, 'y')));

    // k = 1/6: the first flap at its top adds 30 to both shoulders.
    pose_player_model(0.5, false, 0, 20, {0, 0, 0}, 1.0 / 6);
    expect_rotation(":kiv:ls", matrix_product(about_z(30), axis_rotation_matrix(0, 'y')));
    expect_rotation(":kiv:rs", matrix_product(about_z(15 + 30), axis_rotation_matrix(0, 'y')));
    // A quarter stroke: the knees kick apart by 20 sin(pi/2).
    pose_player_model(0, false, 0.25, 0, {0, 0, 0}, 0);
    expect_rotation(":kiv:lk", about_z(-10 + 20));
    expect_rotation(":kiv:rk", about_z(-10 - 20));
}

TEST_F(PoseTest, JointsTheModelLacksAreLeftOut)
{
    std::string result;
    ASSERT_EQ(env.eval("kiv_tail :kiv:no_tail; kiv_neck {}", &result), TCL_OK) << result;
    pose_player_model(1, false, 0, 10, {0, 0, 0}, 0);
    expect_rotation(":kiv:lh", about_z(-10));
    EXPECT_FALSE(scene_node_exists(":kiv:no_tail"));
}

// ----------------------------------------------------------------- loading
// The model loads once per process, so each case runs in a child process
// that reports through its exit code and error stream.

// Points data_dir at `dir` and loads; the warnings go to the returned text.
std::string load_from(const std::string& dir)
{
    config_set_data_dir(dir);
    CaptureStderr();
    load_player_model();
    return GetCapturedStderr();
}

class PlayerModelLoadTest : public ::testing::Test {
protected:
    script_env env;
    temp_dir data;
};

TEST_F(PlayerModelLoadTest, TheShippedModelLoadsCleanlyAndNamesEveryJoint)
{
    const std::string data_dir = GLISSORA_BUILD_DIR "/data";
    ASSERT_TRUE(file_exists(data_dir + "/kiv.tcl")) << "build the glissora_data target";
    EXPECT_EXIT(
        {
            config_set_warning_level(100);
            const std::string errors = load_from(data_dir);
            std::fputs(errors.c_str(), stderr);
            int missing = 0;
            for (const std::string* name :
                 {&get_root_node_name(), &get_left_shoulder_name(), &get_right_shoulder_name(), &get_left_hip_name(),
                  &get_right_hip_name(), &get_left_knee_name(), &get_right_knee_name(), &get_left_ankle_name(),
                  &get_right_ankle_name(), &get_neck_name(), &get_head_name(), &get_tail_name()}) {
                if (!scene_node_exists(*name)) missing++;
            }
            std::exit(errors.empty() && missing == 0 && player_model_ready() ? 0 : 10 + missing);
        },
        ExitedWithCode(0), "");
}

TEST_F(PlayerModelLoadTest, AFailingScriptKeepsWhatItBuiltWithAWarning)
{
    write_file(data.file("kiv.tcl"), "kiv_transform : kiv\n"
                                     "kiv_root_node :kiv\n"
                                     "kiv_sphere :kiv body 1\n"
                                     "kiv_neck :kiv:body\n"
                                     "kiv_wobble :kiv\n"
                                     "kiv_tail :kiv:body\n");
    EXPECT_EXIT(
        {
            const std::string errors = load_from(data.path());
            std::fputs(errors.c_str(), stderr);
            // Built before the error: the root, the body and the neck's name.
            const bool kept = player_model_ready() && scene_node_exists(":kiv:body") && get_neck_name() == ":kiv:body";
            std::exit(kept && get_tail_name().empty() ? 0 : 1);
        },
        ExitedWithCode(0),
        // (The child process has a directory of its own.)
        "error evalating /[^ ]*/kiv.tcl: invalid command name \"kiv_wobble\"\n"
        ".*the left shoulder joint `' names no node\n"
        ".*the tail joint `' names no node\n");
}

TEST_F(PlayerModelLoadTest, ARootThatNamesNoNodeIsReportedAndNotDrawn)
{
    write_file(data.file("kiv.tcl"), "kiv_transform : kiv\nkiv_root_node :kiv:ghost\n");
    EXPECT_EXIT(
        {
            std::fputs(load_from(data.path()).c_str(), stderr);
            draw_player_model();   // nothing to draw, and no GL needed
            std::exit(player_model_ready() ? 1 : 0);
        },
        ExitedWithCode(0), "the root node `:kiv:ghost' names no node");
}

TEST_F(PlayerModelLoadTest, LoadingASecondTimeDoesNothing)
{
    temp_dir other;
    write_file(data.file("kiv.tcl"), "kiv_transform : first\nkiv_root_node :first\n");
    write_file(other.file("kiv.tcl"), "kiv_transform : second\nkiv_root_node :second\n");
    EXPECT_EXIT(
        {
            load_from(data.path());
            load_from(other.path());
            const bool unchanged = get_root_node_name() == ":first" && !scene_node_exists(":second");
            std::exit(unchanged ? 0 : 1);
        },
        ExitedWithCode(0), "");
}

TEST_F(PlayerModelLoadTest, AMissingDataDirectoryIsFatal)
{
    EXPECT_EXIT(
        {
            config_set_data_dir(data.file("nowhere"));
            load_player_model();
        },
        ExitedWithCode(1), "Couldn't chdir to /[^ ]*/nowhere");
}

}  // namespace
