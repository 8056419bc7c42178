// The ghost file read back as written and refused when broken; playing a
// run back between its frames; split times at the checkpoints.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "race/ghost_format.h"
#include "screens/ghost_replay.h"

namespace {

// Position x 10, y 2 and speed 12 are the same in every frame, so a test varies only time, z and
// turn. The orientation stays at the default of ghost_frame, which the tests below rely on being
// no rotation.
ghost_frame frame_at(float time, float z, float turn = 0)
{
    ghost_frame f;
    f.time = time;
    f.position[0] = 10;
    f.position[1] = 2;
    f.position[2] = z;
    f.turn_animation = turn;
    f.speed = 12;
    return f;
}

// A small run that the decoder accepts: frame times rise strictly and the last one, 1.5, is not
// past the finish time. The broken cases start from its bytes, so a change here must keep it
// valid.
ghost_run sample_run()
{
    ghost_run run;
    run.course = "first_tracks";
    run.conditions = 2;
    run.mirrored = true;
    // Eight different bytes, so a byte lost or repeated on the way through the file changes the
    // value.
    run.course_hash = 0x0123456789abcdefull;
    run.finish_time = 1.5;
    run.frames = {frame_at(0.5f, -1), frame_at(1.0f, -6, 0.5f), frame_at(1.5f, -12, -1)};
    // 0.6 and 0.8 make a unit quaternion, as 0.36 + 0.64 = 1, and differ from the orientation the
    // other frames keep.
    run.frames[1].orientation[0] = 0.6f;
    run.frames[1].orientation[3] = 0.8f;
    run.frames[2].braking = 1;
    return run;
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// The byte vector is gone when this returns, so callers may use only what the decoded_ghost holds
// itself, never anything pointing into the input.
decoded_ghost decode(const std::string& s)
{
    const std::vector<std::uint8_t> b = bytes_of(s);
    return decode_ghost_file(b);
}

// Overwrites four bytes in place, lowest byte first, so at + 4 must not pass the end of the
// string. Copying the bits lets NaN and infinity through unchanged. For example, 0.25f has the
// bits 0x3E800000 and is written as 00 00 80 3E.
void put_float(std::string& s, std::size_t at, float v)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; i++) s[at + i] = static_cast<char>(bits >> (8 * i));
}

}  // namespace

TEST(GhostFile, RunsComeBackAsTheyWereWritten)
{
    // The name is exactly at the length limit, so a limit check that is off by one fails here. The
    // case of 256 further down tests the refusing side.
    ghost_run longest_name = sample_run();
    longest_name.course.assign(max_ghost_course_name, 'x');
    ghost_run plain = sample_run();
    plain.mirrored = false;
    plain.conditions = 0;
    // The one frame left is at 0.5 while the finish time stays 1.5: a run may end its frames
    // before the finish.
    plain.frames.resize(1);
    ghost_run many = sample_run();
    many.frames.clear();
    for (int i = 0; i < 5000; i++) many.frames.push_back(frame_at(0.01f * (i + 1), -0.1f * i));
    // The last of the 5000 frames is at 0.01 * 5000 = 50 seconds. A frame past the finish time is
    // refused, so the 1.5 of the sample would not do.
    many.finish_time = 50;

    for (const ghost_run& run : {sample_run(), longest_name, plain, many}) {
        const std::string file = encode_ghost_file(run);
        // The parts are the fixed header, the name without padding, a frame count of 4 bytes and
        // the frames. For the sample that is the header plus 12 + 4 plus three frames.
        EXPECT_EQ(file.size(), ghost_header_size + run.course.size() + 4 + run.frames.size() * ghost_frame_size);
        EXPECT_EQ(file.compare(0, 4, "kivg"), 0);
        const decoded_ghost decoded = decode(file);
        // This has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(decoded.run) << ghost_fault_text(decoded.fault) << " at " << decoded.offset;
        EXPECT_EQ(*decoded.run, run);
    }
}

// A seed that cannot be opened reads as an empty string, which decodes to no run, so the first
// assertion fails and prints the path.
TEST(GhostFile, TheFuzzersSeedIsAGoodGhost)
{
    const std::string path = GLISSORA_SOURCE_DIR "/tests/fuzz/corpus/ghost_file/two_frames.ghost";
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const decoded_ghost decoded = decode(file);
    ASSERT_TRUE(decoded.run) << path;
    EXPECT_EQ(decoded.run->course, "first_tracks");
    // The bytes come from a stored file, not from the encoder. A layout change made in encoder and
    // decoder alike would pass the round trip above but not this.
    EXPECT_EQ(encode_ghost_file(*decoded.run), file);
}

