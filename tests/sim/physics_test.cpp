// Advancing the racer: sub-steps, trees, herring, the play area, the
// orientation, and staying finite whatever the frame.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "course/course_load.h"
#include "course/nearby.h"
#include "course/surface.h"
#include "course/trees.h"
#include "model/player_model.h"
#include "render/textures.h"
#include "sim/physics.h"
#include "sim/player_state.h"
#include "sim_fixture.h"

namespace {

// A racer made of one ball of radius 0.3 about its reference point, with
// the joints the poses move as empty nodes.
const char* test_model = R"(
kiv_transform : kiv
kiv_sphere :kiv body 1
kiv_scale :kiv:body {0 0 0} {0.3 0.3 0.3}
kiv_root_node :kiv
foreach joint {left_shoulder right_shoulder left_hip right_hip left_knee right_knee
               left_ankle right_ankle neck head tail} {
    kiv_transform :kiv $joint
    kiv_$joint :kiv:$joint
}
)";

// A box of 1 x 1 x 1 standing on the origin, scaled by each tree's size.
const char* box = "{{{-0.5 0 -0.5} {0.5 0 -0.5} {0.5 0 0.5} {-0.5 0 0.5} {-0.5 1 -0.5} {0.5 1 -0.5} "
                  "{0.5 1 0.5} {-0.5 1 0.5}} {{0 1 2 3} {4 7 6 5} {0 4 5 1} {1 5 6 2} {2 6 7 3} {3 7 4 0}}}";

int course_ends = 0;
int items_collected = 0;

class PhysicsTest : public sim_test {
protected:
    PhysicsTest()
    {
        load_model_once();
        course_ends = items_collected = 0;
        set_course_end_hook([] { course_ends++; });
        set_item_collected_hook([] { items_collected++; });
        config_set_ode_solver(1);
    }
    ~PhysicsTest() override
    {
        set_course_end_hook(nullptr);
        set_item_collected_hook(nullptr);
    }

    static void load_model_once()
    {
        static bool loaded = false;
        if (loaded) return;
        loaded = true;
        static temp_dir model_dir;
        write_file(model_dir.file("kiv.tcl"), test_model);
        const std::string data_dir = config_get_data_dir();
        config_set_data_dir(model_dir.path());
        load_player_model();
        config_set_data_dir(data_dir);
    }

    // The flat snow course with trees and herring placed from a 9 x 41
    // image: pixel (x, y) lands at x = (9 - x) * 5, z = -(41 - y) * 5.
    void load_flat_with(const std::vector<std::pair<int, int>>& trees,
                        const std::vector<std::pair<int, int>>& herring, const std::string& herring_options = "")
    {
        write_sgi_image(env.data().path() + "/tex.rgb", make_test_image(4, 4, 3, 128));
        ASSERT_TRUE(load_texture("tex", env.data().path() + "/tex.rgb", true));
        test_image image = make_test_image(9, 41, 3, 0);
        for (auto [x, y] : trees) image.at(x, y, 0) = 255;
        for (auto [x, y] : herring) image.at(x, y, 1) = 255;
        const std::string name = "objects" + std::to_string(++courses);
        env.data().add_image(name, "trees.rgb", image);
        load_flat("snow", std::string("kiv_tree_props -name t -texture tex -colour {255 0 0} -diameter 1 -height 4 "
                                      "-size_varies 0 -polyhedron ") +
                              box + "\nkiv_item_spec -name herring -texture tex -colour {0 255 0} " +
                              herring_options + "\nkiv_trees ../" + name + "/trees.rgb\n");
    }

    // A racer on the surface at (x, z) moving with v.
    static player_state racer_at(double x, double z, const vector3& v)
    {
        player_state player;
        player.position = {x, 0, z};
        init_physics(player);
        player.velocity = v;
        return player;
    }

    static bool finite(const player_state& p)
    {
        const double values[] = {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y,
                                 p.velocity.z, p.orientation.x, p.orientation.y, p.orientation.z, p.orientation.w,
                                 p.net_force.x, p.net_force.y, p.net_force.z};
        for (double v : values) {
            if (!std::isfinite(v)) return false;
        }
        return true;
    }
};

