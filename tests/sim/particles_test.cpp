// Snow spray: where and how much the feet throw up, how flakes age, fall
// and fade, the limit on live flakes, the colour command and drawing.
#include <cmath>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "course/surface.h"
#include "render/textures.h"
#include "sim/particles.h"
#include "sim/player_state.h"
#include "sim_fixture.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

class ParticlesTest : public sim_test {
protected:
    ParticlesTest()
    {
        config_set_warning_level(100);
        clear_particles();
        reset_particle_colour();
        seed_particles(7);
    }
    ~ParticlesTest() override { clear_particles(); }

    // A racer facing down the course, upright, `depth` below the surface
    // at (20, -100).
    static player_state racer(double depth = 0.05)
    {
        player_state p;
        p.position = {20, surface_height_at(20, -100) - depth, -100};
        p.model_forward = {0, 0, -1};
        p.model_up = {0, 1, 0};
        return p;
    }

    // Sprays for one second in sub-steps of `dt`; counts the flakes at
    // each foot (left foot at x < 20, right at x > 20).
    static std::pair<int, int> spray_for_a_second(const player_state& p, double speed, double dt = 0.01)
    {
        clear_particles();
        for (int i = 0; i < static_cast<int>(std::lround(1 / dt)); i++) spray_snow(p, dt, p.position, speed);
        int left = 0, right = 0;
        for (std::size_t i = 0; i < particle_count(); i++) (particle_at(i).position.x < 20 ? left : right)++;
        return {left, right};
    }
};

TEST_F(ParticlesTest, OnlySnowUnderTheRacerSprays)
{
    struct spray_case {
        const char* terrain;
        double depth;   // below the surface; negative is in the air
        bool sprays;
    };
    const spray_case cases[] = {
        {"snow", 0.05, true}, {"snow", -0.01, false}, {"ice", 0.05, false}, {"rock", 0.05, false},
    };
    for (const spray_case& c : cases) {
        SCOPED_TRACE(std::string(c.terrain) + " at depth " + std::to_string(c.depth));
        load_flat(c.terrain);
        player_state p = racer(c.depth);
        p.controls.braking = 1;
        p.controls.turn_factor = 1;
        p.controls.turn_animation = -1;
        const auto [left, right] = spray_for_a_second(p, 40);
        EXPECT_EQ(left > 0 && right > 0, c.sprays) << left << " " << right;
        if (!c.sprays) {
            EXPECT_EQ(left + right, 0);
        }
    }
}

TEST_F(ParticlesTest, CountsFollowSpeedBrakingAndSteering)
{
    load_flat("snow");
    struct count_case {
        double speed;
        int braking;
        double turn_animation, turn_factor;
        double left, right;   // flakes per second
    };
    const count_case cases[] = {
        {40, 0, 0, 0, 0, 0},            // straight on, no brake: nothing
        {40, 1, 0, 0, 4000, 4000},      // full brake
        {80, 1, 0, 0, 4000, 4000},      // no more above 40 m/s
        {20, 1, 0, 0, 2000, 2000},      // half as much at half the speed
        {40, 0, -1, 0, 3000, 0},        // carving left sprays from the left foot
        {40, 0, 0.5, 1, 0, 3000},       // 1500 + 1500 from the right foot
        {40, 1, 1, -1, 5500, 7000},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + " brake " + std::to_string(c.braking) + " turn " +
                     std::to_string(c.turn_animation) + "/" + std::to_string(c.turn_factor));
        player_state p = racer();
        p.controls.braking = c.braking;
        p.controls.turn_animation = c.turn_animation;
        p.controls.turn_factor = c.turn_factor;
        // Whole counts per sub-step are exact; the rate does not depend
        // on how finely the second is divided.
        for (double dt : {0.05, 0.1}) {
            const auto [left, right] = spray_for_a_second(p, c.speed, dt);
            EXPECT_NEAR(left, c.left, 20) << "dt " << dt;   // each sub-step truncates
            EXPECT_NEAR(right, c.right, 20) << "dt " << dt;
        }
    }
}

