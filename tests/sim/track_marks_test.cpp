// Track marks: a run lays a head, middles and a tail joined on whole
// tiles; where no mark can be left the track breaks; the ring keeps the
// newest 1000 quads; the parameter switches it all off.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "course/surface.h"
#include "foundation/frustum.h"
#include "sim/player_state.h"
#include "sim/track_marks.h"
#include "sim_fixture.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

class TrackMarksTest : public sim_test {
protected:
    TrackMarksTest()
    {
        config_set_track_marks(true);
        config_set_warning_level(100);
        reset_track_marks();
    }
    ~TrackMarksTest() override { config_set_track_marks(true); }

    // A racer heading down the course at 0.7 m/s (one tile per second),
    // `depth` into the surface at (20, z).
    static player_state racer_at(double z, double depth = 0.05)
    {
        player_state p;
        p.position = {20, surface_height_at(20, z) - depth, z};
        p.velocity = {0, 0, -0.7};
        p.model_forward = {0, 0, -1};
        p.model_up = {0, 1, 0};
        return p;
    }

    // `frames` frames of 0.3 s (0.3 tiles each) from z = -20 on.
    static void run(int frames, double from = -20)
    {
        for (int i = 0; i < frames; i++) add_track_mark(racer_at(from - 0.21 * i), 0.3);
    }

    static bool open() { return get_track_mark_counters().track_open; }
};

TEST_F(TrackMarksTest, ARunLaysAHeadMiddlesAndATailJoinedOnAWholeTile)
{
    load_flat("snow");
    add_track_mark(racer_at(-20), 0.3);
    EXPECT_EQ(get_track_mark_counters().next_quad, 0);
    EXPECT_EQ(get_track_mark_counters().current_quad, 1);
    int first, count;
    track_quads_to_draw(&first, &count);
    EXPECT_EQ(count, 0) << "a head being started is not drawn";

    run(3, -20.21);   // the head completes, then two middles
    ASSERT_EQ(get_track_mark_counters().next_quad, 3);
    // Head 0..1, then middles 1 -> 1.3 -> 1.6.
    const double expected_front_v[] = {1, 1.3, 1.6};
    const int expected_piece[] = {track_head_piece, track_middle_piece, track_middle_piece};
    for (int s = 0; s < 3; s++) {
        SCOPED_TRACE("slot " + std::to_string(s));
        const track_quad& q = get_track_quad(s);
        EXPECT_EQ(q.piece, expected_piece[s]);
        EXPECT_NEAR(q.tex_coords[front_left].y, expected_front_v[s], 1e-12);
        EXPECT_NEAR(q.tex_coords[front_right].y, expected_front_v[s], 1e-12);
        EXPECT_EQ(q.tex_coords[front_left].x, 0);
        EXPECT_EQ(q.tex_coords[front_right].x, 1);
        if (s > 0) {
            const track_quad& before = get_track_quad(s - 1);
            EXPECT_EQ(q.corners[rear_left], before.corners[front_left]) << "quads join";
            EXPECT_EQ(q.tex_coords[rear_right], before.tex_coords[front_right]);
        }
        // 0.35 m to each side, 0.08 m above the snow; alpha from the depth:
        // (0.22 + 0.05) / 0.44.
        const double z = -20 - 0.21 * (s + 1);
        EXPECT_NEAR(q.corners[front_left].x, 19.65, 1e-12);
        EXPECT_NEAR(q.corners[front_right].x, 20.35, 1e-12);
        EXPECT_NEAR(q.corners[front_left].z, z, 1e-12);
        EXPECT_NEAR(q.corners[front_left].y, surface_height_at(19.65, z) + 0.08, 1e-12);
        EXPECT_EQ(q.normals[front_right], surface_normal_at(20.35, z));
        EXPECT_NEAR(q.alpha, 0.27 / 0.44, 1e-9);
    }
    track_quads_to_draw(&first, &count);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 3);

    break_track();
    EXPECT_FALSE(open());
    const track_quad& tail = get_track_quad(2);
    EXPECT_EQ(tail.piece, track_tail_piece);
    EXPECT_EQ(tail.tex_coords[rear_left], (point2{0, 0}));
    EXPECT_EQ(tail.tex_coords[front_right], (point2{1, 1}));
    // The middle before it: 1.3 -> 1.6 ends on the whole tile 2.
    EXPECT_EQ(get_track_quad(1).tex_coords[front_left].y, 2);
    EXPECT_EQ(get_track_quad(1).tex_coords[front_right].y, 2);
}

