/*
 * Keeps one input device in a file-level state record and turns its SDL readings into scaled
 * doubles and booleans. Start-up, plugging in and unplugging all go through open_device, which
 * clears the record and then fills either the pad handle or the raw joystick handle, so the two
 * are not held together. The raw readers check their axis or button against the counts cached at
 * opening, while read_gamepad asks SDL by its named axes and buttons. SDL's subsystems and the
 * extra mappings must be in place before a device is opened, because the mappings decide which
 * kind it is.
 */
#include "config/joystick.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <SDL.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "foundation/file_read.h"

namespace {

constexpr const char* mappings_file_name = "gamecontrollerdb.txt";
// Far more than any mapping database; a larger file is no such thing.
constexpr std::size_t max_mappings_file_size = 16 * 1024 * 1024;

struct joystick_closer {
    void operator()(SDL_Joystick* joystick) const
    {
        // Shutting SDL down closes every joystick itself.
        if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) SDL_JoystickClose(joystick);
    }
};

// The global state is destroyed after main ends, possibly after SDL has shut down, so the handle
// is given back only while the controller subsystem still runs.
struct gamepad_closer {
    void operator()(SDL_GameController* pad) const
    {
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) SDL_GameControllerClose(pad);
    }
};

// One device in use at a time: a game controller or a raw joystick.
struct joystick_state {
    std::unique_ptr<SDL_GameController, gamepad_closer> pad;
    std::unique_ptr<SDL_Joystick, joystick_closer> joystick;
    // -1 means no device is in use; joystick_device_added relies on this to decide whether there
    // is room for a new one.
    int instance_id = -1;
    int button_count = 0;
    int axis_count = 0;
    // The warning flags live with the device, so replacing the state lets the next device warn
    // afresh.
    bool x_axis_warned = false;
    bool y_axis_warned = false;
    bool button_warned = false;
};
joystick_state state;

double axis_value(int axis, bool* warned, const char* which)
{
    check_assertion(state.joystick != nullptr, "joystick is null");
    // The axis comes from the player's options, so it can be negative or too large; with 2 axes
    // only 0 and 1 pass.
    if (axis >= 0 && axis < state.axis_count) {
        // SDL's raw range is -32768 to 32767, so -32768 gives -1.0, 16384 gives 0.5 and 32767
        // falls just short of 1.
        return SDL_JoystickGetAxis(state.joystick.get(), axis) / 32768.0;
    }
    if (!*warned) {
        *warned = true;
        print_warning(10, "joystick %s axis mapped to axis %d but joystick only has %d axes", which, axis,
                      state.axis_count);
    }
    return 0.0;
}

// Mappings for controllers SDL does not know, one file of them; a missing
// file is the usual case and says nothing.
void add_mappings_file(const std::string& path)
{
    const file_read read = read_regular_file(path, max_mappings_file_size);
    if (read.not_regular) return;   // warned about already
    if (!read.bytes) {
        if (read.error != ENOENT && read.error != ENOTDIR) {
            print_warning(1, "couldn't read game controller mappings from %s: %s", path.c_str(),
                          std::strerror(read.error));
        }
        return;
    }
    // SDL reads straight from this buffer without copying it, so `read` must stay alive until the
    // mappings are added. The size limit of 16,777,216 bytes fits an int.
    SDL_RWops* rw = SDL_RWFromConstMem(read.bytes->data(), static_cast<int>(read.bytes->size()));
    // The 1 makes SDL free the stream itself, whether or not the parsing succeeds.
    const int added = rw != nullptr ? SDL_GameControllerAddMappingsFromRW(rw, 1) : -1;
    if (added < 0) {
        print_warning(1, "couldn't read game controller mappings from %s: %s", path.c_str(), SDL_GetError());
        return;
    }
    debug_message(DEBUG_JOYSTICK, "Read %d game controller mappings from %s", added, path.c_str());
}

// The data folder's mappings first, so that the player's own win.
void add_mappings_files()
{
    add_mappings_file(config_get_data_dir() + "/" + mappings_file_name);
    std::string user_dir;
    if (get_user_dir(user_dir)) add_mappings_file(user_dir + "/" + mappings_file_name);
}

bool open_gamepad(int index)
{
    state.pad.reset(SDL_GameControllerOpen(index));
    if (state.pad == nullptr) return false;
    const char* name = SDL_GameControllerName(state.pad.get());
    debug_message(DEBUG_JOYSTICK, "Joystick is the game controller `%s'", name != nullptr ? name : "");
    // The joystick behind a controller belongs to the controller, so it is only asked for its id
    // and never stored in state.joystick, which would close it a second time.
    state.instance_id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(state.pad.get()));
    return true;
}

bool open_raw_joystick(int index)
{
    state.joystick.reset(SDL_JoystickOpen(index));
    if (state.joystick == nullptr) return false;
    state.instance_id = SDL_JoystickInstanceID(state.joystick.get());
    state.button_count = SDL_JoystickNumButtons(state.joystick.get());
    state.axis_count = SDL_JoystickNumAxes(state.joystick.get());
    debug_message(DEBUG_JOYSTICK, "Joystick has %d button%s", state.button_count, state.button_count == 1 ? "" : "s");
    // Completes the word around the letter: 1 gives "axis", 2 gives "axes".
    debug_message(DEBUG_JOYSTICK, "Joystick has %d ax%ss", state.axis_count, state.axis_count == 1 ? "i" : "e");
    return true;
}