TEST_F(ParticlesTest, CountsBelowOneAreAChance)
{
    load_flat("snow");
    player_state p = racer();
    p.controls.braking = 1;
    // 4000 * 0.0001 = 0.4 flakes per foot and sub-step.
    clear_particles();
    for (int i = 0; i < 10000; i++) spray_snow(p, 0.0001, p.position, 40);
    EXPECT_NEAR(static_cast<double>(particle_count()), 8000, 300);
}

TEST_F(ParticlesTest, SprayLeavesBothFeetTiltedOutwards)
{
    load_flat("snow");
    player_state p = racer();
    p.controls.braking = 1;
    spray_for_a_second(p, 50);
    // At 50 m/s the sprays lean 80 degrees out and have length 2; the
    // scatter of +-0.4 * 2 averages away.
    const double out = 2 * std::sin(80 * std::numbers::pi / 180), up = 2 * std::cos(80 * std::numbers::pi / 180);
    vector3 sum[2] = {};
    int n[2] = {};
    const double ground = surface_height_at(20, -100);
    for (std::size_t i = 0; i < particle_count(); i++) {
        const snow_particle& q = particle_at(i);
        const int side = q.position.x < 20 ? 0 : 1;
        EXPECT_NEAR(std::fabs(q.position.x - 20), 0.225, 0.04 + 1e-12);
        EXPECT_NEAR(q.position.z, -100, 0.04 + 1e-12);
        EXPECT_NEAR(q.position.y, ground, 1e-9);
        sum[side] = add_vectors(sum[side], q.velocity);
        n[side]++;
    }
    ASSERT_GT(n[0], 1000);
    ASSERT_GT(n[1], 1000);
    EXPECT_NEAR(sum[0].x / n[0], -out, 0.05);
    EXPECT_NEAR(sum[1].x / n[1], out, 0.05);
    EXPECT_NEAR(sum[0].y / n[0], up, 0.05);
    EXPECT_NEAR(sum[1].z / n[1], 0, 0.05);
}

TEST_F(ParticlesTest, NewFlakesAreScatteredAroundTheirSource)
{
    load_flat("snow");
    const point3 source{20, surface_height_at(20, -100), -100};
    const vector3 v{3, 4, 0};   // |v| = 5: each component scattered by up to 2
    emit_particles(source, v, 4000);
    ASSERT_EQ(particle_count(), 4000u);
    int kinds[4] = {};
    for (std::size_t i = 0; i < particle_count(); i++) {
        const snow_particle& q = particle_at(i);
        ASSERT_GE(q.kind, 0);
        ASSERT_LE(q.kind, 3);
        kinds[q.kind]++;
        EXPECT_EQ(q.size, 0.02);
        EXPECT_GE(q.age, -0.2);
        EXPECT_LE(q.age, 0);
        EXPECT_GE(q.lifetime, 0);
        EXPECT_LE(q.lifetime, 1);
        EXPECT_LE(std::fabs(q.velocity.x - 3), 2.0);
        EXPECT_LE(std::fabs(q.velocity.y - 4), 2.0);
        EXPECT_LE(std::fabs(q.velocity.z), 2.0);
    }
    for (int k : kinds) EXPECT_GT(k, 800);
}

