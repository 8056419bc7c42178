/*
 * Shows the options as a scrolling list and applies each change at once. A static table describes
 * the rows: how to read, write and word a value, and what to do after a change. Keys and clicks
 * both end in the same few actions, which call a row's setter and then changed(), where the
 * effect, the key clashes and the options file are brought up to date. The screen object holds the
 * focus, the scroll position and a pending key binding; a fixed set of widgets is laid over
 * whichever rows are in view. The widgets exist only between init and term.
 */
#include "screens/settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <span>
#include <string_view>

#include <GL/gl.h>

#include "audio/audio.h"
#include "config/config.h"
#include "render/gl_util.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/keyboard.h"
#include "runtime/winsys.h"
#include "screens/menu_screen.h"
#include "ui/ui_mgr.h"

namespace {

// ---------------------------------------------------------------- the window

settings_window_ops window;

// Fills only the null entries, so a caller may replace some of the window calls and leave the rest
// to the window layer. It runs both when the table is set and when the screen opens, since the
// rows call through it without a check.
void use_window_layer_for_missing(settings_window_ops& ops)
{
    if (ops.set_fullscreen == nullptr) ops.set_fullscreen = winsys_set_fullscreen;
    if (ops.set_windowed_size == nullptr) ops.set_windowed_size = winsys_set_windowed_size;
    if (ops.get_windowed_size == nullptr) ops.get_windowed_size = winsys_get_windowed_size;
    if (ops.get_desktop_size == nullptr) ops.get_desktop_size = winsys_get_desktop_size;
}

// A window size as one stepped value; ordered by width, then height.
int pack_size(int width, int height) { return (width << 16) | (height & 0xffff); }
// The width sits in the upper 16 bits, so comparing two packed sizes compares widths first. 1280 x
// 720 is 1280 * 65536 + 720 = 83886800; shifting right by 16 gives back 1280 and the mask gives
// 720. Each side must therefore stay small enough for its half.
int packed_width(int size) { return size >> 16; }
int packed_height(int size) { return size & 0xffff; }

// The size the window has, or gets back, when not full screen.
int windowed_size()
{
    int width = 0, height = 0;
    window.get_windowed_size(&width, &height);
    // Without a usable answer from the window, the resolution parameters stand in for its size.
    if (width <= 0 || height <= 0) return pack_size(config_get_x_resolution(), config_get_y_resolution());
    return pack_size(width, height);
}

// The options file keeps the windowed size: while full screen the
// resolution parameters hold the desktop's, so they are swapped for the
// write, as the exit handler does.
void save_settings()
{
    const int live_width = config_get_x_resolution(), live_height = config_get_y_resolution();
    // Must be read before the setters below run: windowed_size may fall back on the very
    // parameters they overwrite.
    const int size = windowed_size();
    config_set_x_resolution(packed_width(size));
    config_set_y_resolution(packed_height(size));
    config_write_options();
    config_set_x_resolution(live_width);
    config_set_y_resolution(live_height);
}

// Entering full screen leaves the resolution parameters alone here; leaving it sets them to the
// size the window returns to, which is why the window is switched before windowed_size is asked.
void set_fullscreen(const bool& fullscreen)
{
    config_set_fullscreen(fullscreen);
    window.set_fullscreen(fullscreen);
    if (fullscreen) return;
    // The window layer reports the new size with its next event; the frames
    // before it are drawn for the size the window is getting.
    const int size = windowed_size();
    config_set_x_resolution(packed_width(size));
    config_set_y_resolution(packed_height(size));
}

int get_window_size() { return windowed_size(); }

void set_window_size(const int& size)
{
    window.set_windowed_size(packed_width(size), packed_height(size));
    // In full screen the new size goes to the window layer only, as the resolution parameters then
    // describe the desktop and not the window.
    if (config_get_fullscreen()) return;
    config_set_x_resolution(packed_width(size));
    config_set_y_resolution(packed_height(size));
}

// Returns false and leaves the output untouched when the size is unknown or not positive.
bool desktop_size(int* size)
{
    int width = 0, height = 0;
    if (!window.get_desktop_size(&width, &height) || width <= 0 || height <= 0) return false;
    *size = pack_size(width, height);
    return true;
}

// Offers the common sizes that fit the desktop in both directions, then the desktop's own. For a
// 1366 x 768 desktop, 1600 x 900 and 1920 x 1080 drop out and 1366 x 768 is added. A 1920 x 1080
// desktop appears twice in the result; choices() removes the duplicate. With the desktop unknown,
// all the common sizes are offered.
std::vector<int> window_sizes()
{
    constexpr std::array<std::array<int, 2>, 6> common{{{640, 480}, {800, 600}, {1024, 768}, {1280, 720},
                                                        {1600, 900}, {1920, 1080}}};
    int desktop = 0;
    const bool known = desktop_size(&desktop);
    std::vector<int> sizes;
    for (const auto& [width, height] : common) {
        if (!known || (width <= packed_width(desktop) && height <= packed_height(desktop))) {
            sizes.push_back(pack_size(width, height));
        }
    }
    if (known) sizes.push_back(desktop);
    return sizes;
}

std::string window_size_text(int size)
{
    return std::to_string(packed_width(size)) + " x " + std::to_string(packed_height(size));
}

bool is_desktop_size(int size)
{
    int desktop = 0;
    return desktop_size(&desktop) && desktop == size;
}

// ---------------------------------------------------------------- sound

// A sample at the new level, so the player hears what was chosen.
void sound_changed()
{
    if (config_get_sound_enabled()) play_sound("item_collect", 0);
}

void music_changed()
{
    if (config_get_music_enabled()) play_music("start_screen");
}

// The last step is 127, the top of the range volume_text works with, so it lies 15 above its
// neighbour and not 16.
std::vector<int> volume_steps() { return {0, 16, 32, 48, 64, 80, 96, 112, 127}; }

// Percent of 127; adding 63, half the divisor, rounds to the nearest. 16 gives 1663 / 127 = 13, 64
// gives 6463 / 127 = 50 and 127 gives 12763 / 127 = 100. Values outside the range are clamped
// first.
std::string volume_text(int volume) { return std::to_string((std::clamp(volume, 0, 127) * 100 + 63) / 127) + "%"; }

// ---------------------------------------------------------------- stepped values

struct named_step {
    int value;
    const char* name;
};
constexpr named_step tree_detail_steps[] = {{0, "Lowest"}, {10, "Low"}, {20, "Normal"}, {40, "High"}, {80, "Highest"}};
constexpr named_step terrain_detail_steps[] = {
    {25, "Lowest"}, {50, "Low"}, {75, "Normal"}, {100, "High"}, {150, "Highest"}};
constexpr named_step view_modes[] = {{0, "Behind"}, {1, "Follow"}, {2, "Above"}};

std::vector<int> values_of(std::span<const named_step> steps)
{
    std::vector<int> values;
    for (const named_step& s : steps) values.push_back(s.value);
    return values;
}

// "Normal (20 m)"; a value set by hand between the steps is its number.
std::string named_text(std::span<const named_step> steps, int value, const char* unit)
{
    for (const named_step& s : steps) {
        if (s.value == value) return std::string(s.name) + " (" + std::to_string(value) + unit + ")";
    }
    return std::to_string(value) + unit;
}

// Gives the bare name, unlike named_text; a mode outside the table shows as its number.
std::string view_mode_text(int mode)
{
    for (const named_step& s : view_modes) {
        if (s.value == mode) return s.name;
    }
    return std::to_string(mode);
}

// Both ends are included, so range_of(0, 15) has 16 values; an empty list results when last is
// below first.
std::vector<int> range_of(int first, int last)
{
    std::vector<int> values;
    for (int v = first; v <= last; v++) values.push_back(v);
    return values;
}

std::string button_text(int button) { return button < 0 ? "None" : "Button " + std::to_string(button); }
std::string axis_text(int axis) { return "Axis " + std::to_string(axis); }

// ---------------------------------------------------------------- the rows

enum class line_kind { title, toggle, stepped, key };

// One row of the list. The kind decides which group of pointers is filled in, and the others stay
// null, so code must check the kind before calling through one. They are plain function pointers,
// so a lambda in the table cannot capture anything.
struct setting_line {
    line_kind kind = line_kind::title;
    const char* label = "";
    // A toggle; `inverted` when the parameter says the opposite of the row.
    bool (*get_flag)() = nullptr;
    void (*set_flag)(const bool&) = nullptr;
    bool inverted = false;
    // A stepped value: the steps, and what the player reads for a value.
    int (*get_value)() = nullptr;
    void (*set_value)(const int&) = nullptr;
    std::vector<int> (*steps)() = nullptr;
    std::string (*text)(int value) = nullptr;
    // A key binding: a list of key names.
    std::string (*get_keys)() = nullptr;
    void (*set_keys)(const std::string&) = nullptr;
    // What makes a change heard or seen at once, beyond the parameter.
    void (*after_change)() = nullptr;
};

setting_line title(const char* label)
{
    setting_line l;
    l.label = label;
    return l;
}

// Builds an on/off row. A row that is inverted but has no after-change step must pass nullptr for
// it, as Fog does.
setting_line toggle(const char* label, bool (*get)(), void (*set)(const bool&), void (*after)() = nullptr,
                    bool inverted = false)
{
    setting_line l;
    l.kind = line_kind::toggle;
    l.label = label;
    l.get_flag = get;
    l.set_flag = set;
    l.after_change = after;
    l.inverted = inverted;
    return l;
}

setting_line stepped(const char* label, int (*get)(), void (*set)(const int&), std::vector<int> (*steps)(),
                     std::string (*text)(int), void (*after)() = nullptr)
{
    setting_line l;
    l.kind = line_kind::stepped;
    l.label = label;
    l.get_value = get;
    l.set_value = set;
    l.steps = steps;
    l.text = text;
    l.after_change = after;
    return l;
}

setting_line key_binding(const char* label, std::string (*get)(), void (*set)(const std::string&))
{
    setting_line l;
    l.kind = line_kind::key;
    l.label = label;
    l.get_keys = get;
    l.set_keys = set;
    return l;
}

std::vector<int> joystick_buttons() { return range_of(0, 15); }
// Paddling and braking may be left to the axis alone.
std::vector<int> joystick_buttons_or_none() { return range_of(-1, 15); }
std::vector<int> joystick_axes() { return range_of(0, 7); }

// Built once, on first use, and constant after that, so references to rows stay valid. A row's
// index here is its identity elsewhere: focus, waiting, clashes and the scroll position all hold
// such indexes, and the order here is the order on screen.
const std::vector<setting_line>& setting_lines()
{
    static const std::vector<setting_line> lines = {
        title("Display"),
        toggle("Full screen", config_get_fullscreen, set_fullscreen),
        stepped("Window size", get_window_size, set_window_size, window_sizes, window_size_text),
        title("Detail"),
        toggle("Kiv's shadow", config_get_draw_kiv_shadow, config_set_draw_kiv_shadow),
        toggle("Fog", config_get_disable_fog, config_set_disable_fog, nullptr, true),
        toggle("Track marks", config_get_track_marks, config_set_track_marks),
        toggle("Snow spray", config_get_draw_particles, config_set_draw_particles),
        stepped("Tree detail", config_get_tree_detail_distance, config_set_tree_detail_distance,
                [] { return values_of(tree_detail_steps); },
                [](int v) { return named_text(tree_detail_steps, v, " m"); }),
        stepped("Terrain detail", config_get_course_detail_level, config_set_course_detail_level,
                [] { return values_of(terrain_detail_steps); },
                [](int v) { return named_text(terrain_detail_steps, v, ""); }),
        title("Sound"),
        toggle("Sound effects", config_get_sound_enabled, config_set_sound_enabled, sound_changed),
        toggle("Music", config_get_music_enabled, config_set_music_enabled, music_changed),
        stepped("Sound volume", config_get_sound_volume, config_set_sound_volume, volume_steps, volume_text,
                sound_changed),
        stepped("Music volume", config_get_music_volume, config_set_music_volume, volume_steps, volume_text),
        title("Controls"),
        key_binding("Turn left", config_get_turn_left_key, config_set_turn_left_key),
        key_binding("Turn right", config_get_turn_right_key, config_set_turn_right_key),
        key_binding("Brake", config_get_brake_key, config_set_brake_key),
        key_binding("Paddle", config_get_paddle_key, config_set_paddle_key),
        key_binding("Jump", config_get_jump_key, config_set_jump_key),
        key_binding("Tricks", config_get_trick_modifier_key, config_set_trick_modifier_key),
        key_binding("Reset position", config_get_reset_key, config_set_reset_key),
        key_binding("Pause", config_get_pause_key, config_set_pause_key),
        key_binding("Quit the race", config_get_quit_key, config_set_quit_key),
        key_binding("Follow camera", config_get_follow_view_key, config_set_follow_view_key),
        key_binding("Behind camera", config_get_behind_view_key, config_set_behind_view_key),
        key_binding("Above camera", config_get_above_view_key, config_set_above_view_key),
        key_binding("Screenshot", config_get_screenshot_key, config_set_screenshot_key),
        title("Joystick"),
        stepped("Paddle button", config_get_joystick_paddle_button, config_set_joystick_paddle_button,
                joystick_buttons_or_none, button_text),
        stepped("Brake button", config_get_joystick_brake_button, config_set_joystick_brake_button,
                joystick_buttons_or_none, button_text),
        stepped("Jump button", config_get_joystick_jump_button, config_set_joystick_jump_button, joystick_buttons,
                button_text),
        stepped("Trick button", config_get_joystick_trick_button, config_set_joystick_trick_button,
                joystick_buttons, button_text),
        stepped("Continue button", config_get_joystick_continue_button, config_set_joystick_continue_button,
                joystick_buttons, button_text),
        stepped("Steering axis", config_get_joystick_x_axis, config_set_joystick_x_axis, joystick_axes, axis_text),
        stepped("Paddle and brake axis", config_get_joystick_y_axis, config_set_joystick_y_axis, joystick_axes,
                axis_text),
        title("Camera"),
        stepped("Camera", config_get_view_mode, config_set_view_mode, [] { return values_of(view_modes); },
                view_mode_text),
    };
    return lines;
}

// The steps of a stepped row, with a value set by hand between them kept
// in its place while it is the current one.
std::vector<int> choices(const setting_line& l)
{
    std::vector<int> values = l.steps();
    const int current = l.get_value();
    // Makes sure the current value is in the list, which step() relies on to find its place. A
    // tree detail of 30 gives 0, 10, 20, 30, 40, 80; once the player steps away from 30 it is no
    // longer offered.
    if (std::find(values.begin(), values.end(), current) == values.end()) values.push_back(current);
    // Sorting puts a value's neighbours next to it, so one step means the next smaller or larger;
    // std::unique also needs it, as it drops only adjacent duplicates.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// What the player reads, which for an inverted row is the opposite of the parameter: with
// disable_fog false, Fog shows as on.
bool flag_shown(const setting_line& l) { return l.get_flag() != l.inverted; }

// "J, Left" for "j left".
std::string key_list_text(const std::string& list)
{
    std::string text;
    std::size_t start = list.find_first_not_of(" \t\r\n");
    while (start != std::string::npos) {
        // Start is on a character that is no separator, so the name has at least one character and
        // name[0] below exists. "left page_up" comes out as "Left, Page up".
        const std::size_t end = list.find_first_of(" \t\r\n", start);
        std::string name = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::replace(name.begin(), name.end(), '_', ' ');
        // std::toupper is undefined for negative values other than EOF, which a plain char may
        // hold, hence the cast to unsigned char.
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (!text.empty()) text += ", ";
        text += name;
        // After the last name end is npos, and searching from there gives npos again, which ends
        // the loop.
        start = list.find_first_not_of(" \t\r\n", end);
    }
    return text.empty() ? "None" : text;
}

// ---------------------------------------------------------------- what the parameters default to

#define GLISSORA_SETTINGS_DEFAULT(name, type, def, comment) \
    [[maybe_unused]] const GLISSORA_CONFIG_TYPE_##type default_##name = def;
// Expands to one default_ constant for each parameter in the list, so a parameter added there gets
// its constant, and its reset in restore_defaults, without a change here.
GLISSORA_CONFIG_PARAMS(GLISSORA_SETTINGS_DEFAULT)
#undef GLISSORA_SETTINGS_DEFAULT

// Where the data lies is no setting; the window's parameters go through
// the window.
bool restored_through_setter(std::string_view name)
{
    // The names are compared at run time, so a setter must exist for every parameter in the list,
    // even for those skipped here.
    return name != "data_dir" && name != "fullscreen" && name != "x_resolution" && name != "y_resolution";
}

void restore_defaults()
{
#define GLISSORA_RESTORE_DEFAULT(name, type, def, comment) \
    if (restored_through_setter(#name)) config_set_##name(default_##name);
    GLISSORA_CONFIG_PARAMS(GLISSORA_RESTORE_DEFAULT)
#undef GLISSORA_RESTORE_DEFAULT
    set_window_size(pack_size(default_x_resolution, default_y_resolution));
    // Comes after the window size was set, so that a window leaving full screen returns to the
    // default size. The comparison avoids switching the mode when it is already right.
    if (config_get_fullscreen() != default_fullscreen) set_fullscreen(default_fullscreen);
    music_changed();
}

// ---------------------------------------------------------------- the screen's state

constexpr int visible_rows = 11;
constexpr double row_height = 20;

// The widgets of one visible slot, not of one row: as the list scrolls, the same widgets serve
// other rows. Slot s shows the line first_shown + s.
struct slot_widgets {
    widget_ptr<button> label, value, less, more;
};

// The screen's whole state, in one object that outlives the mode. settings_init resets the values
// and creates the widgets; settings_term frees the widgets.
struct settings_state {
    int focus = 1;                 // a line, or restore_position / back_position
    int first_shown = 0;           // the line at the top of the list's window
    int waiting = -1;              // the key line waiting for its key
    bool unusable_key = false;     // the key pressed while waiting has no name
    bool confirm_restore = false;  // "Restore defaults" pressed once
    std::vector<std::vector<std::string>> clashes;   // per line: the other actions on its keys
    std::array<slot_widgets, visible_rows> slots;
    widget_ptr<button> scroll_up, scroll_down, restore, back;
};
settings_state screen;

int line_count() { return static_cast<int>(setting_lines().size()); }
// The two buttons take the positions just after the rows, so one number can stand for the focus
// anywhere. The table has 39 lines, at 0 to 38; Restore defaults is 39, Back is 40, and there are
// 41 positions.
int restore_position() { return line_count(); }
int back_position() { return line_count() + 1; }
int position_count() { return line_count() + 2; }

bool focusable(int position)
{
    // The buttons are tested first, because their positions lie past the end of the table and must
    // not index it.
    return position >= line_count() || setting_lines()[position].kind != line_kind::title;
}

// Parses each binding once, then compares all the pairs in both orders, so each side of a clash
// names the other: with Brake and Jump on one key, Brake lists Jump and Jump lists Brake. Parsed
// key codes are compared, not the text. Rows of another kind keep an empty key list and cannot
// clash.
void find_clashes()
{
    const auto& lines = setting_lines();
    std::vector<std::vector<key_code>> keys(lines.size());
    for (std::size_t i = 0; i < lines.size(); i++) {
        if (lines[i].kind == line_kind::key) keys[i] = parse_key_list(lines[i].get_keys());
    }
    screen.clashes.assign(lines.size(), {});
    for (std::size_t i = 0; i < lines.size(); i++) {
        for (std::size_t j = 0; j < lines.size(); j++) {
            if (i == j) continue;
            const bool shared = std::any_of(keys[i].begin(), keys[i].end(), [&](const key_code& k) {
                return std::find(keys[j].begin(), keys[j].end(), k) != keys[j].end();
            });
            if (shared) screen.clashes[i].push_back(lines[j].label);
        }
    }
}

// After every change: its effect, the options file, the clashes.
void changed(const setting_line& l)
{
    if (l.after_change != nullptr) l.after_change();
    // Any binding may start or end a clash on other rows as well, so all are compared again and
    // not just this one.
    if (l.kind == line_kind::key) find_clashes();
    save_settings();
    ui_set_dirty();
}

// The largest first line that still fills the window: 39 lines less 11 visible rows gives 28. A
// list that fits gives 0.
int max_first_shown() { return std::max(0, line_count() - visible_rows); }

void scroll_to_focus()
{
    if (screen.focus >= line_count()) return;
    int top = screen.focus;
    // The first row of a group brings its title along.
    if (top > 0 && setting_lines()[top - 1].kind == line_kind::title) top--;
    if (top < screen.first_shown) screen.first_shown = top;
    if (screen.focus >= screen.first_shown + visible_rows) screen.first_shown = screen.focus - visible_rows + 1;
    screen.first_shown = std::clamp(screen.first_shown, 0, max_first_shown());
}

// Moves the view and not the focus, so the focused row may scroll out of sight; the next set_focus
// brings it back.
void scroll_by(int rows)
{
    screen.first_shown = std::clamp(screen.first_shown + rows, 0, max_first_shown());
    ui_set_dirty();
}

void set_focus(int position)
{
    screen.focus = position;
    // Moving the focus withdraws a first press of Restore defaults, so two presses count only with
    // no move between them.
    screen.confirm_restore = false;
    scroll_to_focus();
    ui_set_dirty();
}

// Up and down wrap round, past the buttons.
void move_focus(int direction)
{
    int position = screen.focus;
    do {
        position = (position + direction + position_count()) % position_count();
    } while (!focusable(position));
    set_focus(position);
}

void flip(const setting_line& l)
{
    // Writes the parameter that makes the row show the opposite. Fog shown as on is true == true,
    // so disable_fog becomes true and the row reads Off; for a row that is not inverted, on gives
    // true == false, so false is written.
    l.set_flag(flag_shown(l) == l.inverted);
    changed(l);
}

// One step up or down; past the last step it wraps only when asked to.
void step(const setting_line& l, int direction, bool wrap)
{
    const std::vector<int> values = choices(l);
    const int current = l.get_value();
    // The search cannot miss, as choices() includes the current value.
    const int index = static_cast<int>(std::find(values.begin(), values.end(), current) - values.begin());
    int next = index + direction;
    const int count = static_cast<int>(values.size());
    if (next < 0 || next >= count) {
        if (!wrap) return;
        // Past either end to the other: with nine volume steps, index 9 becomes 18 % 9 = 0 and -1
        // becomes 8.
        next = (next + count) % count;
    }
    // With a single choice, wrapping lands on the same value; nothing is set or saved then.
    if (values[next] == current) return;
    l.set_value(values[next]);
    changed(l);
}

// Nothing has to be saved here, as every change was written when it was made.
void leave()
{
    request_game_mode(mode_game_type_select);
    ui_set_dirty();
}

void restore_pressed()
{
    // The first press only arms the button, and help_text then asks for a second. The second press
    // disarms it and resets everything.
    if (!screen.confirm_restore) {
        screen.confirm_restore = true;
        ui_set_dirty();
        return;
    }
    screen.confirm_restore = false;
    restore_defaults();
    // restore_defaults calls the setters directly and not through changed(), so the clashes and
    // the options file are brought up to date here.
    find_clashes();
    save_settings();
    ui_set_dirty();
}

// Return, or a click on the row.
void activate(int position)
{
    if (position == restore_position()) return restore_pressed();
    if (position == back_position()) return leave();
    const setting_line& l = setting_lines()[position];
    switch (l.kind) {
    case line_kind::toggle: flip(l); break;
    // Wraps, because Return and a click on the row only go forwards: without it the lower values
    // could not be reached that way.
    case line_kind::stepped: step(l, 1, true); break;
    case line_kind::key:
        // From now on settings_key hands the next key press to take_key in place of its usual
        // meaning. Only a key row may get here, since take_key writes through its set_keys.
        screen.waiting = position;
        screen.unusable_key = false;
        ui_set_dirty();
        break;
    case line_kind::title: break;
    }
}

// Left and right.
void change(int direction)
{
    // The two buttons stand side by side, Restore defaults on the left, so left and right pick
    // between them and leave the list alone.
    if (screen.focus >= line_count()) {
        set_focus(direction < 0 ? restore_position() : back_position());
        return;
    }
    const setting_line& l = setting_lines()[screen.focus];
    // A toggle flips whichever way it is pushed, a stepped row stops at its ends, and a key row
    // ignores both directions.
    if (l.kind == line_kind::toggle) flip(l);
    if (l.kind == line_kind::stepped) step(l, direction, false);
}

void stop_waiting()
{
    screen.waiting = -1;
    screen.unusable_key = false;
    ui_set_dirty();
}

// The key pressed while a binding waits for one; escape cancels.
void take_key(int key, int special)
{
    if (key == 27 && special == 0) return stop_waiting();
    const std::string name = key_code_name({key, special});
    if (name.empty()) {
        // The wait goes on, and help_text asks for another key until one with a name, or Escape,
        // arrives.
        screen.unusable_key = true;
        ui_set_dirty();
        return;
    }
    // Fetched before stop_waiting, which sets waiting to -1. The new name then replaces the row's
    // whole list, so a binding of two keys is left with the one just pressed.
    const setting_line& l = setting_lines()[screen.waiting];
    stop_waiting();
    l.set_keys(name);
    changed(l);
}

// ---------------------------------------------------------------- the layout

// Layout units, as the other menu screens: the block's base `b` rises with
// a taller window and keeps 128 units for the title at the top.
struct settings_layout {
    // These defaults are what current_layout gives for 640 x 480. create_widgets uses them as they
    // are, since it takes only widths, which do not depend on either value.
    double half = 320, b = 42;
    double rows_top() const { return b + 268; }
    double rows_bottom() const { return rows_top() - visible_rows * row_height; }
    double list_left() const { return half - 250; }
    double list_right() const { return half + 230; }
    double label_x() const { return list_left() + 24; }
    double value_left() const { return half + 64; }
    double value_right() const { return half + 196; }
    double less_left() const { return half + 40; }
    double more_left() const { return half + 196; }
    double arrow_width() const { return 24; }
    double scroll_x() const { return half + 236; }
    double help_baseline() const { return b + 28; }
    double buttons_y() const { return b - 26; }
    double restore_left() const { return half - 235; }
    double back_left() const { return half + 85; }
    // Slots count down from the top while y grows upwards. Slot 0 has its bottom one row below
    // rows_top, and slot 10 at b + 268 - 220 = b + 48, which is rows_bottom.
    double slot_bottom(int slot) const { return rows_top() - (slot + 1) * row_height; }
};

settings_layout current_layout()
{
    const int w = static_cast<int>(gui_width()), h = static_cast<int>(gui_height());
    settings_layout l;
    l.half = w / 2;
    // Below a height of 566 the room for the title decides, above it the block follows the middle
    // of the window. A height of 480 gives min(352, 395) - 310 = 42; one of 768 gives min(640,
    // 539) - 310 = 229.
    l.b = std::min(h - 128, h / 2 + 155) - 310;
    return l;
}

// ---------------------------------------------------------------- the widgets

void* slot_data(int slot) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(slot)); }
// The callback's data pointer carries the slot number itself and not an address, so it must not be
// dereferenced and there is nothing to free.
int slot_of(void* data) { return static_cast<int>(reinterpret_cast<std::intptr_t>(data)); }

// A click ends a wait for a key and does nothing else, so a rebinding is
// never left half done; otherwise it focuses the row and acts on it.
bool click_taken_by_wait()
{
    if (screen.waiting < 0) return false;
    stop_waiting();
    return true;
}

// Works out the row at the time of the click, from the scroll position then, as a slot has no row
// of its own. A title, or a slot past the end of the list, gives -1.
int clicked_line(void* data)
{
    const int line = screen.first_shown + slot_of(data);
    return line < line_count() && focusable(line) ? line : -1;
}

void row_clicked(button*, void* data)
{
    if (click_taken_by_wait()) return;
    // Looked up before set_focus, which may scroll the list and put another row in this slot.
    const int line = clicked_line(data);
    if (line < 0) return;
    set_focus(line);
    activate(line);
}

// The direction is a template argument because the data pointer is already taken by the slot
// number.
template <int Direction>
void arrow_clicked(button*, void* data)
{
    if (click_taken_by_wait()) return;
    const int line = clicked_line(data);
    if (line < 0 || setting_lines()[line].kind != line_kind::stepped) return;
    set_focus(line);
    step(setting_lines()[line], Direction, false);
}

template <int Rows>
void scroll_clicked(button*, void*)
{
    if (click_taken_by_wait()) return;
    scroll_by(Rows);
}

void restore_clicked(button*, void*)
{
    if (click_taken_by_wait()) return;
    // Focusing again on every click would clear confirm_restore through set_focus, and the second
    // click would then count as a first one forever.
    if (screen.focus != restore_position()) set_focus(restore_position());
    restore_pressed();
}

void back_clicked(button*, void*)
{
    if (click_taken_by_wait()) return;
    leave();
}

// A button without font or label: it only takes clicks, while draw_row draws the text over the
// same place. Its position is set by place_widgets, each frame.
button* hit_area(double width, button_click_callback callback, void* data)
{
    button* b = button_create({0, 0}, width, row_height, nullptr, nullptr);
    button_set_click_callback(b, callback, data);
    return b;
}

button* text_button(const char* label, double width, button_click_callback callback, void* data)
{
    button* b = button_create({0, 0}, width, row_height, "settings_item", label);
    button_set_hilit_font(b, "settings_item_hilit");
    button_set_click_callback(b, callback, data);
    return b;
}

void create_widgets()
{
    const settings_layout l;
    for (int s = 0; s < visible_rows; s++) {
        slot_widgets& w = screen.slots[s];
        w.label.reset(hit_area(l.less_left() - l.list_left(), row_clicked, slot_data(s)));
        w.value.reset(hit_area(l.value_right() - l.value_left(), row_clicked, slot_data(s)));
        w.less.reset(text_button("<", l.arrow_width(), arrow_clicked<-1>, slot_data(s)));
        w.more.reset(text_button(">", l.arrow_width(), arrow_clicked<1>, slot_data(s)));
    }
    screen.scroll_up.reset(button_create({0, 0}, 27, 15, nullptr, nullptr));
    screen.scroll_down.reset(button_create({0, 0}, 27, 15, nullptr, nullptr));
    set_arrow_button_looks(screen.scroll_up.get(), screen.scroll_down.get(), "listbox_arrows");
    button_set_click_callback(screen.scroll_up.get(), scroll_clicked<-3>, nullptr);
    button_set_click_callback(screen.scroll_down.get(), scroll_clicked<3>, nullptr);
    button_set_visible(screen.scroll_up.get(), true);
    button_set_visible(screen.scroll_down.get(), true);

    screen.restore.reset(create_menu_button("Restore defaults", 300, 40));
    button_set_click_callback(screen.restore.get(), restore_clicked, nullptr);
    screen.back.reset(create_menu_button("Back", 150, 40));
    button_set_click_callback(screen.back.get(), back_clicked, nullptr);
    button_set_visible(screen.restore.get(), true);
    button_set_visible(screen.back.get(), true);
}

// place_widgets calls this and take_clicks each frame, so both touch the button only when its
// state differs.
void show(button* b, bool shown)
{
    if (button_is_visible(b) != shown) button_set_visible(b, shown);
}

void take_clicks(button* b, bool active)
{
    if (button_is_active(b) != active) button_set_active(b, active);
}

// Each row's widgets follow what the row shows now.
void place_widgets(const settings_layout& l)
{
    for (int s = 0; s < visible_rows; s++) {
        slot_widgets& w = screen.slots[s];
        const int line = screen.first_shown + s;
        // Titles and slots beyond the list take no clicks, and only stepped rows get the two
        // arrows. This must be worked out each frame, as scrolling puts another kind of row in the
        // slot.
        const bool item = line < line_count() && focusable(line);
        const bool arrows = item && setting_lines()[line].kind == line_kind::stepped;
        const double y = l.slot_bottom(s);
        button_set_position(w.label.get(), {l.list_left(), y});
        button_set_position(w.value.get(), {l.value_left(), y});
        button_set_position(w.less.get(), {l.less_left(), y});
        button_set_position(w.more.get(), {l.more_left(), y});
        take_clicks(w.label.get(), item);
        take_clicks(w.value.get(), item);
        show(w.less.get(), arrows);
        show(w.more.get(), arrows);
    }
    button_set_position(screen.scroll_up.get(), {l.scroll_x(), l.rows_top() - 15});
    button_set_position(screen.scroll_down.get(), {l.scroll_x(), l.rows_bottom()});
    // Each scroll arrow is enabled only while the list can still move its way.
    button_set_enabled(screen.scroll_up.get(), screen.first_shown > 0);
    button_set_enabled(screen.scroll_down.get(), screen.first_shown < max_first_shown());
    button_set_position(screen.restore.get(), {l.restore_left(), l.buttons_y()});
    button_set_position(screen.back.get(), {l.back_left(), l.buttons_y()});
    button_set_highlight(screen.restore.get(), screen.focus == restore_position());
    button_set_highlight(screen.back.get(), screen.focus == back_position());
}

// ---------------------------------------------------------------- drawing

std::string value_text(int line)
{
    const setting_line& l = setting_lines()[line];
    switch (l.kind) {
    case line_kind::toggle: return flag_shown(l) ? "On" : "Off";
    case line_kind::stepped: return l.text(l.get_value());
    case line_kind::key: return line == screen.waiting ? "Press a key" : key_list_text(l.get_keys());
    case line_kind::title: break;
    }
    return {};
}

// The size test covers the time before find_clashes has first run, when the list is still empty.
bool clashes(int line) { return line < static_cast<int>(screen.clashes.size()) && !screen.clashes[line].empty(); }

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); i++) {
        // The last name is joined with "and", those before it with commas: three names give "A, B
        // and C".
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// The first case that applies wins: a waiting key, then the pending restore, then a clash on the
// focused row, then the hint for that row. The general hint remains for everything else.
std::string help_text()
{
    if (screen.waiting >= 0) {
        const std::string action = setting_lines()[screen.waiting].label;
        if (screen.unusable_key) return "That key cannot be used: press another for " + action + " (Escape cancels)";
        return "Press the key for " + action + " (Escape cancels)";
    }
    if (screen.confirm_restore) return "Press Restore defaults again to put every setting back";
    if (screen.focus < line_count()) {
        if (clashes(screen.focus)) return "Also bound to " + joined(screen.clashes[screen.focus]);
        const setting_line& l = setting_lines()[screen.focus];
        // The row is known by its setter and not by its label, so it may be renamed or moved in
        // the table.
        if (l.set_value == set_window_size) {
            if (config_get_fullscreen()) return "The window takes this size out of full screen";
            if (is_desktop_size(get_window_size())) return "The size of your desktop";
        }
        if (l.kind == line_kind::key) return "Return, then the new key";
    }
    return "Arrows choose and change, Escape goes back";
}

void fill_rect(double x0, double y0, double x1, double y1, const colour4& colour)
{
    // With texturing on, the bound texture would colour the rectangle. The colour goes back to
    // white afterwards, since OpenGL keeps it and later textured drawing would be tinted.
    glDisable(GL_TEXTURE_2D);
    glColor4d(colour.r, colour.g, colour.b, colour.a);
    glRectd(x0, y0, x1, y1);
    glColor4d(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

void draw_value(const char* font, const std::string& text, const settings_layout& l, double baseline)
{
    text_size size;
    // Text that cannot be measured cannot be centred, so it is not drawn.
    if (!measure_text(font, text, &size)) return;
    const double centre = (l.value_left() + l.value_right()) / 2;
    draw_text(font, text, centre - size.width / 2.0, baseline);
}

void draw_row(int line, int slot, const settings_layout& l)
{
    const setting_line& s = setting_lines()[line];
    const double bottom = l.slot_bottom(slot);
    const double baseline = bottom + 5;
    if (s.kind == line_kind::title) {
        draw_text("settings_group", s.label, l.list_left() + 8, baseline);
        return;
    }
    const bool focused = line == screen.focus;
    // Drawn first, so that the bar lies behind the row's text.
    if (focused) fill_rect(l.list_left() + 2, bottom, l.list_right() - 2, bottom + row_height, {0.05, 0.14, 0.42, 0.55});
    const bool clash = clashes(line);
    if (clash) draw_text("settings_item_clash", "!", l.list_left() + 12, baseline);
    draw_text(focused ? "settings_item_hilit" : "settings_item", s.label, l.label_x(), baseline);
    // A clash outranks the focus for the value's font; the label beside it still shows the focus.
    const char* value_font = clash ? "settings_item_clash" : focused ? "settings_item_hilit" : "settings_item";
    draw_value(value_font, value_text(line), l, baseline);
}

// The bright part's height is the visible share of the list. The track is 220 - 34 = 186 units
// high, so 11 of 39 lines make it about 52.5 high, and at the last scroll position, 28, its offset
// of about 133.5 puts it exactly on the bottom.
void draw_scroll_bar(const settings_layout& l)
{
    const double x0 = l.scroll_x() + 9, x1 = l.scroll_x() + 18;
    const double top = l.rows_top() - 17, bottom = l.rows_bottom() + 17;
    fill_rect(x0, bottom, x1, top, {1, 1, 1, 0.25});
    const double span = top - bottom;
    const double shown = span * visible_rows / line_count();
    // A list that fits has nowhere to scroll; the test avoids a division by zero.
    const double offset = max_first_shown() > 0 ? (span - shown) * screen.first_shown / max_first_shown() : 0;
    fill_rect(x0, top - offset - shown, x1, top - offset, {1, 1, 1, 0.8});
}

void settings_loop(double time_step)
{
    begin_menu_frame(time_step, false);
    // Taken afresh each frame, so the widgets and the drawn rows share one layout and follow a
    // change of the window's size.
    const settings_layout l = current_layout();
    place_widgets(l);

    draw_text_centred_below("menu_label", "Options", l.half, l.b + 310);
    fill_rect(l.list_left(), l.rows_bottom() - 4, l.list_right(), l.rows_top() + 4, {0.1, 0.2, 0.45, 0.3});
    for (int s = 0; s < visible_rows && screen.first_shown + s < line_count(); s++) {
        draw_row(screen.first_shown + s, s, l);
    }
    draw_scroll_bar(l);
    const std::string help = help_text();
    text_size size;
    if (measure_text("settings_help", help, &size)) {
        draw_text("settings_help", help, l.half - size.width / 2.0, l.help_baseline());
    }
    end_menu_frame();
}

// ---------------------------------------------------------------- the mode

void settings_init()
{
    install_menu_handlers();
    use_window_layer_for_missing(window);
    screen.focus = 0;
    while (!focusable(screen.focus)) screen.focus++;
    screen.first_shown = 0;
    screen.waiting = -1;
    screen.unusable_key = false;
    screen.confirm_restore = false;
    find_clashes();
    create_widgets();
    play_music("start_screen");
}

void settings_term()
{
    // Assigning an empty set releases the four widgets the slot owned.
    for (slot_widgets& w : screen.slots) w = {};
    screen.scroll_up.reset();
    screen.scroll_down.reset();
    screen.restore.reset();
    screen.back.reset();
    screen.waiting = -1;
}

void settings_key(int key, int special, int release, int, int)
{
    if (release != 0) return;
    // Tested before anything else, so that arrows, Return and Tab can be bound in place of doing
    // their usual work.
    if (screen.waiting >= 0) {
        take_key(key, special);
    } else if (special != 0) {
        switch (key) {
        case WSK_UP: move_focus(-1); break;
        case WSK_DOWN: move_focus(1); break;
        case WSK_LEFT: change(-1); break;
        case WSK_RIGHT: change(1); break;
        case WSK_KP_ENTER: activate(screen.focus); break;
        default: break;
        }
    } else {
        switch (key) {
        case '\r': activate(screen.focus); break;
        case 27: leave(); break;
        case 9: config_set_ui_snow(!config_get_ui_snow()); break;
        default: break;
        }
    }
    winsys_request_redisplay();
}

}  // namespace

// Replaces the whole table, so entries set earlier do not survive; null ones go back to the window
// layer.
void set_settings_window_ops(const settings_window_ops& ops)
{
    window = ops;
    use_window_layer_for_missing(window);
}

// Computed from the screen's state and the layout alone, without touching the widgets. The
// positions it gives are points within the click areas, in layout units.
settings_view get_settings_view()
{
    settings_view view;
    const settings_layout l = current_layout();
    for (int i = 0; i < line_count(); i++) {
        const setting_line& s = setting_lines()[i];
        settings_line_view v;
        v.label = s.label;
        v.title = s.kind == line_kind::title;
        if (!v.title) v.value = value_text(i);
        v.stepped = s.kind == line_kind::stepped;
        v.focused = i == screen.focus;
        v.clash = clashes(i);
        v.shown = i >= screen.first_shown && i < screen.first_shown + visible_rows;
        // The middle of the row; for a row out of view y keeps its initial value, so shown must be
        // checked first.
        if (v.shown) v.y = l.slot_bottom(i - screen.first_shown) + row_height / 2;
        view.lines.push_back(v);
    }
    view.restore_focused = screen.focus == restore_position();
    view.back_focused = screen.focus == back_position();
    view.waiting_for_key = screen.waiting >= 0;
    view.help = help_text();
    view.label_x = l.label_x() + 10;
    view.value_x = (l.value_left() + l.value_right()) / 2;
    view.less_x = l.less_left() + l.arrow_width() / 2;
    view.more_x = l.more_left() + l.arrow_width() / 2;
    // Half of the button's width of 300, as 75 below is half of 150, and 20 is half of their
    // common height of 40. These follow the sizes in create_widgets and must change with them.
    view.restore_x = l.restore_left() + 150;
    view.back_x = l.back_left() + 75;
    view.buttons_y = l.buttons_y() + 20;
    view.scroll_up_x = view.scroll_down_x = l.scroll_x() + 13;
    view.scroll_up_y = l.rows_top() - 7;
    view.scroll_down_y = l.rows_bottom() + 7;
    return view;
}

void register_settings_screen()
{
    bind_keys(mode_settings, keymap_default, "", nullptr, settings_key);
    // Tab toggles the menu snow everywhere; here it may also be the key a
    // binding waits for.
    bind_keys(mode_settings, keymap_fixed, "tab", nullptr, settings_key);
    register_game_mode(mode_settings, settings_init, settings_loop, settings_term);
}