TEST(GhostFile, BrokenFilesAreRefusedWithTheirFault)
{
    const std::string good = encode_ghost_file(sample_run());
    // The three offsets follow the layout in the file: name, then count, then frames. Taking them
    // from the sample keeps the cases right if its name changes length.
    const std::size_t name_at = ghost_header_size;
    const std::size_t count_at = name_at + sample_run().course.size();
    const std::size_t frames_at = count_at + 4;
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct broken_case {
        const char* what;
        // Edits a copy of the good file in place. It may also change the length, which is how the
        // cut and overlong files are made.
        std::function<void(std::string&)> damage;
        ghost_fault fault;
        // Where the decoder must place the fault. For a header field this is the field itself, but
        // for a frame it is the start of the frame: a NaN written at frames_at + 8 is reported at
        // frames_at.
        std::size_t offset;
    };
    // Some cases pin the order of the checks. An empty file is too short, yet the four bytes
    // "fish" are not a ghost, so the signature is judged before the header's full length. The name
    // length is two bytes, low one first, so 0 and 1 make 256. The frame count must match the
    // remaining bytes exactly: one byte less or more is reported at the count, not at the end of
    // the file.
    const broken_case cases[] = {
        {"empty", [](std::string& s) { s.clear(); }, ghost_fault::too_short, 0},
        {"header cut", [](std::string& s) { s.resize(20); }, ghost_fault::too_short, 0},
        {"short file of another kind", [](std::string& s) { s = "fish"; }, ghost_fault::not_a_ghost, 0},
        {"signature", [](std::string& s) { s[3] = 'G'; }, ghost_fault::not_a_ghost, 0},
        {"version 2", [](std::string& s) { s[4] = 2; }, ghost_fault::other_version, 4},
        {"finish time NaN", [](std::string& s) { std::memset(&s[16], 0xff, 8); }, ghost_fault::bad_header, 16},
        {"finish time 0", [](std::string& s) { std::memset(&s[16], 0, 8); }, ghost_fault::bad_header, 16},
        {"conditions 3", [](std::string& s) { s[24] = 3; }, ghost_fault::bad_header, 24},
        {"mirroring 2", [](std::string& s) { s[25] = 2; }, ghost_fault::bad_header, 25},
        {"empty name", [](std::string& s) { s[26] = s[27] = 0; }, ghost_fault::bad_header, 26},
        {"name of 256", [](std::string& s) { s[26] = 0, s[27] = 1; }, ghost_fault::bad_header, 26},
        {"NUL in the name", [](std::string& s) { s[name_at + 3] = 0; }, ghost_fault::bad_header, name_at},
        {"name past the end", [](std::string& s) { s.resize(name_at + 5); }, ghost_fault::too_short, name_at},
        {"no frames", [&](std::string& s) { s.resize(frames_at), s[count_at] = 0; }, ghost_fault::bad_frame_count,
         count_at},
        {"a frame short", [](std::string& s) { s.pop_back(); }, ghost_fault::bad_frame_count, count_at},
        {"a byte too many", [](std::string& s) { s += '\0'; }, ghost_fault::bad_frame_count, count_at},
        {"count too large", [&](std::string& s) { std::memset(&s[count_at], 0xff, 4); },
         ghost_fault::bad_frame_count, count_at},
        {"time going back", [&](std::string& s) { put_float(s, frames_at + ghost_frame_size, 0.25f); },
         ghost_fault::bad_frame, frames_at + ghost_frame_size},
        {"same time twice", [&](std::string& s) { put_float(s, frames_at + ghost_frame_size, 0.5f); },
         ghost_fault::bad_frame, frames_at + ghost_frame_size},
        {"time past the finish", [&](std::string& s) { put_float(s, frames_at + 2 * ghost_frame_size, 9); },
         ghost_fault::bad_frame, frames_at + 2 * ghost_frame_size},
        {"negative time", [&](std::string& s) { put_float(s, frames_at, -1); }, ghost_fault::bad_frame, frames_at},
        {"NaN position", [&](std::string& s) { put_float(s, frames_at + 8, nan); }, ghost_fault::bad_frame,
         frames_at},
        {"infinite speed", [&](std::string& s) { put_float(s, frames_at + 40, INFINITY); },
         ghost_fault::bad_frame, frames_at},
        {"zero quaternion", [&](std::string& s) { put_float(s, frames_at + 28, 0); }, ghost_fault::bad_frame,
         frames_at},
        {"braking 0.5", [&](std::string& s) { put_float(s, frames_at + 52, 0.5f); }, ghost_fault::bad_frame,
         frames_at},
    };
    for (const broken_case& c : cases) {
        // Each case starts from a fresh copy, so the damage of one never reaches the next.
        std::string file = good;
        c.damage(file);
        const decoded_ghost decoded = decode(file);
        EXPECT_FALSE(decoded.run) << c.what;
        EXPECT_EQ(decoded.fault, c.fault) << c.what << ": " << ghost_fault_text(decoded.fault);
        EXPECT_EQ(decoded.offset, c.offset) << c.what;
    }
}

