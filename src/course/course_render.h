// The course side of every frame that shows the course from the racer's
// camera: the sky box around the eye, the fog curtain at the far end of the
// view, the terrain and the trees and items as upright textured
// rectangles. In a frame, after the fog, the camera and its frustum:
//
//     clear_course_frame();   (then the fog set-up, the camera, the frustum)
//     set_course_clipping(true);
//     set_course_eye_point(eye);
//     setup_course_lighting();
//     draw_trees(&frustum);
//     render_course(frustum);
//     draw_sky(eye, frustum);
//     draw_fog_plane(frustum);
//
// A software renderer pays for every pixel it paints, covered later or
// not, so the frame paints each part of the picture about once: the frame
// is cleared with the fog colour when the fog curtain is opaque (the
// curtain's part below the terrain then needs no drawing), the sky is
// clipped above the line where the curtain turns opaque and carries the
// curtain's gradient itself (the curtain then needs no pass of its own),
// and the trees, then the terrain come first so the depth test keeps the
// terrain off the trees and the sky and the curtain off both. The picture
// is the one drawing everything in full would give, but for the trees'
// half-transparent edge pixels, which mix with the fog colour the frame was
// cleared with rather than with what stands behind them.
#pragma once

#include "foundation/frustum.h"
#include "foundation/math.h"

// When set, trees and items are culled by their distance along z from the
// eye point (forward_clip_distance ahead, backward_clip_distance behind).
void set_course_clipping(bool on);
void set_course_eye_point(const point3& eye);

// A cube of six faces around the eye from the "sky_*" bindings, at the far
// end of the depth range, so it shows only where nothing else was drawn;
// nothing at all when any of them is missing (said once per course). With
// an opaque fog curtain the faces are cut along the curtain's lines and
// fade into the fog colour as the curtain would paint them, and the
// following draw_fog_plane draws nothing.
void draw_sky(const point3& eye, const view_frustum& frustum);

// Clears colour, depth and stencil for a race frame: with the fog colour
// when the fog is on and opaque, else as every frame clears.
void clear_course_frame();

// A curtain in the fog colour along the far plane of the view, from below
// the lowest terrain to above the highest, fading out upwards; nothing
// when fog is off.
void draw_fog_plane(const view_frustum& frustum);

// The terrain, refined for the eye point and drawn with its blended
// textures, then the track marks.
void render_course(const view_frustum& frustum);

// Every tree and item within range: trees face +z (two crossed rectangles
// within tree_detail_distance ahead and behind the eye), items turn to face
// the eye or their fixed normal; collected herring and reset points are not
// drawn. With clipping and a frustum, those wholly outside it are left out.
void draw_trees(const view_frustum* frustum = nullptr);

// Hands the course's track marks to the terrain pass (installed by the
// module that owns them).
using course_overlay = void (*)(const view_frustum* frustum);
void set_track_mark_drawer(course_overlay draw);

// Rectangles drawn by the last draw_trees, for the race bench.
int get_last_tree_quad_count();
