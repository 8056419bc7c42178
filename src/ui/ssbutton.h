// The multi-state button: an image-only toggle that steps through a fixed
// number of states, each shown by its own region of a texture, one step
// per click (the last wraps to the first). Its owner reads the state when
// it needs it; there is no change callback. A disabled one keeps its state
// and is drawn at 60 % opacity. Every operation on a null ssbutton is the
// internal check "ssbutton is NULL".
#pragma once

#include <vector>

#include "ui/button.h"

struct ssbutton {
    point2 position;
    double width = 0, height = 0;
    int num_states = 0;
    std::vector<button_image> states;
    int current_state = 0;
    button* inner = nullptr;   // owned: hit testing, highlighting, drawing
    bool enabled = true;
    bool visible = false;      // draw callback bound
    bool active = false;       // the inner button's mouse callbacks bound
};

ssbutton* ssbutton_create(const point2& position, double width, double height, int num_states);
void ssbutton_delete(ssbutton* s);

void ssbutton_set_state_image(ssbutton* s, int state, const char* binding, const point2& ll, const point2& ur,
                              const colour4& colour);
// Shown while the mouse is over it or it is pressed, whatever the state.
void ssbutton_set_hilit_image(ssbutton* s, const char* binding, const point2& ll, const point2& ur,
                              const colour4& colour);
// Stored as given (callers pass 0 .. num_states - 1); asks for a redraw
// only when visible.
void ssbutton_set_state(ssbutton* s, int state);
int ssbutton_get_state(const ssbutton* s);
void ssbutton_set_position(ssbutton* s, const point2& position);
double ssbutton_get_width(const ssbutton* s);
double ssbutton_get_height(const ssbutton* s);
void ssbutton_set_enabled(ssbutton* s, bool enabled);
bool ssbutton_is_enabled(const ssbutton* s);
void ssbutton_set_visible(ssbutton* s, bool visible);
bool ssbutton_is_visible(const ssbutton* s);
void ssbutton_set_active(ssbutton* s, bool active);
bool ssbutton_is_active(const ssbutton* s);
// Advances the state when enabled and active.
void ssbutton_simulate_mouse_click(ssbutton* s);
void ssbutton_draw(ssbutton* s);