// Two courses sharing a file name would overwrite each other's ghosts, and a name with a slash or
// leading dots could lead out of the folder.
TEST(GhostFile, NamesKeepEveryCourseApartAndInsideTheFolder)
{
    struct name_case {
        const char* course;
        int conditions;
        bool mirrored;
        const char* file;
    };
    // The percent sign is itself escaped, which keeps "a b" (a%20b) apart from a course really
    // called "a%20b" (a%2520b). Of the dots only a leading one is escaped, so "../up" becomes
    // %2E.%2Fup while the dot in "Blue-Glacier.2" stays. Other bytes are escaped one by one, so
    // each accented letter here gives two escapes.
    const name_case cases[] = {
        {"first_tracks", 0, false, "first_tracks-sunny.ghost"},
        {"first_tracks", 2, true, "first_tracks-night-mirrored.ghost"},
        {"Blue-Glacier.2", 1, false, "Blue-Glacier.2-cloudy.ghost"},
        {"../up", 0, false, "%2E.%2Fup-sunny.ghost"},
        {"a b", 0, false, "a%20b-sunny.ghost"},
        {"a%20b", 0, false, "a%2520b-sunny.ghost"},
        {"\xc3\xa9t\xc3\xa9", 0, false, "%C3%A9t%C3%A9-sunny.ghost"},
    };
    for (const name_case& c : cases) {
        EXPECT_EQ(ghost_file_name(c.course, c.conditions, c.mirrored), c.file) << c.course;
    }
}

TEST(GhostFile, TheCourseHashFollowsTheGridTheSizeAndEveryElevation)
{
    const std::vector<double> elevations = {0, 1, 2, 3, 4, 5};
    const std::uint64_t base = course_identity_hash(2, 3, 10, 20, elevations);
    // The same input must hash the same again, or a stored ghost would never match its own course.
    EXPECT_EQ(course_identity_hash(2, 3, 10, 20, elevations), base);

    std::vector<double> raised = elevations;
    // The last elevation is the one a loop ending too early would miss.
    raised[5] += 0.001;
    EXPECT_NE(course_identity_hash(2, 3, 10, 20, raised), base);
    // A grid of 3 by 2 has the same six elevations in the same order as 2 by 3, so only the grid
    // numbers can tell them apart.
    EXPECT_NE(course_identity_hash(3, 2, 10, 20, elevations), base);
    EXPECT_NE(course_identity_hash(2, 3, 10, 21, elevations), base);
    EXPECT_NE(course_identity_hash(2, 3, 11, 20, elevations), base);
}

// ------------------------------------------------------------------ replay

namespace {

// The translation is the last column of the root matrix.
point3 root_position(const kiv_pose& pose) { return {pose.root(0, 3), pose.root(1, 3), pose.root(2, 3)}; }

}  // namespace