TEST_F(ParticlesTest, FlakesWaitThenFlyFadeGrowAndVanish)
{
    load_flat("snow");
    const double ground = surface_height_at(20, -100);
    // Find a flake that waits at least 0.1 s and lives at least 0.5 s.
    for (unsigned seed = 1;; seed++) {
        clear_particles();
        seed_particles(seed);
        emit_particles({20, ground + 1, -100}, {0, 0, -2}, 1);
        if (particle_at(0).age < -0.1 && particle_at(0).lifetime > 0.5) break;
        ASSERT_LT(seed, 1000u);
    }
    const snow_particle start = particle_at(0);
    update_particles(0.05);
    EXPECT_EQ(particle_at(0).position, start.position) << "still waiting";
    EXPECT_EQ(particle_at(0).velocity, start.velocity);
    EXPECT_EQ(particle_at(0).alpha, start.alpha);

    update_particles(-start.age - 0.05 + 0.1);   // now 0.1 s old
    const snow_particle& q = particle_at(0);
    EXPECT_NEAR(q.age, 0.1, 1e-12);
    EXPECT_NEAR(q.position.z, start.position.z + start.velocity.z * (0.1 - start.age - 0.05), 1e-9);
    EXPECT_NEAR(q.alpha, (start.lifetime - 0.1) / start.lifetime, 1e-12);
    EXPECT_NEAR(q.size, 0.05 * 0.1 / start.lifetime + 0.02, 1e-12);
    EXPECT_LT(q.velocity.y, start.velocity.y) << "gravity pulls";

    update_particles(start.lifetime);
    EXPECT_EQ(particle_count(), 0u) << "its time is up";

    // A flake shot into the ground goes once it is 3 m under it.
    clear_particles();
    emit_particles({20, ground, -100}, {0, -1000, 0}, 50);
    update_particles(0.2);   // every flake is visible now, most still alive
    update_particles(0.01);
    EXPECT_EQ(particle_count(), 0u);
}

TEST_F(ParticlesTest, LiveFlakesAreLimitedWithAMessage)
{
    load_flat("snow");
    emit_particles({20, 0, -100}, {0, 1, 0}, static_cast<int>(max_particles) - 10);
    CaptureStderr();
    emit_particles({20, 0, -100}, {0, 1, 0}, 20);
    emit_particles({20, 0, -100}, {0, 1, 0}, 20);
    const std::string warnings = GetCapturedStderr();
    EXPECT_EQ(particle_count(), max_particles);
    EXPECT_NE(warnings.find("maximum number of particles exceeded"), std::string::npos);
    EXPECT_EQ(warnings.find("maximum number of particles exceeded"),
              warnings.rfind("maximum number of particles exceeded"))
        << "reported once while the pool stays full";
    clear_particles();
    EXPECT_EQ(particle_count(), 0u);
}

TEST_F(ParticlesTest, TheColourCommandInBothForms)
{
    register_particle_commands(env.interp());
    struct colour_case {
        const char* script;
        int status;
        colour4 colour;
        const char* warning;   // expected in the error stream, "" for none
    };
    const colour4 white{1, 1, 1, 1};
    const colour_case cases[] = {
        {"kiv_particle_colour {1 0 0 1}", TCL_OK, {1, 0, 0, 1}, ""},
        {"kiv_particle_color {0 0 1 0.5}", TCL_OK, {0, 0, 1, 0.5}, ""},
        {"kiv_particle_colour -diffuse {1 0 0 1}", TCL_OK, {1, 0, 0, 1}, "is deprecated"},
        {"kiv_particle_colour -specular {1 1 1 1} -shininess 20 -ambient_and_diffuse {0 1 0 1}", TCL_OK,
         {0, 1, 0, 1}, "is deprecated"},
        {"kiv_particle_colour -glow 1 -diffuse {0 1 0 1}", TCL_OK, {0, 1, 0, 1}, "unrecognized parameter `-glow'"},
        {"kiv_particle_colour", TCL_ERROR, white, "error in call to kiv_particle_colour"},
        {"kiv_particle_colour {1 0 0}", TCL_ERROR, white, "error in call to kiv_particle_colour"},
        {"kiv_particle_colour -diffuse", TCL_ERROR, white, "error in call to kiv_particle_colour"},
        {"kiv_particle_colour -diffuse {a b c d}", TCL_ERROR, white, "error in call to kiv_particle_colour"},
    };
    for (const colour_case& c : cases) {
        SCOPED_TRACE(c.script);
        reset_particle_colour();
        std::string result;
        CaptureStderr();
        EXPECT_EQ(env.eval(c.script, &result), c.status);
        const std::string warnings = GetCapturedStderr();
        EXPECT_EQ(get_particle_colour(), c.colour);
        if (*c.warning == '\0') EXPECT_EQ(warnings, "");
        else EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
        if (c.status == TCL_ERROR) {
            EXPECT_NE(result.find("\nUsage: kiv_particle_colour {r g b a}"), std::string::npos) << result;
        }
    }
}