bool open_device(int index)
{
    // Closes the old device and zeroes its counts and warning flags, so nothing from it carries
    // over. The argument is SDL's device index, which shifts as devices come and go; the instance
    // id stored on opening stays fixed.
    state = joystick_state{};
    const char* name = SDL_JoystickNameForIndex(index);
    debug_message(DEBUG_JOYSTICK, "Using joystick `%s'", name != nullptr ? name : "");
    const bool opened = SDL_IsGameController(index) ? open_gamepad(index) : open_raw_joystick(index);
    if (!opened) {
        debug_message(DEBUG_JOYSTICK, "Cannot open joystick");
        state = joystick_state{};
    }
    return opened;
}

bool pad_button(SDL_GameControllerButton button)
{
    return SDL_GameControllerGetButton(state.pad.get(), button) != 0;
}

// SDL reports sticks from -32768 to 32767 but triggers from 0 to 32767, so the same division
// leaves a trigger at 0 or above.
double pad_axis(SDL_GameControllerAxis axis) { return SDL_GameControllerGetAxis(state.pad.get(), axis) / 32768.0; }

} // namespace

void init_joystick()
{
    state = joystick_state{};
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) < 0) {
        fatal_error(1, "Couldn't initialize SDL: %s", SDL_GetError());
    }
    // Has to come before open_device, where SDL_IsGameController consults the mappings.
    add_mappings_files();

    const int count = SDL_NumJoysticks();
    debug_message(DEBUG_JOYSTICK, "Found %d joysticks", count < 0 ? 0 : count);
    if (count > 0) open_device(0);
}

void close_joystick() { state = joystick_state{}; }

bool joystick_active() { return state.joystick != nullptr; }

bool gamepad_active() { return state.pad != nullptr; }

int joystick_instance_id() { return state.instance_id; }

bool joystick_device_added(int device_index)
{
    // SDL also announces devices that were present at start-up, so a device already opened by
    // init_joystick is turned away here instead of being opened again.
    if (state.instance_id >= 0 || device_index < 0 || device_index >= SDL_NumJoysticks()) return false;
    return open_device(device_index);
}

bool joystick_device_removed(int instance_id)
{
    // The negative test matters when no device is in use: an id of -1 would otherwise match the
    // stored -1.
    if (instance_id < 0 || instance_id != state.instance_id) return false;
    debug_message(DEBUG_JOYSTICK, "Joystick unplugged");
    state = joystick_state{};
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; index++) {
        // Skips the departed device in case SDL still lists it, and moves on to the next index
        // when one fails to open. If none opens, the state stays empty and the result is still
        // true.
        if (SDL_JoystickGetDeviceInstanceID(index) != instance_id && open_device(index)) break;
    }
    return true;
}

// SDL derives controller readings from the underlying joystick, so this one call serves
// read_gamepad too.
void update_joystick() { SDL_JoystickUpdate(); }

double joystick_x_axis_value() { return axis_value(config_get_joystick_x_axis(), &state.x_axis_warned, "x"); }

double joystick_y_axis_value() { return axis_value(config_get_joystick_y_axis(), &state.y_axis_warned, "y"); }

bool joystick_button_down(int button)
{
    check_assertion(state.joystick != nullptr, "joystick is null");
    check_assertion(button >= 0, "button is negative");
    // With 10 buttons, 0 to 9 reach SDL; 10 and above fall through to the single warning.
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
    // Tested first because joystick_button_down asserts that a raw joystick is open; the check for
    // a negative button below likewise keeps a disabled setting from reaching its second
    // assertion.
    if (state.joystick == nullptr) return false;
    const int button = config_get_joystick_continue_button();
    return button >= 0 && joystick_button_down(button);
}

gamepad_state read_gamepad()
{
    check_assertion(state.pad != nullptr, "game controller is null");
    gamepad_state p;
    p.left_x = pad_axis(SDL_CONTROLLER_AXIS_LEFTX);
    p.left_y = pad_axis(SDL_CONTROLLER_AXIS_LEFTY);
    p.left_trigger = pad_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    p.right_trigger = pad_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    p.a = pad_button(SDL_CONTROLLER_BUTTON_A);
    p.b = pad_button(SDL_CONTROLLER_BUTTON_B);
    p.x = pad_button(SDL_CONTROLLER_BUTTON_X);
    p.y = pad_button(SDL_CONTROLLER_BUTTON_Y);
    p.back = pad_button(SDL_CONTROLLER_BUTTON_BACK);
    p.start = pad_button(SDL_CONTROLLER_BUTTON_START);
    p.dpad_up = pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    p.dpad_down = pad_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    p.dpad_left = pad_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    p.dpad_right = pad_button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    return p;
}
