/*
 * Lays a strip of textured quads along the racer's path over snow, in a fixed ring that overwrites
 * the oldest once full. The first sample of a run sets only the rear edge of a head quad; each
 * later one supplies a front edge, completing a quad, and the next quad starts from that edge.
 * Leaving the snow, rising too high or crossing too steep a side slope ends the run and makes its
 * last quad the tail. Two counters tell finished quads from a half-built head, and the range to
 * draw depends on them.
 */
#include "sim/track_marks.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "config/config.h"
#include "course/course_load.h"
#include "course/surface.h"
#include "foundation/diag.h"
#include "sim/forces.h"
#include "sim/player_state.h"

namespace {

constexpr double half_width = 0.35;
// Over the track's 0.7 m width this is a side slope of 45 degrees.
constexpr double max_edge_drop = 0.7;   // height difference across the track
constexpr double lift = 0.08;           // above the snow
constexpr double tile_length = 0.7;     // metres of track per texture tile

struct track_mark_module {
    std::array<track_quad, max_track_quads> quads{};
    // Finished quads since the reset. It runs on past the ring's size; quad_at turns it into a
    // slot.
    int next_quad = 0;
    // Equal to next_quad between quads, one more while a head has only its rear edge.
    int current_quad = 0;
    bool track_open = false;
};

track_mark_module track;

track_quad& quad_at(int counter) { return track.quads[static_cast<std::size_t>(counter % max_track_quads)]; }


}  // namespace

void reset_track_marks()
{
    track.next_quad = 0;
    track.current_quad = 0;
    track.track_open = false;
}

// Repeating this without a new quad changes nothing. A head still lacking its front edge is not
// counted, so its slot is simply reused.
void break_track()
{
    if (track.next_quad > 0) {
        track_quad& last = quad_at(track.next_quad - 1);
        last.piece = track_tail_piece;
        last.tex_coords[rear_left] = {0, 0};
        last.tex_coords[rear_right] = {1, 0};
        last.tex_coords[front_left] = {0, 1};
        last.tex_coords[front_right] = {1, 1};
        if (track.next_quad > 1) {
            track_quad& before = quad_at(track.next_quad - 2);
            const double a = before.tex_coords[rear_left].y;
            // The tail restarts its texture at 0, so the quad before it must end on a whole tile,
            // at least one past where it began: 1 to 2.6 ends at 3, and 3.2 to 3.4 ends at 4.
            const double v = std::max(std::floor(before.tex_coords[front_left].y + 0.5), std::floor(a) + 1);
            before.tex_coords[front_left].y = v;
            before.tex_coords[front_right].y = v;
        }
    }
    track.track_open = false;
}

void add_track_mark(const player_state& player, double dt)
{
    if (!config_get_track_marks()) return;
    const point3& p = player.position;
    if (terrain_weights_at(p.x, p.z).z < 0.5) {
        break_track();
        return;
    }
    // Crossing with world up keeps w level, so the edges are 0.7 m apart horizontally however the
    // racer leans. A vertical model_forward leaves no sideways direction.
    vector3 w = cross_product(player.model_forward, {0, 1, 0});
    if (normalise(w) == 0) {
        break_track();
        return;
    }
    const point3 left = move_point(p, scale_vector(-half_width, w));
    const point3 right = move_point(p, scale_vector(half_width, w));
    const double hl = surface_height_at(left.x, left.z);
    const double hr = surface_height_at(right.x, right.z);
    if (std::fabs(hl - hr) > max_edge_drop) {
        break_track();
        return;
    }
    const double e = plane_distance(surface_plane_at(p.x, p.z), p);
    const double d = terrain_depth(snow);
    if (e >= 2 * d) {
        break_track();
        return;
    }

    const point3 left_corner{left.x, hl + lift, left.z};
    const point3 right_corner{right.x, hr + lift, right.z};
    const vector3 left_normal = surface_normal_at(left.x, left.z);
    const vector3 right_normal = surface_normal_at(right.x, right.z);

    if (!track.track_open) {
        break_track();
        track_quad& q = quad_at(track.next_quad);
        q.piece = track_head_piece;
        q.corners[rear_left] = left_corner;
        q.corners[rear_right] = right_corner;
        q.normals[rear_left] = left_normal;
        q.normals[rear_right] = right_normal;
        q.tex_coords[rear_left] = {0, 0};
        q.tex_coords[rear_right] = {1, 0};
        // The mark fades with height: e at 2d gives 0, at 0 gives 0.5, and at -2d or lower gives
        // 1.
        q.alpha = std::min(1.0, (2 * d - e) / (4 * d));
        track.current_quad = track.next_quad + 1;
        track.track_open = true;
        return;
    }

    track_quad& q = quad_at(track.next_quad);
    // Equal counters mean this quad is not begun yet, so it takes over the previous front edge and
    // leaves no gap. After a head they differ, and its own rear edge stays.
    if (track.next_quad == track.current_quad) {
        track_quad& previous = quad_at(track.next_quad - 1);
        q.corners[rear_left] = previous.corners[front_left];
        q.corners[rear_right] = previous.corners[front_right];
        q.normals[rear_left] = previous.normals[front_left];
        q.normals[rear_right] = previous.normals[front_right];
        q.tex_coords[rear_left] = previous.tex_coords[front_left];
        q.tex_coords[rear_right] = previous.tex_coords[front_right];
        if (previous.piece != track_head_piece) previous.piece = track_middle_piece;
        q.piece = track_middle_piece;
    }
    q.corners[front_left] = left_corner;
    q.corners[front_right] = right_corner;
    q.normals[front_left] = left_normal;
    q.normals[front_right] = right_normal;
    if (q.piece == track_middle_piece) {
        const double speed = std::sqrt(dot_product(player.velocity, player.velocity));
        // 14 m/s for 0.02 s is 0.28 m, or 0.4 of a tile, added to the rear value so the pattern
        // runs on across quads.
        const double run = speed * dt / tile_length;
        q.tex_coords[front_left] = {0, q.tex_coords[rear_left].y + run};
        q.tex_coords[front_right] = {1, q.tex_coords[rear_right].y + run};
    } else {
        q.tex_coords[front_left] = {0, 1};
        q.tex_coords[front_right] = {1, 1};
    }
    track.next_quad++;
    track.current_quad = track.next_quad;
    q.alpha = std::min(1.0, (2 * d - e) / (4 * d));
}

void track_quads_to_draw(int* first, int* count)
{
    // Until the ring fills, slots from 0 hold the finished quads. Afterwards all slots count, less
    // the one a half-built head occupies: with M slots, next_quad M + 1 and current_quad M + 2
    // give M - 1 quads from slot 2, leaving out slot 1.
    if (track.current_quad < max_track_quads) {
        *first = 0;
        *count = track.next_quad;
    } else {
        *count = max_track_quads - track.current_quad + track.next_quad;
        *first = (track.next_quad - *count) % max_track_quads;
    }
}

track_mark_counters get_track_mark_counters()
{
    return {track.next_quad, track.current_quad, track.track_open};
}

// Takes a ring slot, not a running counter, so a walk onward from the first quad to draw has to
// wrap at max_track_quads.
const track_quad& get_track_quad(int slot)
{
    check_assertion(slot >= 0 && slot < max_track_quads, "track quad slot out of range");
    return track.quads[static_cast<std::size_t>(slot)];
}