TEST_F(TrackMarksTest, AHeadWithNothingBeforeItBecomesATail)
{
    load_flat("snow");
    run(2);
    ASSERT_EQ(get_track_mark_counters().next_quad, 1);
    break_track();
    EXPECT_EQ(get_track_quad(0).piece, track_tail_piece);
    EXPECT_EQ(get_track_quad(0).tex_coords[front_left], (point2{0, 1}));
}

TEST_F(TrackMarksTest, TheTrackBreaksWhereNoMarkCanBeLeft)
{
    struct break_case {
        const char* what;
        const char* terrain;        // flat course of this terrain, or "" for a slope
        double slope;               // degrees along the course, facing across it
        double above;               // racer height above the snow
        vector3 forward;
        bool marks;
    };
    const break_case cases[] = {
        {"snow", "snow", 0, -0.05, {0, 0, -1}, true},
        {"ice", "ice", 0, -0.05, {0, 0, -1}, false},
        {"rock", "rock", 0, -0.05, {0, 0, -1}, false},
        {"just low enough", "snow", 0, 0.21, {0, 0, -1}, true},
        {"in the air", "snow", 0, 0.225, {0, 0, -1}, false},
        {"heading straight up", "snow", 0, -0.05, {0, 1, 0}, false},
        {"across a 30 degree slope", "", 30, -0.05, {1, 0, 0}, true},
        {"across a 50 degree slope", "", 50, -0.05, {1, 0, 0}, false},
    };
    for (const break_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.terrain != '\0') load_flat(c.terrain);
        else load_tilted(c.slope);
        reset_track_marks();
        player_state p = racer_at(-100);
        p.model_forward = c.forward;
        const plane surface = surface_plane_at(20, -100);
        // Straight above (or below) the surface point by `above` along the normal.
        const double h = surface_height_at(20, -100);
        p.position = {20 + c.above * surface.nx, h + c.above * surface.ny, -100 + c.above * surface.nz};
        // Twice: a second frame completes the head.
        add_track_mark(p, 0.1);
        add_track_mark(p, 0.1);
        EXPECT_EQ(open(), c.marks);
        EXPECT_EQ(get_track_mark_counters().next_quad, c.marks ? 1 : 0);
    }
}

TEST_F(TrackMarksTest, AJumpEndsTheTrackAndLandingStartsANewOne)
{
    load_flat("snow");
    run(6);
    ASSERT_EQ(get_track_mark_counters().next_quad, 5);
    add_track_mark(racer_at(-25, -0.5), 0.3);   // half a metre up
    EXPECT_FALSE(open());
    EXPECT_EQ(get_track_quad(4).piece, track_tail_piece);
    add_track_mark(racer_at(-30), 0.3);
    EXPECT_TRUE(open());
    EXPECT_EQ(get_track_mark_counters().next_quad, 5);
    EXPECT_EQ(get_track_mark_counters().current_quad, 6);
    add_track_mark(racer_at(-30.2), 0.3);
    EXPECT_EQ(get_track_quad(5).piece, track_head_piece);
    EXPECT_EQ(get_track_quad(4).piece, track_tail_piece) << "the old tail stays";
}

