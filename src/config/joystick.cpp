/*
 * Keeps one SDL joystick, its button and axis counts and its one-time warning flags in a single
 * shared state. init_joystick fills that state, the readers check each configured index against
 * the stored counts before asking SDL, and close_joystick puts everything back to empty. The
 * values read are those of the last SDL refresh, so update_joystick has to come first.
 */
#include "config/joystick.h"

#include <memory>

#include <SDL.h>

#include "config/config.h"
#include "foundation/diag.h"

namespace {

// The state is a global, so its destructor can run after SDL has shut down, when the handle is no
// longer valid; hence the test before closing.
struct joystick_closer {
    void operator()(SDL_Joystick* joystick) const
    {
        // Shutting SDL down closes every joystick itself.
        if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) SDL_JoystickClose(joystick);
    }
};

struct joystick_state {
    std::unique_ptr<SDL_Joystick, joystick_closer> joystick;
    int button_count = 0;
    int axis_count = 0;
    bool x_axis_warned = false;
    bool y_axis_warned = false;
    bool button_warned = false;
};
joystick_state state;

// Raw 16-bit readings become fractions: -32768 gives -1.0, 16384 gives 0.5 and 32767 just under 1.
// A negative axis takes the warning path too. The caller passes its own flag, so x and y each warn
// once.
double axis_value(int axis, bool* warned, const char* which)
{
    check_assertion(state.joystick != nullptr, "joystick is null");
    if (axis >= 0 && axis < state.axis_count) {
        return SDL_JoystickGetAxis(state.joystick.get(), axis) / 32768.0;
    }
    if (!*warned) {
        *warned = true;
        print_warning(10, "joystick %s axis mapped to axis %d but joystick only has %d axes", which, axis,
                      state.axis_count);
    }
    return 0.0;
}

} // namespace

void init_joystick()
{
    // Assigning a fresh state closes a joystick still open, zeroes the counts and lets the
    // warnings appear again.
    state = joystick_state{};
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0) fatal_error(1, "Couldn't initialize SDL: %s", SDL_GetError());

    const int count = SDL_NumJoysticks();
    debug_message(DEBUG_JOYSTICK, "Found %d joysticks", count < 0 ? 0 : count);
    if (count <= 0) return;

    const char* name = SDL_JoystickNameForIndex(0);
    debug_message(DEBUG_JOYSTICK, "Using joystick `%s'", name != nullptr ? name : "");
    state.joystick.reset(SDL_JoystickOpen(0));
    if (state.joystick == nullptr) {
        debug_message(DEBUG_JOYSTICK, "Cannot open joystick");
        return;
    }
    state.button_count = SDL_JoystickNumButtons(state.joystick.get());
    state.axis_count = SDL_JoystickNumAxes(state.joystick.get());
    debug_message(DEBUG_JOYSTICK, "Joystick has %d button%s", state.button_count, state.button_count == 1 ? "" : "s");
    // The inserted letter completes the word: "i" gives "axis" for one, "e" gives "axes"
    // otherwise.
    debug_message(DEBUG_JOYSTICK, "Joystick has %d ax%ss", state.axis_count, state.axis_count == 1 ? "i" : "e");
}

void close_joystick() { state = joystick_state{}; }

bool joystick_active() { return state.joystick != nullptr; }

void update_joystick() { SDL_JoystickUpdate(); }

double joystick_x_axis_value() { return axis_value(config_get_joystick_x_axis(), &state.x_axis_warned, "x"); }

double joystick_y_axis_value() { return axis_value(config_get_joystick_y_axis(), &state.y_axis_warned, "y"); }

bool joystick_button_down(int button)
{
    check_assertion(state.joystick != nullptr, "joystick is null");
    check_assertion(button >= 0, "button is negative");
    if (button < state.button_count) return SDL_JoystickGetButton(state.joystick.get(), button) != 0;
    if (!state.button_warned) {
        state.button_warned = true;
        print_warning(10,
                      "state of button %d requested, but joystick only has %d buttons.  Further warnings of this "
                      "type will be suppressed",
                      button, state.button_count);
    }
    return false;
}

bool joystick_continue_down()
{
    // Both this test and the sign test below must precede joystick_button_down, which asserts on a
    // missing joystick or a negative button.
    if (state.joystick == nullptr) return false;
    const int button = config_get_joystick_continue_button();
    return button >= 0 && joystick_button_down(button);
}
