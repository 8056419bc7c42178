/*
 * Converts between the model's live pose and stored frames, and times the checkpoints. Recording
 * flattens a pose into a frame; replay finds the two frames around a time and blends them into a
 * pose. One split_clock serves the live race and, through ghost_split_times, the stored run, so
 * both sides' splits are interpolated alike. Races run towards smaller z, and the checkpoint order
 * and crossing tests rely on that.
 */
#include "screens/ghost_replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

point3 frame_position(const ghost_frame& f) { return {f.position[0], f.position[1], f.position[2]}; }

quaternion frame_orientation(const ghost_frame& f)
{
    return {f.orientation[0], f.orientation[1], f.orientation[2], f.orientation[3]};
}

quaternion normalised(quaternion q)
{
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Catches a zero length and a NaN alike and falls back to no rotation, where dividing would
    // spread NaNs through the pose.
    if (!(n > 0)) return {0, 0, 0, 1};
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

double mix(double a, double b, double s) { return a + (b - a) * s; }

// The root's transform and its inverse from a placement and a turn, built as
// the physics builds the racer's: a translation, then the rotation.
void place_root(kiv_pose& pose, const point3& p, const quaternion& q)
{
    // The inverse undoes the two steps in reverse order. Transposing inverts only a pure rotation,
    // so q must have unit length.
    const matrix4 rotation = quaternion_to_matrix(q);
    pose.root = matrix_product(translation_matrix(p.x, p.y, p.z), rotation);
    pose.root_inverse = matrix_product(transpose(rotation), translation_matrix(-p.x, -p.y, -p.z));
}

kiv_pose pose_of(const ghost_frame& f)
{
    kiv_pose pose;
    place_root(pose, frame_position(f), normalised(frame_orientation(f)));
    pose.turn_animation = f.turn_animation;
    pose.braking = f.braking != 0;
    pose.paddle_factor = f.paddle_factor;
    pose.speed = f.speed;
    pose.local_force = {0, 0, f.force_z};
    pose.flap_factor = f.flap_factor;
    return pose;
}

}  // namespace

// Reads the position from the matrix's fourth column and the turn from its rotation part. Of the
// local force only z is kept; replay sets x and y to 0.
ghost_frame ghost_frame_of(double time, const kiv_pose& pose)
{
    const matrix4& m = pose.root;
    const quaternion q = matrix_to_quaternion(m);
    ghost_frame f;
    f.time = static_cast<float>(time);
    f.position[0] = static_cast<float>(m(0, 3));
    f.position[1] = static_cast<float>(m(1, 3));
    f.position[2] = static_cast<float>(m(2, 3));
    f.orientation[0] = static_cast<float>(q.x);
    f.orientation[1] = static_cast<float>(q.y);
    f.orientation[2] = static_cast<float>(q.z);
    f.orientation[3] = static_cast<float>(q.w);
    f.turn_animation = static_cast<float>(pose.turn_animation);
    f.paddle_factor = static_cast<float>(pose.paddle_factor);
    f.speed = static_cast<float>(pose.speed);
    f.force_z = static_cast<float>(pose.local_force.z);
    f.flap_factor = static_cast<float>(pose.flap_factor);
    f.braking = pose.braking ? 1.0f : 0.0f;
    return f;
}