TEST_F(PhysicsTest, InitialisingPlacesTheRacerOnTheFallLine)
{
    load_tilted(20);
    player_state player;
    player.position = {20, 5, -50};
    player.orientation_valid = 1;
    player.controls.turn_factor = 1;
    player.controls.jump_charge = 0.5;
    player.controls.jump_requested = 1;
    init_physics(player);

    const double k = std::tan(20 * std::numbers::pi / 180) * 40 / 41, len = std::sqrt(1 + k * k);
    EXPECT_NEAR(player.position.y, surface_height_at(20, -50), 1e-12);
    EXPECT_NEAR(player.velocity.x, 0, 1e-12);
    EXPECT_NEAR(player.velocity.y, -3 * k / len, 1e-9);
    EXPECT_NEAR(player.velocity.z, -3 / len, 1e-9);
    EXPECT_EQ(player.orientation_valid, 0);
    // The body lies on the surface with its feet along the travel, so
    // model_up and model_forward are its axes from the start.
    const vector3 up = rotate_by_quaternion(player.orientation, {0, 0, -1});
    const vector3 feet = rotate_by_quaternion(player.orientation, {0, 1, 0});
    EXPECT_NEAR(up.y, 1 / len, 1e-9);
    EXPECT_NEAR(up.z, -k / len, 1e-9);
    EXPECT_NEAR(feet.y, -k / len, 1e-9);
    EXPECT_NEAR(feet.z, -1 / len, 1e-9);
    EXPECT_EQ(player.controls.turn_factor, 0);
    EXPECT_EQ(player.controls.jump_charge, 0);
    EXPECT_EQ(player.controls.jump_requested, 1);   // not the physics' to clear

    // The first update adopts the orientation outright: back up, feet along
    // the travel.
    advance_player(player, 0);
    EXPECT_EQ(player.orientation_valid, 1);
    EXPECT_NEAR(player.model_up.y, 1 / len, 1e-9);
    EXPECT_NEAR(player.model_up.z, -k / len, 1e-9);
    EXPECT_NEAR(player.model_forward.z, -1 / len, 1e-9);
}

// Nothing the last race left in the racer may steer the next: Kiv starts in
// the air here, where paddling pushes along his body, so a body turned by
// the end of another race would push him elsewhere.
TEST_F(PhysicsTest, ARaceStartsTheSameWhateverTheLastOneLeftBehind)
{
    load_tilted(20);
    const auto first_frame = [](const quaternion& left_over) {
        player_state player;
        player.position = {20, 0, -50};
        player.orientation = left_over;
        player.orientation_valid = 1;
        init_physics(player);
        player.position.y += 1;
        player.controls.paddling = 1;
        advance_player(player, 0.05);
        return player;
    };
    const player_state fresh = first_frame({0, 0, 0, 1});
    const player_state after_a_race = first_frame({0.5, -0.5, 0.5, 0.5});
    EXPECT_EQ(after_a_race.position, fresh.position);
    EXPECT_EQ(after_a_race.velocity, fresh.velocity);
}

TEST_F(PhysicsTest, SubStepsNeverTravelMoreThanTwentyCentimetres)
{
    load_tilted(20);
    for (int solver : {0, 1, 2}) {
        config_set_ode_solver(solver);
        player_state fast = racer_at(20, -50, {0, 0, -30});
        advance_player(fast, 0.05);
        EXPECT_GE(get_last_substep_count(), 8) << "solver " << solver;   // 0.05 s at 0.2 m / 30 m/s per step

        // At 4 m/s a fresh frame of 0.05 s is one step.
        player_state slow = racer_at(20, -50, {0, 0, -4});
        advance_player(slow, 0.05);
        EXPECT_EQ(get_last_substep_count(), 1) << "solver " << solver;
    }
    config_set_ode_solver(7);
    player_state p = racer_at(20, -50, {0, 0, -4});
    advance_player(p, 0.05);
    EXPECT_EQ(config_get_ode_solver(), 1) << "an unknown solver falls back to RK (2,3)";
}

TEST_F(PhysicsTest, ATimeStepOfZeroOnlyRePlaces)
{
    load_tilted(20);
    player_state player = racer_at(20, -50, {0, 0, 0});
    player.position = {100, player.position.y - 1, -50};
    advance_player(player, 0);
    EXPECT_EQ(get_last_substep_count(), 0);
    EXPECT_NEAR(std::sqrt(dot_product(player.velocity, player.velocity)), 1.4, 1e-12);
    EXPECT_EQ(player.position.x, 35);   // the play area is 30 m of the 40
    // Pushed up to 0.2 m under the surface plane.
    EXPECT_NEAR(plane_distance(surface_plane_at(35, -50), player.position), -0.2, 1e-9);
}

