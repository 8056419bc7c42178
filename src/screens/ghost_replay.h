// Playing a recorded run back and timing a run at the checkpoints: turning
// Kiv's pose into a ghost frame and back, the ghost's pose at any race time
// (interpolated between its frames, so another frame rate still lines up),
// the checkpoints of a course and the split times at them.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "model/player_model.h"
#include "race/ghost_format.h"

// The frame of Kiv's pose at a race time (floats, as the file keeps it).
ghost_frame ghost_frame_of(double time, const kiv_pose& pose);

// The pose at a race time: before the first frame the first, after the last
// the last, in between interpolated (positions and joint inputs linearly,
// the turn along the shorter arc). Across a gap of more than
// max_ghost_gap seconds (the racer was put back on the course) the pose
// holds until the next frame. The frames must not be empty.
constexpr double max_ghost_gap = 0.25;
kiv_pose ghost_pose_at(std::span<const ghost_frame> frames, double time);

// The checkpoints of a race: the distinct z of the reset points strictly
// between the start and the end of the course, in race order (downhill, so
// falling z).
std::vector<double> race_checkpoints(std::span<const double> reset_point_z, double start_z, double end_z);

// Split times of one run: each checkpoint's time is when the racer first
// reached its z going down, interpolated within the frame that crossed it.
// Being put back up the course keeps the times already taken.
class split_clock {
public:
    // Forgets the times; allocates for every checkpoint here, never later.
    void start(std::span<const double> checkpoints);

    // The racer went from z0 at time t0 to z1 at t1: takes the time of
    // every checkpoint now reached for the first time. Returns how many.
    std::size_t advance(double z0, double t0, double z1, double t1);

    // The times taken, in checkpoint order.
    std::span<const double> times() const { return times_; }
    std::size_t checkpoint_count() const { return checkpoints_.size(); }

private:
    std::vector<double> checkpoints_;
    std::vector<double> times_;
};

// A recorded run's split times, as the split clock takes them from its
// frames (the first frame stands for the start).
std::vector<double> ghost_split_times(std::span<const ghost_frame> frames, std::span<const double> checkpoints);

// A difference to the best run as shown: rounded to hundredths, "-0.45"
// ahead, "+1.23" behind, "0.00" even.
struct split_difference {
    char text[24];
    int lead;   // -1 ahead, 0 even, 1 behind
};
split_difference format_split_difference(double difference);