// Every message of the colour command, word for word: the one-list form
// reads a lone word as the colour, the old option form warns that it is
// deprecated, skips unknown words one at a time and reads the value after
// -specular and -shininess without looking at it.
TEST_F(ParticlesTest, TheColourCommandsMessages)
{
    register_particle_commands(env.interp());
    const std::string usage = "\nUsage: kiv_particle_colour {r g b a}";
    const std::string deprecated =
        "%%% glissora warning: This format for kiv_particle_colour is deprecated.  The new format is:\n"
        "\tkiv_particle_colour {r g b a}\n";
    const std::string error = "%%% glissora warning: error in call to kiv_particle_colour\n";
    const auto unknown = [](const std::string& word) {
        return "%%% glissora warning: kiv_particle_colour: unrecognized parameter `" + word + "'\n";
    };
    struct message_case {
        const char* script;
        int status;
        std::string result, warnings;
        colour4 colour;
    };
    const colour4 white{1, 1, 1, 1}, red{1, 0, 0, 1};
    const message_case cases[] = {
        {"kiv_particle_colour", TCL_ERROR, usage, error, white},
        {"kiv_particle_colour {1 0 0 1}", TCL_OK, "", "", red},
        {"kiv_particle_colour {1 0 0}", TCL_ERROR, "Expected a tuple of 4 doubles.\n" + usage, error, white},
        {"kiv_particle_colour {1 x 0 1}", TCL_ERROR,
         "expected floating-point number but got \"x\"Expected a tuple of 4 doubles.\n" + usage, error, white},
        {"kiv_particle_colour -diffuse", TCL_ERROR, "Expected a tuple of 4 doubles.\n" + usage, error, white},
        {"kiv_particle_colour -diffuse {1 0 0 1}", TCL_OK, "", deprecated, red},
        {"kiv_particle_colour -ambient_and_diffuse {0 1 0 1}", TCL_OK, "", deprecated, {0, 1, 0, 1}},
        {"kiv_particle_colour -specular bad -shininess x", TCL_OK, "", deprecated, white},
        {"kiv_particle_colour -diffuse {a b c d}", TCL_ERROR,
         "expected floating-point number but got \"a\"Expected a tuple of 4 doubles.\n" + usage, deprecated + error,
         white},
        {"kiv_particle_colour -diffuse {1 0 0 1} -diffuse {0 1 0}", TCL_ERROR,
         "Expected a tuple of 4 doubles.\n" + usage, deprecated + error, red},
        {"kiv_particle_colour -diffuse {1 0 0 1} -diffuse", TCL_ERROR, usage, deprecated + error, red},
        {"kiv_particle_colour -diffuse {1 0 0 1} -glow", TCL_OK, "", deprecated + unknown("-glow"), red},
        {"kiv_particle_colour -glow 1 -diffuse {1 0 0 1}", TCL_OK, "", deprecated + unknown("-glow") + unknown("1"),
         red},
        {"kiv_particle_colour {1 0 0 1} extra", TCL_OK, "", deprecated + unknown("1 0 0 1") + unknown("extra"), white},
    };
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.script);
        reset_particle_colour();
        std::string result;
        CaptureStderr();
        EXPECT_EQ(env.eval(c.script, &result), c.status);
        EXPECT_EQ(GetCapturedStderr(), c.warnings);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(get_particle_colour(), c.colour);
    }
}

