// The track Kiv leaves in the snow: a ribbon 0.7 m wide laid 0.08 m above
// the surface, one quad per racing frame, textured with a head piece
// ("track_head"), a repeating middle ("track_mark") and a tail
// ("track_tail"). The deeper he presses into the snow, the darker the mark.
// The newest 1000 quads are kept in a ring; older ones are overwritten.
//
//   reset_track_marks();                   // at start-up and course load
//   each racing frame, after the physics: add_track_mark(player, dt);
//   course rendering, each frame:          draw_track_marks(&frustum);
//   when racing ends:                      break_track();
//
// Nothing is added or drawn while the parameter track_marks is off.
#pragma once

#include "foundation/math.h"

struct player_state;
struct view_frustum;

constexpr int max_track_quads = 1000;

enum track_piece { track_head_piece = 0, track_middle_piece = 1, track_tail_piece = 2 };

// Corners, texture coordinates and normals in the order rear left, rear
// right, front left, front right.
enum track_corner { rear_left = 0, rear_right = 1, front_left = 2, front_right = 3 };

struct track_quad {
    point3 corners[4];
    point2 tex_coords[4];
    vector3 normals[4];
    int piece;
    double alpha;
};

void reset_track_marks();

// Ends the current track with a tail whose front joins on a whole tile.
void break_track();

// Extends the track under the racer by the distance travelled in the
// frame's dt, or breaks it where no mark can be left: off snow, in the air
// (0.22 m above the snow or more), or across a slope whose two track edges
// differ by more than 0.7 m in height.
void add_track_mark(const player_state& player, double dt);

// Draws the quads in the track-mark render mode with the course lights;
// given the view's frustum, only those that may be in view.
void draw_track_marks(const view_frustum* frustum = nullptr);

// For tools and tests: the counters (ever increasing; slot = value mod
// 1000), whether a track is open, a slot's quad, and the quads drawing
// covers: `count` quads starting at slot `first` and wrapping round.
struct track_mark_counters {
    int next_quad;
    int current_quad;
    bool track_open;
};
track_mark_counters get_track_mark_counters();
const track_quad& get_track_quad(int slot);
void track_quads_to_draw(int* first, int* count);
