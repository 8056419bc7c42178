/*
 * Converts a ghost run to and from its binary file, and builds the file's name and a hash that
 * identifies a course. The file holds a fixed header, the course name, a frame count and the
 * frames, in little-endian order whatever the machine. The decoder stops at the first fault and
 * reports its byte offset. Both directions use one shared list of a frame's floats, which keeps
 * their order the same.
 */
#include "race/ghost_format.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* condition_names[] = {"sunny", "cloudy", "night"};
constexpr int num_conditions = 3;
constexpr std::size_t floats_per_frame = ghost_frame_size / 4;
// Frame times are floats; the last may round a little past the finish.
constexpr double finish_slack = 0.01;

// Builds the value from single bytes, so neither the machine's byte order nor the alignment of the
// pointer matters: 01 02 00 00 gives 1 + 2 * 256 = 513.
std::uint32_t get_u32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
std::uint64_t get_u64(const std::uint8_t* p) { return get_u32(p) | std::uint64_t(get_u32(p + 4)) << 32; }

double get_double(const std::uint8_t* p) { return std::bit_cast<double>(get_u64(p)); }

float get_float(const std::uint8_t* p) { return std::bit_cast<float>(get_u32(p)); }

void put_u32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; i++) out += static_cast<char>(v >> (8 * i));
}

void put_u64(std::string& out, std::uint64_t v)
{
    put_u32(out, static_cast<std::uint32_t>(v));
    put_u32(out, static_cast<std::uint32_t>(v >> 32));
}

// The frame's floats in file order.
std::array<float*, floats_per_frame> frame_fields(ghost_frame& f)
{
    // These are fourteen floats, 56 bytes; a new field must also enlarge ghost_frame_size, which
    // sets the array's length.
    return {&f.time,           &f.position[0],    &f.position[1],  &f.position[2],
            &f.orientation[0], &f.orientation[1], &f.orientation[2], &f.orientation[3],
            &f.turn_animation, &f.paddle_factor,  &f.speed,        &f.force_z,
            &f.flap_factor,    &f.braking};
}

decoded_ghost fault_at(ghost_fault fault, std::size_t offset) { return {std::nullopt, fault, offset}; }

// Times must rise strictly; the decoder passes -1 before the first frame, so a start at 0 is
// accepted. With a finish of 60 a frame may be as late as 60.01. The bounds on q, a squared
// length, allow lengths between 0.5 and 2.
bool sane_frame(const ghost_frame& f, double previous_time, double finish_time)
{
    ghost_frame copy = f;
    for (const float* v : frame_fields(copy)) {
        if (!std::isfinite(*v)) return false;
    }
    const double q = double{f.orientation[0]} * f.orientation[0] + double{f.orientation[1]} * f.orientation[1] +
                     double{f.orientation[2]} * f.orientation[2] + double{f.orientation[3]} * f.orientation[3];
    // A quaternion far from unit length was not written by the game.
    return f.time >= 0 && f.time > previous_time && f.time <= finish_time + finish_slack && q > 0.25 && q < 4 &&
           (f.braking == 0 || f.braking == 1);
}

}  // namespace

