// The bench's drawing: a frame of the race through the game's rendering,
// the floor pass it is compared with, and pictures of the window.
#pragma once

#include <string>

struct player_state;

// The scene from the racer's camera after the camera has followed the
// racer for dt: sky, fog curtain, terrain, trees and items, Kiv. Returns
// the number of triangles handed to OpenGL.
int draw_bench_frame(player_state& player, double dt);

// Presents the frame and waits until it is drawn.
void finish_bench_frame();

// Milliseconds of one window-filling pass of a mipmapped terrain texture
// with blending and fog, drawn and waited for.
double measure_floor_pass(int width, int height);

// The window's contents as a binary PPM file; false when it cannot be
// written.
bool write_window_ppm(const std::string& path, int width, int height);