kiv_pose ghost_pose_at(std::span<const ghost_frame> frames, double time)
{
    // Finds the first frame later than the time, so a time equal to a frame's makes that frame a,
    // with s = 0. The frames must be sorted and not empty; outside their range the first or last
    // pose is held.
    const auto after = std::upper_bound(frames.begin(), frames.end(), time,
                                        [](double t, const ghost_frame& f) { return t < f.time; });
    if (after == frames.begin()) return pose_of(frames.front());
    if (after == frames.end()) return pose_of(frames.back());
    const ghost_frame& a = *(after - 1);
    const ghost_frame& b = *after;
    const double span = double{b.time} - a.time;
    // Across a long hole the earlier pose is held, as a blend would invent the movement between.
    if (span > max_ghost_gap) return pose_of(a);
    // The span is above zero because a.time <= time < b.time. Frames at 1.00 and 1.02 asked for
    // 1.005 give s = 0.25.
    const double s = (time - a.time) / span;

    kiv_pose pose;
    const point3 pa = frame_position(a), pb = frame_position(b);
    const quaternion q = slerp(normalised(frame_orientation(a)), normalised(frame_orientation(b)), s);
    place_root(pose, {mix(pa.x, pb.x, s), mix(pa.y, pb.y, s), mix(pa.z, pb.z, s)}, normalised(q));
    pose.turn_animation = mix(a.turn_animation, b.turn_animation, s);
    // A flag cannot be blended, so it switches halfway.
    pose.braking = (s < 0.5 ? a : b).braking != 0;
    pose.paddle_factor = mix(a.paddle_factor, b.paddle_factor, s);
    pose.speed = mix(a.speed, b.speed, s);
    pose.local_force = {0, 0, mix(a.force_z, b.force_z, s)};
    pose.flap_factor = mix(a.flap_factor, b.flap_factor, s);
    return pose;
}

// Keeps the points strictly between start and end, in the order they are passed, without
// duplicates. Start -5, end -100 and points -50, -3, -20, -50, -100 give -20, -50.
std::vector<double> race_checkpoints(std::span<const double> reset_point_z, double start_z, double end_z)
{
    std::vector<double> points;
    for (const double z : reset_point_z) {
        if (z < start_z && z > end_z) points.push_back(z);
    }
    std::sort(points.begin(), points.end(), std::greater<>());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

void split_clock::start(std::span<const double> checkpoints)
{
    checkpoints_.assign(checkpoints.begin(), checkpoints.end());
    times_.clear();
    times_.reserve(checkpoints_.size());
}

std::size_t split_clock::advance(double z0, double t0, double z1, double t1)
{
    std::size_t taken = 0;
    // The number of times taken is also the index of the next checkpoint, so sliding back over one
    // does not time it twice. The loop lets one long step pass several.
    while (times_.size() < checkpoints_.size() && z1 <= checkpoints_[times_.size()]) {
        // From z -18 to -22 between 10.0 and 10.1 s, a line at -20 gives s = 0.5 and a split of
        // 10.05.
        const double c = checkpoints_[times_.size()];
        // Where in the frame the line was crossed; a racer already on or
        // past it at the frame's start (put back onto it) takes the start.
        const double s = z0 > c ? (z0 - c) / (z0 - z1) : 0;
        times_.push_back(t0 + (t1 - t0) * std::clamp(s, 0.0, 1.0));
        taken++;
    }
    return taken;
}

std::vector<double> ghost_split_times(std::span<const ghost_frame> frames, std::span<const double> checkpoints)
{
    split_clock clock;
    clock.start(checkpoints);
    // Each pair of neighbouring frames is one step, so fewer than two frames give no splits, and a
    // run may yield fewer splits than checkpoints.
    for (std::size_t i = 1; i < frames.size(); i++) {
        clock.advance(frames[i - 1].position[2], frames[i - 1].time, frames[i].position[2], frames[i].time);
    }
    return {clock.times().begin(), clock.times().end()};
}

split_difference format_split_difference(double difference)
{
    split_difference d{};
    // Rounds before the sign is chosen, so -0.004 reads "0.00" and counts as even. The clamp keeps
    // the rounded value within range.
    const long long hundredths = std::llround(std::clamp(difference, -1e7, 1e7) * 100);
    d.lead = hundredths < 0 ? -1 : hundredths > 0 ? 1 : 0;
    // The sign is printed apart from the digits, since -5 hundredths divided by 100 is 0 and would
    // lose it: the text is "-0.05".
    const long long magnitude = hundredths < 0 ? -hundredths : hundredths;
    std::snprintf(d.text, sizeof d.text, "%s%lld.%02lld", d.lead < 0 ? "-" : d.lead > 0 ? "+" : "", magnitude / 100,
                  magnitude % 100);
    return d;
}