TEST(GhostReplay, APoseTurnsIntoAFrameAndBack)
{
    kiv_pose pose;
    const matrix4 turn = matrix_product(axis_rotation_matrix(30, 'y'), axis_rotation_matrix(-70, 'x'));
    pose.root = matrix_product(translation_matrix(3, 4, -50), turn);
    // The inverse of a move after a turn is the opposite move followed by the turn undone, and a
    // rotation is undone by its transpose.
    pose.root_inverse = matrix_product(transpose(turn), translation_matrix(-3, -4, 50));
    // The values from here on all differ, so two fields swapped in either direction would show.
    pose.turn_animation = -0.5;
    pose.braking = true;
    pose.paddle_factor = 0.25;
    pose.speed = 17;
    pose.local_force = {0, 0, 640};
    pose.flap_factor = 0.75;

    const ghost_frame f = ghost_frame_of(2.5, pose);
    EXPECT_EQ(f.time, 2.5f);
    // A span of one frame asked for at its own time returns that frame, with nothing to
    // interpolate.
    const kiv_pose back = ghost_pose_at(std::span(&f, 1), 2.5);
    // The frame keeps the rotation as a quaternion of floats, so the matrices come back rebuilt
    // and only nearly equal.
    for (int k = 0; k < 16; k++) {
        EXPECT_NEAR(back.root.e[k], pose.root.e[k], 1e-5) << k;
        EXPECT_NEAR(back.root_inverse.e[k], pose.root_inverse.e[k], 1e-5) << k;
    }
    EXPECT_FLOAT_EQ(back.turn_animation, -0.5);
    EXPECT_TRUE(back.braking);
    EXPECT_FLOAT_EQ(back.paddle_factor, 0.25);
    EXPECT_FLOAT_EQ(back.speed, 17);
    EXPECT_FLOAT_EQ(back.local_force.z, 640);
    EXPECT_FLOAT_EQ(back.flap_factor, 0.75);
}

TEST(GhostReplay, ThePoseAtARaceTimeIsInterpolatedBetweenFrames)
{
    // A gap of a second (the racer was reset) is held, not glided across.
    const std::vector<ghost_frame> frames = {frame_at(1.0f, -10, 0), frame_at(1.1f, -12, 1), frame_at(2.1f, -5, 0)};
    struct pose_case {
        double time;
        double z;
        double turn;
        const char* why;
    };
    // At 1.025 the time is 0.025 / 0.1 = 0.25 of the way from the first frame to the second, so z
    // is -10 - 0.25 * 2 = -10.5 and the turn 0.25. At 1.6 the racer stays at -12, where plain
    // interpolation would give -8.5.
    const pose_case cases[] = {
        {0.0, -10, 0, "before the first frame: the first"},
        {1.0, -10, 0, "on a frame"},
        {1.025, -10.5, 0.25, "a quarter of the way"},
        {1.05, -11, 0.5, "half way"},
        {1.6, -12, 1, "across a long gap: held"},
        {2.1, -5, 0, "the last frame"},
        {9.0, -5, 0, "after the last frame: the last"},
    };
    for (const pose_case& c : cases) {
        const kiv_pose pose = ghost_pose_at(frames, c.time);
        EXPECT_NEAR(root_position(pose).z, c.z, 1e-4) << c.why;
        EXPECT_NEAR(pose.turn_animation, c.turn, 1e-4) << c.why;
        EXPECT_NEAR(root_position(pose).x, 10, 1e-6) << c.why;
    }

    // Half way between two turns is the turn half way round.
    std::vector<ghost_frame> turning = {frame_at(0, 0), frame_at(0.1f, 0)};
    const double half = std::sqrt(0.5);
    turning[1].orientation[1] = static_cast<float>(half);   // 90 degrees about y
    turning[1].orientation[3] = static_cast<float>(half);
    const kiv_pose mid = ghost_pose_at(turning, 0.05);
    // A turn by an angle a about y puts sin a in row 0, column 2 and cos a in row 0, column 0, so
    // atan2 gives back a.
    const double angle = std::atan2(mid.root(0, 2), mid.root(0, 0)) * 180 / M_PI;
    EXPECT_NEAR(angle, 45, 1e-3);
}

// The race runs towards negative z, so race order is from the highest z to the lowest. Here 5,
// -0.5 and -1 are not below the start at -1, -200 lies past the end at -100, and the second -10 is
// a repeat.
TEST(GhostReplay, CheckpointsAreTheResetPointsBetweenStartAndEndInRaceOrder)
{
    const std::vector<double> resets = {-30, -10, 5, -10, -0.5, -200, -50, -1};
    const std::vector<double> expected = {-10, -30, -50};
    EXPECT_EQ(race_checkpoints(resets, -1, -100), expected)
        << "above or at the start, past the end and repeats left out";
    EXPECT_TRUE(race_checkpoints({}, -1, -100).empty());
}