TEST_F(PhysicsTest, TreesBounceTheRacer)
{
    const point3 tree = {10, 0, -10};
    struct bounce_case {
        vector3 v;
        point3 p;
        vector3 expected;
    };
    const bounce_case cases[] = {
        {{0, 0, -10}, {10, 0, -9}, {0, 0, 1.4}},       // straight in: straight back at the minimum speed
        {{0, 0, -10}, {9, 0, -10}, {0, 0, -7}},        // grazing: same way at 70 %
        {{1, 0, 0}, {9, 0, -10}, {-1.4, 0, 0}},        // slow, straight in
        {{0, 0, 10}, {10, 0, -9}, {0, 0, 7}},          // moving away
    };
    for (const bounce_case& c : cases) {
        const vector3 v = tree_bounce_velocity(c.p, c.v, tree);
        EXPECT_NEAR(v.x, c.expected.x, 1e-12);
        EXPECT_NEAR(v.y, c.expected.y, 1e-12);
        EXPECT_NEAR(v.z, c.expected.z, 1e-12);
    }
    // At 45 degrees into the trunk: mirrored, 0.7 (1 - 1/sqrt 2)^2 of the speed.
    const vector3 v = tree_bounce_velocity({9, 0, -9}, {10, 0, -10}, tree);
    EXPECT_NEAR(v.x, -1.4 / std::sqrt(2), 1e-9);
    EXPECT_NEAR(v.z, 1.4 / std::sqrt(2), 1e-9);   // 0.7 * 14.1 * 0.086 < 1.4
}

TEST_F(PhysicsTest, ARacerSlidingIntoATreeComesBack)
{
    load_flat_with({{5, 20}}, {});
    ASSERT_EQ(get_num_trees(), 1);
    const point3 tree = get_trees()[0].position;

    player_state player = racer_at(tree.x, tree.z + 3, {0, 0, -6});
    const tree_hit ahead = tree_collision(player, player.position);
    EXPECT_FALSE(ahead.hit);
    bool bounced = false;
    for (int frame = 0; frame < 120 && !bounced; frame++) {
        advance_player(player, 1.0 / 60);
        bounced = player.velocity.z > 0;
    }
    ASSERT_TRUE(bounced);
    EXPECT_NEAR(std::sqrt(dot_product(player.velocity, player.velocity)), 1.4, 0.05);
    EXPECT_LT(std::abs(player.velocity.x), 0.05);
    // Trunk and ball overlap by one sub-step of travel at the most.
    EXPECT_GT(player.position.z, tree.z + 0.5 + 0.3 - 0.2);

    const tree_hit at = tree_collision(player, {tree.x, player.position.y, tree.z + 0.75});
    EXPECT_TRUE(at.hit);
    EXPECT_EQ(at.position, tree);
    EXPECT_EQ(at.diameter, 1);
}

TEST_F(PhysicsTest, HerringAreCollectedOnceWithinReach)
{
    load_flat_with({}, {{5, 20}, {3, 20}}, "-diameter 0.8 -height 0.5");
    ASSERT_EQ(get_num_items(), 2);
    const item_instance herring = get_items()[0];
    struct reach_case {
        double dx, dy;
        int collected;
    };
    // Within 0.4 + 0.6 across; the racer's band of +-0.6 must meet [y, y + 0.5].
    const reach_case cases[] = {{0, 0, 1}, {0.99, 0, 1}, {1.01, 0, 0}, {0, -0.59, 1}, {0, -0.61, 0},
                                {0, 1.09, 1}, {0, 1.11, 0}};
    for (const reach_case& c : cases) {
        load_flat_with({}, {{5, 20}, {3, 20}}, "-diameter 0.8 -height 0.5");
        player_state player;
        collect_items(player, {herring.position.x + c.dx, herring.position.y + c.dy, herring.position.z});
        EXPECT_EQ(player.herring, c.collected) << c.dx << ", " << c.dy;
        EXPECT_EQ(get_items()[0].collectable, 1 - c.collected);
    }

    // Sliding over it: taken once, never again.
    load_flat_with({}, {{5, 20}, {3, 20}}, "-diameter 0.8 -height 0.5");
    items_collected = 0;
    player_state player = racer_at(herring.position.x, herring.position.z + 2, {0, 0, -5});
    for (int frame = 0; frame < 60; frame++) advance_player(player, 1.0 / 60);
    EXPECT_EQ(player.herring, 1);
    EXPECT_EQ(items_collected, 1);
    player.position = {herring.position.x, 0, herring.position.z + 2};
    init_physics(player);
    for (int frame = 0; frame < 60; frame++) advance_player(player, 1.0 / 60);
    EXPECT_EQ(player.herring, 1);
    EXPECT_EQ(get_items()[1].collectable, 1);
}