TEST_F(TrackMarksTest, TheRingKeepsTheNewestThousandQuads)
{
    load_flat("snow");
    // 1002 frames make 1001 quads: the last one overwrites slot 0.
    for (int i = 0; i < 1002; i++) add_track_mark(racer_at(-10 - 0.15 * i), 0.3);
    ASSERT_EQ(get_track_mark_counters().next_quad, 1001);
    EXPECT_NEAR(get_track_quad(0).corners[front_left].z, -10 - 0.15 * 1001, 1e-9);
    int first, count;
    track_quads_to_draw(&first, &count);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(count, 1000);

    // A new track's head in slot 1 is not drawn while it is being started.
    break_track();
    add_track_mark(racer_at(-170), 0.3);
    track_quads_to_draw(&first, &count);
    EXPECT_EQ(count, 999);
    EXPECT_EQ(first, 2);
}

// Primitives drawn in feedback mode.
int drawn_polygons()
{
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw_track_marks();
    return glRenderMode(GL_RENDER);
}

TEST_F(TrackMarksTest, SwitchedOffNothingIsAddedOrDrawnAndAnOpenTrackStaysOpen)
{
    use_shared_gl_context();
    load_flat("snow");
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 40, 0, 200, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(90, 1, 0, 0);   // looking down on the course
    run(4);
    CaptureStderr();
    EXPECT_GT(drawn_polygons(), 0);
    const std::string warnings = GetCapturedStderr();
    EXPECT_NE(warnings.find("Couldn't get texture for binding track_head"), std::string::npos) << warnings;

    config_set_track_marks(false);
    const track_mark_counters before = get_track_mark_counters();
    add_track_mark(racer_at(-40, -1), 0.3);   // would break the track
    EXPECT_EQ(get_track_mark_counters().next_quad, before.next_quad);
    EXPECT_TRUE(open());
    EXPECT_EQ(drawn_polygons(), 0);
    break_track();
    EXPECT_FALSE(open());
}

// Every value feedback gives back for the marks drawn with `frustum`.
std::vector<GLfloat> feedback_of(const view_frustum* frustum)
{
    std::vector<GLfloat> buffer(1 << 18);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw_track_marks(frustum);
    buffer.resize(static_cast<std::size_t>(std::max(0, glRenderMode(GL_RENDER))));
    return buffer;
}

// Given the view, the quads out of it are left out, and what is seen is
// what the whole ring gives: the strip of middles taken up again after
// the quads behind the eye keeps their colours (each quad its own depth).
TEST_F(TrackMarksTest, QuadsOutOfViewAreLeftOutAndTheRestLookTheSame)
{
    use_shared_gl_context();
    load_flat("snow");
    for (int i = 0; i < 300; i++) add_track_mark(racer_at(-10 - 0.21 * i, 0.01 + 0.01 * (i % 7)), 0.3);
    ASSERT_NE(get_track_quad(140).alpha, get_track_quad(141).alpha);

    // The eye in the middle of the track, 2 m up, looking down the course.
    const view_frustum frustum = make_view_frustum(translation_matrix(20, surface_height_at(20, -40) + 2, -40),
                                                   {60, 4.0 / 3, 0.1, 75});
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 4.0 / 3, 0.1, 75);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(-20, -(surface_height_at(20, -40) + 2), 40);
    CaptureStderr();
    const std::vector<GLfloat> culled = feedback_of(&frustum), whole = feedback_of(nullptr);
    EXPECT_GT(culled.size(), 1000u);
    EXPECT_EQ(culled, whole);

    // Seen from above, the whole ring shows, the culled one only the part
    // ahead of the eye.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 40, 0, 200, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(90, 1, 0, 0);
    const std::size_t from_above_culled = feedback_of(&frustum).size(), from_above = feedback_of(nullptr).size();
    GetCapturedStderr();
    EXPECT_GT(from_above_culled, 0u);
    EXPECT_LT(from_above_culled, from_above * 3 / 4) << "the 140 quads behind the eye are left out";
}

}  // namespace
