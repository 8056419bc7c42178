// The window layer's game controller part: SDL's device and controller
// events turned into the pad inputs of winsys.h.
#pragma once

#include <SDL.h>

// Plugging, unplugging, and the buttons and stick of the device in use;
// any other event is left alone.
void handle_pad_event(const SDL_Event& event);

// Repeats the press of each direction held long enough; once per turn of
// the event loop.
void repeat_held_pad_directions();