TEST_F(PhysicsTest, TheRacerStaysInsideTheCourse)
{
    load_tilted(20);
    struct place_case {
        point3 p;
        point3 placed;
        int ends;
    };
    // Play area 30 x 180 on a 40 m wide course: x in [5, 35].
    const place_case cases[] = {
        {{20, 1, -50}, {20, 1, -50}, 0}, {{2, 1, -50}, {5, 1, -50}, 0},   {{39, 1, -50}, {35, 1, -50}, 0},
        {{20, 1, 3}, {20, 1, 0}, 0},     {{20, 1, -180}, {20, 1, -180}, 1}, {{50, 1, -400}, {35, 1, -180}, 1},
    };
    for (const place_case& c : cases) {
        course_ends = 0;
        player_state player;
        point3 p = c.p;
        place_player(player, p);
        EXPECT_EQ(p, c.placed);
        EXPECT_EQ(player.position, c.placed);
        EXPECT_EQ(course_ends, c.ends);
    }

    // Racing off the side at speed, the racer never leaves the play width.
    player_state player = racer_at(30, -20, {25, 0, -5});
    for (int frame = 0; frame < 120; frame++) {
        advance_player(player, 1.0 / 60);
        ASSERT_LE(player.position.x, 35);
    }
}

TEST_F(PhysicsTest, StrangeFramesAndPlacesStayFinite)
{
    load_flat_with({{5, 20}}, {{4, 20}});
    const point3 tree = get_trees()[0].position;
    struct frame_case {
        const char* what;
        point3 start;
        vector3 v;
        double dt;
    };
    const frame_case cases[] = {
        {"zero step", {20, 0, -50}, {0, 0, -5}, 0},
        {"two-second stall", {20, 0, -50}, {0, 0, -5}, 2},
        {"on the course edge", {0, 0, -50}, {-3, 0, 0}, 1.0 / 60},
        {"at the very start", {20, 0, 0}, {0, 0, 4}, 1.0 / 60},
        {"on the tree trunk", tree, {0, 0, -5}, 1.0 / 60},
        {"standing still", {20, 0, -50}, {0, 0, 0}, 1.0 / 60},
        {"falling straight down", {20, 0, -50}, {0, -20, 0}, 1.0 / 60},
    };
    for (const frame_case& c : cases) {
        player_state player = racer_at(c.start.x, c.start.z, c.v);
        for (int frame = 0; frame < 30; frame++) {
            advance_player(player, c.dt);
            ASSERT_TRUE(finite(player)) << c.what << ", frame " << frame;
        }
    }
}

TEST_F(PhysicsTest, NearbyTreesAreThoseAScanFinds)
{
    std::mt19937 random(7);
    std::vector<std::pair<int, int>> trees;
    for (int k = 0; k < 150; k++) trees.push_back({static_cast<int>(random() % 9), static_cast<int>(random() % 41)});
    load_flat_with(trees, {});
    ASSERT_GT(get_num_trees(), 100);

    std::uniform_real_distribution<double> x(-5, 45), z(-210, 10);
    std::vector<int> found;
    for (bool mirrored : {false, true, false}) {
        set_course_mirroring(mirrored);
        for (int k = 0; k < 2000; k++) {
            const double px = x(random), pz = z(random), reach = k % 2 ? 0.6 : 4;
            trees_within_reach(px, pz, reach, found);
            std::vector<int> scan;
            const auto all = get_trees();
            for (std::size_t t = 0; t < all.size(); t++) {
                const double dx = px - all[t].position.x, dz = pz - all[t].position.z;
                const double limit = all[t].diameter / 2 + reach;
                if (dx * dx + dz * dz <= limit * limit) scan.push_back(static_cast<int>(t));
            }
            ASSERT_EQ(found, scan) << px << ", " << pz;
        }
    }
}

}  // namespace
