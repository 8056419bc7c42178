// Sprites for things on and over the course: the herring to collect, its
// icon for the race display, the snow flakes thrown up by the racer and
// the track the racer's belly leaves in the snow.
#pragma once

#include "image.h"

namespace content {

// A herring seen from the side, filling a 2:1 rectangle (alpha-tested).
float_image make_herring(int width, int height);

// Course flags: a slim pole with a pennant streaming to one side, filling
// a 1:2 rectangle with the pole's foot at the bottom centre
// (alpha-tested). Red and blue mark the start, the finish and the gates.
float_image make_red_flag(int width, int height);
float_image make_blue_flag(int width, int height);

// The race display's herring icon: a 64 x 64 texture whose lower-left
// 48 x 30 texels hold the fish (the display draws exactly that part).
float_image make_herring_icon();

// Four snow flakes in the quarters of a square texture (alpha-tested).
float_image make_snow_particles(int size);

// The body track: a repeating middle piece and its rounded head and tail.
// u runs across the track, v along it in the direction of travel.
enum class track_piece { head, middle, tail };
float_image make_track(track_piece piece, int size);

} // namespace content
