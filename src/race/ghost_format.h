// The ghost file: the best finished run on one course, in one light, plain
// or mirrored, as the poses Kiv took. Little-endian throughout:
//
//   0  4  "kivg"
//   4  4  version, 1
//   8  8  the course's identity hash (course_identity_hash)
//  16  8  finish time in seconds, a double
//  24  1  conditions: 0 sunny, 1 cloudy, 2 night
//  25  1  mirrored: 0 or 1
//  26  2  length n of the course name, 1 to 255
//  28  n  the course name, no terminator
//      4  frame count, 1 to max_ghost_frames
//      then the frames, 14 floats (56 bytes) each, in ghost_frame's order
//
// Files are untrusted: the decoder yields a run only when every field is
// sane (finite values, frame times rising, nothing missing or left over),
// else the first fault and where it was found.
//
// ghost_format.cpp depends on nothing but the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr char ghost_magic[4] = {'k', 'i', 'v', 'g'};
constexpr std::uint32_t ghost_version = 1;
constexpr std::size_t ghost_header_size = 28;
constexpr std::size_t ghost_frame_size = 56;
constexpr std::size_t max_ghost_course_name = 255;

// Kiv's pose is sampled at most this often, and a run is recorded for at
// most this long: a slower race stops recording and is not kept.
constexpr double ghost_samples_per_second = 75;
constexpr double max_ghost_seconds = 15 * 60;
constexpr std::size_t max_ghost_frames = static_cast<std::size_t>(ghost_samples_per_second * max_ghost_seconds);

// One sample: the race time, where the model's root stood and how it was
// turned (rolls and flips included), and what posed its joints.
struct ghost_frame {
    float time = 0;
    float position[3] = {0, 0, 0};
    float orientation[4] = {0, 0, 0, 1};   // x, y, z, w of a unit quaternion
    float turn_animation = 0;
    float paddle_factor = 0;
    float speed = 0;
    float force_z = 0;       // the net force along the model's own z axis
    float flap_factor = 0;
    float braking = 0;       // 0 or 1
    bool operator==(const ghost_frame&) const = default;
};

struct ghost_run {
    std::string course;
    int conditions = 0;
    bool mirrored = false;
    std::uint64_t course_hash = 0;
    double finish_time = 0;
    std::vector<ghost_frame> frames;
    bool operator==(const ghost_run&) const = default;
};

enum class ghost_fault {
    too_short,        // shorter than the header, or than its course name
    not_a_ghost,      // another signature
    other_version,    // a version this game does not read
    bad_header,       // conditions, mirroring, name or finish time out of range
    bad_frame_count,  // none, too many, or not what the file holds
    bad_frame,        // a value not finite, or a time out of order
};

struct decoded_ghost {
    std::optional<ghost_run> run;
    ghost_fault fault = ghost_fault::too_short;   // when there is no run
    std::size_t offset = 0;                       // of the faulty field or frame
};

decoded_ghost decode_ghost_file(std::span<const std::uint8_t> file);

// The file's bytes. The run is the caller's to keep sane: a name of 1 to
// 255 bytes, conditions 0 to 2, 1 to max_ghost_frames frames.
std::string encode_ghost_file(const ghost_run& run);

// A few words on a fault for a warning, e.g. "a frame out of order".
const char* ghost_fault_text(ghost_fault fault);

// The file name of a course's ghost in a light, e.g.
// "first_tracks-night-mirrored.ghost". Bytes other than letters, digits,
// '_' and '-' (and a leading '.') are written as %XX, so no two courses
// share a file and no name leaves the folder.
std::string ghost_file_name(std::string_view course, int conditions, bool mirrored);

// What a course is, for telling that a ghost was made on another version
// of it: its grid, its size and every elevation (FNV-1a over their bytes).
std::uint64_t course_identity_hash(int nx, int ny, double width, double length,
                                   std::span<const double> elevations);
