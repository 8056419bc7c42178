/*
 * Wraps one inner button and gives it a different image for each state. The inner button does the
 * hit testing and calls advance_state on a click, which only changes current_state; ssbutton_draw
 * then copies the look of that state into the inner button just before drawing it. The wrapper
 * therefore binds its own draw callback and leaves the inner button merely active.
 */
#include "ui/ssbutton.h"

#include "foundation/diag.h"
#include "ui/ui_mgr.h"
#include "ui/ui_theme.h"

namespace {

ssbutton* checked(const ssbutton* s)
{
    check_assertion(s != nullptr, "ssbutton is NULL");
    return const_cast<ssbutton*>(s);
}

void advance_state(button*, void* data)
{
    ssbutton* s = checked(static_cast<ssbutton*>(data));
    // With three states the sequence is 0, 1, 2, 0. The check in ssbutton_create that num_states
    // is positive keeps the modulo from dividing by zero.
    s->current_state = (s->current_state + 1) % s->num_states;
}

void draw_callback(void* widget)
{
    check_assertion(widget != nullptr, "widget is NULL");
    ssbutton_draw(static_cast<ssbutton*>(widget));
}

}  // namespace

ssbutton* ssbutton_create(const point2& position, double width, double height, int num_states)
{
    check_assertion(num_states > 0, "ssbutton needs at least one state");
    ssbutton* s = new ssbutton;
    s->position = position;
    s->width = width;
    s->height = height;
    s->num_states = num_states;
    s->states.resize(num_states);
    s->inner = button_create(position, width, height, nullptr, nullptr);
    button_set_click_callback(s->inner, advance_state, s);
    return s;
}

// The draw callback and the inner button's click data both hold this pointer, so the callbacks are
// unbound before anything is freed.
void ssbutton_delete(ssbutton* s)
{
    checked(s);
    ssbutton_set_active(s, false);
    ssbutton_set_visible(s, false);
    button_delete(s->inner);
    delete s;
}

void ssbutton_set_state_image(ssbutton* s, int state, const char* binding, const point2& ll, const point2& ur,
                              const colour4& colour)
{
    checked(s);
    check_assertion(state >= 0 && state < s->num_states, "ssbutton state out of range");
    button_image& look = s->states[state];
    // A null binding is stored as an empty string, which marks the look as not set.
    look.binding = binding != nullptr ? binding : "";
    look.ll = ll;
    look.ur = ur;
    look.colour = colour;
}

void ssbutton_set_hilit_image(ssbutton* s, const char* binding, const point2& ll, const point2& ur,
                              const colour4& colour)
{
    button_set_hilit_image(checked(s)->inner, binding, ll, ur, colour);
}

// The range is checked only when the state is drawn. A button that is active but not visible gets
// no redraw request, so an owner drawing it must ask for one itself.
void ssbutton_set_state(ssbutton* s, int state)
{
    checked(s)->current_state = state;
    if (s->visible) ui_set_dirty();
}

int ssbutton_get_state(const ssbutton* s) { return checked(s)->current_state; }

void ssbutton_set_position(ssbutton* s, const point2& position)
{
    checked(s)->position = position;
    button_set_position(s->inner, position);
}

double ssbutton_get_width(const ssbutton* s) { return checked(s)->width; }
double ssbutton_get_height(const ssbutton* s) { return checked(s)->height; }

void ssbutton_set_enabled(ssbutton* s, bool enabled)
{
    checked(s)->enabled = enabled;
    button_set_enabled(s->inner, enabled);
}

bool ssbutton_is_enabled(const ssbutton* s) { return checked(s)->enabled; }

void ssbutton_set_visible(ssbutton* s, bool visible)
{
    checked(s);
    // Making the inner button visible instead would let it draw by itself, without ssbutton_draw
    // first giving it the current state's image.
    button_set_active(s->inner, visible);
    if (visible && !s->visible) {
        ui_bind_draw_callback(s, draw_callback);
        ui_set_dirty();
    } else if (!visible && s->visible) {
        ui_unbind_draw_callback(s);
        ui_set_dirty();
    }
    s->visible = s->active = visible;
}

bool ssbutton_is_visible(const ssbutton* s) { return checked(s)->visible; }

void ssbutton_set_active(ssbutton* s, bool active)
{
    checked(s);
    button_set_active(s->inner, active);
    if (!active) {
        if (s->visible) {
            ui_unbind_draw_callback(s);
            ui_set_dirty();
        }
        s->visible = false;
    }
    s->active = active;
}

bool ssbutton_is_active(const ssbutton* s) { return checked(s)->active; }

void ssbutton_simulate_mouse_click(ssbutton* s) { button_simulate_mouse_click(checked(s)->inner); }

void ssbutton_draw(ssbutton* s)
{
    checked(s);
    const int state = s->current_state;
    check_assertion(state >= 0 && state < s->num_states, "ssbutton state out of range");
    const button_image& look = s->states[state];
    const char* binding = look.binding.empty() ? nullptr : look.binding.c_str();
    // Both looks are refreshed at every draw, so a change of state needs no other update. The
    // disabled look is the same region in another colour, which keeps the state readable; the
    // highlighted look is left as the owner set it.
    button_set_image(s->inner, binding, look.ll, look.ur, look.colour);
    button_set_disabled_image(s->inner, binding, look.ll, look.ur, ui_disabled_colour);
    button_draw(s->inner);
}