// Each advance takes z and time at the start of a frame, then z and time at its end, and returns
// how many new checkpoints were reached in it.
TEST(GhostReplay, SplitsAreTakenWhereTheRacerFirstReachesEachCheckpoint)
{
    const std::vector<double> checkpoints = {-10, -20, -30};
    split_clock clock;
    clock.start(checkpoints);
    EXPECT_EQ(clock.advance(-2, 0, -8, 1), 0u);
    // The line at -10 is 2 of the 4 metres into the frame, so its time is 1 + 0.5 * 1 = 1.5.
    EXPECT_EQ(clock.advance(-8, 1, -12, 2), 1u);
    EXPECT_DOUBLE_EQ(clock.times()[0], 1.5) << "half way through the frame";
    EXPECT_EQ(clock.advance(-25, 5, -15, 6), 0u) << "put back up the course: nothing new";
    EXPECT_EQ(clock.advance(-15, 6, -20, 7), 1u) << "reaching the line exactly counts";
    EXPECT_DOUBLE_EQ(clock.times()[1], 7);
    // The racer stands on a line already taken, in a frame that covers no distance; it must not
    // count twice.
    EXPECT_EQ(clock.advance(-20, 7, -20, 8), 0u);
    EXPECT_EQ(clock.advance(-29, 8, -60, 9), 1u);
    EXPECT_EQ(clock.advance(-60, 9, -70, 10), 0u) << "past the last checkpoint";
    ASSERT_EQ(clock.times().size(), 3u);

    // A racer reset onto a line it never crossed takes the frame's start.
    clock.start(checkpoints);
    EXPECT_EQ(clock.times().size(), 0u) << "a new start forgets the times";
    EXPECT_EQ(clock.advance(-10, 3, -11, 4), 1u);
    EXPECT_DOUBLE_EQ(clock.times()[0], 3);

    // Two lines in one long frame, each at its own point in it.
    clock.start(checkpoints);
    EXPECT_EQ(clock.advance(0, 0, -40, 4), 3u);
    EXPECT_DOUBLE_EQ(clock.times()[0], 1);
    EXPECT_DOUBLE_EQ(clock.times()[1], 2);
    EXPECT_DOUBLE_EQ(clock.times()[2], 3);
}

TEST(GhostReplay, ARecordedRunGivesTheSplitsItsRacerTook)
{
    // Down at 10 m/s from z = 0, sampled every 0.1 s.
    std::vector<ghost_frame> frames;
    for (int i = 0; i <= 40; i++) frames.push_back(frame_at(0.1f * i, -1.0f * i));
    // -5 lies on a frame, but -12.5 falls between those at 1.2 and 1.3 seconds, giving 1.25. The
    // result is shorter than the list of checkpoints when the run ends before the last of them.
    const std::vector<double> splits = ghost_split_times(frames, std::vector<double>{-5, -12.5, -100});
    ASSERT_EQ(splits.size(), 2u) << "the last checkpoint is never reached";
    EXPECT_NEAR(splits[0], 0.5, 1e-5);
    EXPECT_NEAR(splits[1], 1.25, 1e-5);
}

TEST(GhostReplay, DifferencesReadAsThePlayerSeesThem)
{
    struct difference_case {
        double difference;
        const char* text;
        int lead;
    };
    // Sign and lead follow the rounded text, not the raw number: 0.004 and -0.004 both show as
    // 0.00 without a sign and count as even, while 0.005 rounds to +0.01 and counts as behind.
    // Differences over a minute stay in seconds.
    const difference_case cases[] = {
        {-0.454, "-0.45", -1}, {1.234, "+1.23", 1},   {0.004, "0.00", 0},      {-0.004, "0.00", 0},
        {0.005, "+0.01", 1},   {-61.5, "-61.50", -1}, {754.0, "+754.00", 1}, {0, "0.00", 0},
    };
    for (const difference_case& c : cases) {
        const split_difference d = format_split_difference(c.difference);
        EXPECT_STREQ(d.text, c.text) << c.difference;
        EXPECT_EQ(d.lead, c.lead) << c.difference;
    }
}