// Draws in feedback mode looking down -z from the origin through a
// 2 x 2 m orthographic window; returns every vertex drawn, in metres, with
// its alpha.
struct drawn_vertex {
    double x, y, alpha;
};
std::vector<drawn_vertex> draw_in_feedback(const player_state& viewer)
{
    glViewport(0, 0, 256, 256);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw_particles(viewer);
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<drawn_vertex> vertices;
    for (GLint i = 0; i < used;) {
        EXPECT_EQ(buffer[i], GLfloat(GL_POLYGON_TOKEN));
        const int n = static_cast<int>(buffer[i + 1]);
        for (int k = 0; k < n; k++) {
            const GLfloat* v = &buffer[i + 2 + 7 * k];
            vertices.push_back({v[0] / 128.0 - 1, v[1] / 128.0 - 1, v[6]});
        }
        i += 2 + 7 * n;
    }
    return vertices;
}

TEST_F(ParticlesTest, OnlyVisibleFlakesAreDrawnInTheirColour)
{
    use_shared_gl_context();
    load_flat("snow");
    register_particle_commands(env.interp());
    ASSERT_EQ(env.eval("kiv_particle_colour {1 0 0 0.5}"), TCL_OK);
    player_state viewer;   // the camera at the origin, looking down -z
    for (unsigned seed = 1; particle_count() < 2; seed++) {
        seed_particles(seed);
        emit_particles({0.5, 0.25, -2}, {0, 0, 0}, 1);
        if (particle_at(particle_count() - 1).age > -0.05) clear_particles();   // keep one that waits
        ASSERT_LT(seed, 1000u);
    }
    // Make the first flake visible while the other still waits: age both
    // by the smaller wait.
    const double wait0 = -particle_at(0).age, wait1 = -particle_at(1).age;
    update_particles(std::min(wait0, wait1) + 1e-9);
    ASSERT_EQ(particle_count(), 2u);

    CaptureStderr();
    const std::vector<drawn_vertex> one = draw_in_feedback(viewer);
    const std::string warnings = GetCapturedStderr();
    ASSERT_FALSE(one.empty());
    for (const drawn_vertex& v : one) {
        EXPECT_NEAR(v.x, 0.5, 0.05);
        EXPECT_NEAR(v.y, 0.25, 0.05);
        EXPECT_NEAR(v.alpha, 0.5, 0.01) << "colour alpha times a fresh flake's alpha of 1";
    }
    EXPECT_NE(warnings.find("Couldn't get texture for binding snow_particle"), std::string::npos);

    // Once both are visible, twice as much is drawn.
    update_particles(std::max(wait0, wait1) - std::min(wait0, wait1));
    ASSERT_EQ(particle_count(), 2u);
    CaptureStderr();
    EXPECT_EQ(draw_in_feedback(viewer).size(), 2 * one.size()) << "the waiting flake was not drawn";
    GetCapturedStderr();
}

// Flakes reach GL in batches: a spray of several batches' worth, ending in
// a part batch, draws every visible flake once.
TEST_F(ParticlesTest, ManyFlakesAreEachDrawnOnce)
{
    use_shared_gl_context();
    load_flat("snow");
    player_state viewer;
    seed_particles(7);
    emit_particles({0, 0, -2}, {0, 0, 0}, 1);
    update_particles(-particle_at(0).age + 1e-9);
    CaptureStderr();
    const std::size_t per_flake = draw_in_feedback(viewer).size();
    GetCapturedStderr();
    ASSERT_GT(per_flake, 0u);

    for (const int count : {100, 300, 900}) {
        SCOPED_TRACE(count);
        clear_particles();
        emit_particles({0, 0, -2}, {0, 0, 0}, count);
        update_particles(0.2 + 1e-9);   // past every flake's wait; a few die young
        const std::size_t visible = particle_count();
        ASSERT_GT(visible, static_cast<std::size_t>(count) * 3 / 4);
        CaptureStderr();
        EXPECT_EQ(draw_in_feedback(viewer).size(), visible * per_flake);
        GetCapturedStderr();
    }
}

}  // namespace