decoded_ghost decode_ghost_file(std::span<const std::uint8_t> file)
{
    // With four bytes or more the magic can still tell a foreign file from a cut-off one; with
    // fewer the answer is too short.
    if (file.size() < ghost_header_size) {
        if (file.size() >= 4 && std::memcmp(file.data(), ghost_magic, 4) != 0) {
            return fault_at(ghost_fault::not_a_ghost, 0);
        }
        return fault_at(ghost_fault::too_short, 0);
    }
    const std::uint8_t* p = file.data();
    if (std::memcmp(p, ghost_magic, 4) != 0) return fault_at(ghost_fault::not_a_ghost, 0);
    if (get_u32(p + 4) != ghost_version) return fault_at(ghost_fault::other_version, 4);

    ghost_run run;
    run.course_hash = get_u64(p + 8);
    run.finish_time = get_double(p + 16);
    // The condition is negated as a whole so that a NaN, for which both comparisons are false, is
    // rejected too.
    if (!(run.finish_time > 0 && run.finish_time <= max_ghost_seconds)) return fault_at(ghost_fault::bad_header, 16);
    if (p[24] >= num_conditions) return fault_at(ghost_fault::bad_header, 24);
    run.conditions = p[24];
    if (p[25] > 1) return fault_at(ghost_fault::bad_header, 25);
    run.mirrored = p[25] == 1;
    const std::size_t name_length = std::size_t(p[26]) | std::size_t(p[27]) << 8;
    if (name_length == 0 || name_length > max_ghost_course_name) return fault_at(ghost_fault::bad_header, 26);

    std::size_t at = ghost_header_size;
    // The subtraction cannot wrap, since the size was checked against the header; the 4 is the
    // frame count that follows the name.
    if (file.size() - at < name_length + 4) return fault_at(ghost_fault::too_short, at);
    run.course.assign(reinterpret_cast<const char*>(p + at), name_length);
    if (run.course.find('\0') != std::string::npos) return fault_at(ghost_fault::bad_header, at);
    at += name_length;

    const std::size_t count = get_u32(p + at);
    const std::size_t frames_at = at + 4;
    // The count is capped before it is multiplied, and the sizes must match exactly, so trailing
    // bytes are refused as well as missing ones. Only then is memory set aside.
    if (count == 0 || count > max_ghost_frames || (file.size() - frames_at) != count * ghost_frame_size) {
        return fault_at(ghost_fault::bad_frame_count, at);
    }
    run.frames.resize(count);
    double previous_time = -1;
    for (std::size_t i = 0; i < count; i++) {
        const std::size_t frame_at = frames_at + i * ghost_frame_size;
        ghost_frame& f = run.frames[i];
        std::size_t k = 0;
        for (float* v : frame_fields(f)) *v = get_float(p + frame_at + 4 * k++);
        if (!sane_frame(f, previous_time, run.finish_time)) return fault_at(ghost_fault::bad_frame, frame_at);
        previous_time = f.time;
    }
    // On success the fault is only a filler; the presence of the run tells the caller that
    // decoding worked.
    return {std::move(run), ghost_fault::too_short, 0};
}

// Applies none of the decoder's checks, so a run outside those limits is written but will not
// decode.
std::string encode_ghost_file(const ghost_run& run)
{
    std::string out(ghost_magic, sizeof ghost_magic);
    out.reserve(ghost_header_size + run.course.size() + 4 + run.frames.size() * ghost_frame_size);
    put_u32(out, ghost_version);
    put_u64(out, run.course_hash);
    put_u64(out, std::bit_cast<std::uint64_t>(run.finish_time));
    out += static_cast<char>(run.conditions);
    out += static_cast<char>(run.mirrored ? 1 : 0);
    out += static_cast<char>(run.course.size() & 0xff);
    out += static_cast<char>(run.course.size() >> 8 & 0xff);
    out += run.course;
    put_u32(out, static_cast<std::uint32_t>(run.frames.size()));
    for (ghost_frame f : run.frames) {
        for (const float* v : frame_fields(f)) put_u32(out, std::bit_cast<std::uint32_t>(*v));
    }
    return out;
}

const char* ghost_fault_text(ghost_fault fault)
{
    switch (fault) {
    case ghost_fault::too_short: return "the file ends too soon";
    case ghost_fault::not_a_ghost: return "not a ghost file";
    case ghost_fault::other_version: return "a version this game does not read";
    case ghost_fault::bad_header: return "a header value out of range";
    case ghost_fault::bad_frame_count: return "a frame count that does not match the file";
    case ghost_fault::bad_frame: return "a frame out of order or not finite";
    }
    return "an unknown fault";
}

// Other bytes become % and two hex digits, and % is itself encoded, which keeps escapes
// unambiguous. Course `.ice rink` with conditions 2, mirrored, gives
// `%2Eice%20rink-night-mirrored.ghost`.
std::string ghost_file_name(std::string_view course, int conditions, bool mirrored)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    for (std::size_t i = 0; i < course.size(); i++) {
        // Unsigned, as a byte from 0x80 up could otherwise be negative and index outside `hex`.
        const unsigned char c = static_cast<unsigned char>(course[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || (c == '.' && i > 0);
        if (plain) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    name += '-';
    name += conditions >= 0 && conditions < num_conditions ? condition_names[conditions] : "unknown";
    if (mirrored) name += "-mirrored";
    name += ".ghost";
    return name;
}

std::uint64_t course_identity_hash(int nx, int ny, double width, double length, std::span<const double> elevations)
{
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](std::uint64_t bits, int bytes) {
        for (int i = 0; i < bytes; i++) {
            h ^= (bits >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    };
    mix(static_cast<std::uint32_t>(nx), 4);
    mix(static_cast<std::uint32_t>(ny), 4);
    mix(std::bit_cast<std::uint64_t>(width), 8);
    mix(std::bit_cast<std::uint64_t>(length), 8);
    for (const double e : elevations) mix(std::bit_cast<std::uint64_t>(e), 8);
    return h;
}
