// The bench's yardstick: the floor pass a race frame is compared with.
#pragma once

// Milliseconds of one window-filling pass of a mipmapped terrain texture
// with blending and fog, drawn and waited for.
double measure_floor_pass(int width, int height);
