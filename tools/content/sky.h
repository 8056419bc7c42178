// Sky boxes and the matching environment maps for the three light
// conditions. The sky is one function of view direction (gradient, sun or
// moon, clouds on a plane overhead, a ring of distant mountains, stars),
// sampled per face, so neighbouring faces join without a seam.
#pragma once

#include "image.h"

#include <string>

namespace content {

enum class sky_conditions { sunny, cloudy, night };

const char* conditions_name(sky_conditions c);

// The six faces in the order the course drawing binds them.
enum class sky_face { front, top, bottom, left, right, back };
constexpr sky_face all_sky_faces[] = {sky_face::front, sky_face::top, sky_face::bottom,
                                      sky_face::left, sky_face::right, sky_face::back};
const char* face_name(sky_face f);

// The world direction (not unit length) seen through texture coordinates
// (s, t) of a face, as the sky box maps them: each face is the square of
// the cube of half-size 1 with s, t running 0..1 across it.
vec3 sky_face_direction(sky_face face, double s, double t);

// The sky's colour in direction `dir` (unit length); `pixel_angle` (in
// radians) softens sharp edges to about one pixel.
vec3 sky_colour(sky_conditions c, vec3 dir, double pixel_angle);

float_image make_sky_face(sky_conditions c, sky_face face, int size);

// A sphere map of the sky as seen reflected by a flat mirror under a
// camera looking across it, for the faint reflection on ice.
float_image make_sky_envmap(sky_conditions c, int size);

// The colour of the sky at the horizon straight ahead, for matching fog.
vec3 sky_horizon_colour(sky_conditions c);

} // namespace content
