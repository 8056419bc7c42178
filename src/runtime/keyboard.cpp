/*
 * Turns key and pad events into calls of the current mode's handlers. Bindings collect in a list;
 * a key arriving in a mode other than the one the tables were built for rebuilds two handler
 * arrays indexed by key code, and later keys are a plain lookup. Pad inputs are first translated
 * to a key and then take the same path. Events that arrive while a mode change is pending reach no
 * handler.
 */
#include "runtime/keyboard.h"

#include <array>
#include <cstdio>
#include <strings.h>

#include "foundation/diag.h"
#include "runtime/game_mode.h"

namespace {

// Key codes run from 0 to WSK_LAST, ordinary and special keys alike.
constexpr int num_key_codes = WSK_LAST + 1;

struct named_key {
    const char* name;
    int code;
    int special;
};

// Ordinary keys carry their ASCII codes and special keys the WSK_ codes, so a code means nothing
// without its flag. The function keys rely on WSK_F1 to WSK_F1 + 11 being consecutive.
const named_key key_names[] = {
    {"f1", WSK_F1, 1},       {"f2", WSK_F1 + 1, 1},   {"f3", WSK_F1 + 2, 1},    {"f4", WSK_F1 + 3, 1},
    {"f5", WSK_F1 + 4, 1},   {"f6", WSK_F1 + 5, 1},   {"f7", WSK_F1 + 6, 1},    {"f8", WSK_F1 + 7, 1},
    {"f9", WSK_F1 + 8, 1},   {"f10", WSK_F1 + 9, 1},  {"f11", WSK_F1 + 10, 1},  {"f12", WSK_F1 + 11, 1},
    {"left", WSK_LEFT, 1},   {"up", WSK_UP, 1},       {"right", WSK_RIGHT, 1},  {"down", WSK_DOWN, 1},
    {"page_up", WSK_PAGEUP, 1},       {"page_down", WSK_PAGEDOWN, 1},
    {"home", WSK_HOME, 1},            {"end", WSK_END, 1},
    {"insert", WSK_INSERT, 1},
    {"right_shift", WSK_RSHIFT, 1},   {"left_shift", WSK_LSHIFT, 1},
    {"right_ctrl", WSK_RCTRL, 1},     {"left_ctrl", WSK_LCTRL, 1},
    {"right_alt", WSK_RALT, 1},       {"left_alt", WSK_LALT, 1},
    {"tab", 9, 0},           {"space", 32, 0},        {"backspace", 8, 0},      {"enter", 13, 0},
    {"delete", 127, 0},      {"escape", 27, 0},
};

using handler_table = std::array<winsys_key_func, num_key_codes>;

std::vector<keymap_entry> keymap;

struct pad_binding {
    int mode;
    int input;
    key_list_func key_func;
    std::string fallback;
};
std::vector<pad_binding> pad_bindings;
// The mode each pad input's press was delivered in, no_mode when it was not.
std::array<int, WSP_COUNT> pad_press_mode = [] {
    std::array<int, WSP_COUNT> modes{};
    // Zero is mode_splash, so a zero-filled array would claim that every input had been pressed in
    // that mode.
    modes.fill(no_mode);
    return modes;
}();

constexpr key_code no_key{0, 0};
constexpr key_code return_key{'\r', 0}, escape_key{27, 0};
handler_table special_handlers{};
handler_table ordinary_handlers{};
// The mode the tables were last built for. Adding an entry does not reset it, so an entry added
// later for that same mode counts only from the next rebuild.
int built_mode = no_mode;

int lower_case_letter(int code)
{
    return (code >= 'A' && code <= 'Z') ? code - 'A' + 'a' : code;
}

const named_key* find_key_name(const std::string& name)
{
    for (const named_key& key : key_names) {
        if (strcasecmp(key.name, name.c_str()) == 0) return &key;
    }
    return nullptr;
}

std::vector<std::string> split_names(const std::string& list)
{
    constexpr const char* separators = " \t\n\r";
    std::vector<std::string> names;
    std::size_t start = list.find_first_not_of(separators);
    while (start != std::string::npos) {
        const std::size_t end = list.find_first_of(separators, start);
        // For the last name `end` is npos: the huge count makes substr stop at the end of the
        // string, and the search from npos then ends the loop.
        names.push_back(list.substr(start, end - start));
        start = list.find_first_not_of(separators, end);
    }
    return names;
}

bool applies_to_current_mode(const keymap_entry& entry)
{
    return entry.mode == game_state.mode || entry.mode == keymap_all_modes;
}

void bind(const std::vector<key_code>& keys, winsys_key_func handler)
{
    // Overwrites what the key had before, so of two entries naming the same key the later one in
    // the keymap wins.
    for (const key_code& key : keys) {
        handler_table& table = key.special ? special_handlers : ordinary_handlers;
        table[key.code] = handler;
    }
}

// The keys of a configurable entry: the configured list, or the fallback
// with a warning when the configured list names no key at all.
std::vector<key_code> configured_keys(const keymap_entry& entry)
{
    check_assertion(entry.key_func != nullptr, "No key_func for configurable key");
    const std::string configured = entry.key_func();
    std::vector<key_code> keys = parse_key_list(configured);
    // One recognised name is enough to keep the configured list: `foo a` binds just a, while `foo`
    // alone brings in the fallback.
    if (keys.empty()) {
        fprintf(stderr, "Glissora warning: key specification '%s' is unrecognized; using '%s' instead.\n",
                configured.c_str(), entry.keys.c_str());
        keys = parse_key_list(entry.keys);
        check_assertion(!keys.empty(), "couldn't insert keytable entry");
    }
    return keys;
}

void build_tables_for_current_mode()
{
    special_handlers.fill(nullptr);
    ordinary_handlers.fill(nullptr);

    // Default handlers first, so that every bound key overrides them
    // whatever the order the entries were added in.
    for (const keymap_entry& entry : keymap) {
        if (!applies_to_current_mode(entry) || entry.kind != keymap_default) continue;
        special_handlers.fill(entry.handler);
        ordinary_handlers.fill(entry.handler);
    }

    for (const keymap_entry& entry : keymap) {
        if (!applies_to_current_mode(entry)) continue;
        switch (entry.kind) {
        case keymap_configurable:
            bind(configured_keys(entry), entry.handler);
            break;
        case keymap_fixed: {
            const std::vector<key_code> keys = parse_key_list(entry.keys);
            check_assertion(!keys.empty(), "failed to insert keytable entries");
            bind(keys, entry.handler);
            break;
        }
        case keymap_default:
            break;
        default:
            code_not_reached();
        }
    }
    built_mode = game_state.mode;
}

// The menus' key for a pad input.
key_code menu_key_for_pad(int input)
{
    switch (input) {
    case WSP_A:
    case WSP_START: return return_key;
    case WSP_B: return escape_key;
    case WSP_UP: return {WSK_UP, 1};
    case WSP_DOWN: return {WSK_DOWN, 1};
    case WSP_LEFT: return {WSK_LEFT, 1};
    case WSP_RIGHT: return {WSK_RIGHT, 1};
    default: return no_key;
    }
}

// The first binding that matches the mode and input decides, unlike the key tables, where the last
// one does. The key list is read at each event, so a changed setting alters the translated key at
// once, while the handler tables wait for their rebuild.
key_code key_for_pad(int input)
{
    bool mode_binds_pad = false;
    for (const pad_binding& b : pad_bindings) {
        if (b.mode != game_state.mode) continue;
        // Set before the input is compared: a mode that binds just WSP_A gets nothing from WSP_B,
        // not the menus' escape.
        mode_binds_pad = true;
        if (b.input != input) continue;
        std::vector<key_code> keys = parse_key_list(b.key_func != nullptr ? b.key_func() : b.fallback);
        if (keys.empty()) keys = parse_key_list(b.fallback);
        return keys.empty() ? no_key : keys.front();
    }
    return mode_binds_pad ? no_key : menu_key_for_pad(input);
}

}  // namespace

int add_keymap_entry(int mode, int kind, const std::string& keys, key_list_func key_func, winsys_key_func handler)
{
    if (keymap.size() >= static_cast<std::size_t>(max_keymap_entries)) return 1;
    keymap.push_back({mode, kind, keys, key_func, handler});
    return 0;
}

void bind_keys(int mode, int kind, const std::string& keys, key_list_func key_func, winsys_key_func handler)
{
    // The entry is added inside the assertion's argument, so that argument must always be
    // evaluated.
    check_assertion(add_keymap_entry(mode, kind, keys, key_func, handler) == 0, "out of keymap entries");
}

std::vector<key_code> parse_key_list(const std::string& list)
{
    const std::vector<std::string> names = split_names(list);
    std::vector<key_code> keys;
    keys.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); i++) {
        const std::string& name = names[i];
        if (name.size() == 1) {
            keys.push_back({lower_case_letter(static_cast<unsigned char>(name[0])), 0});
        } else if (const named_key* key = find_key_name(name)) {
            keys.push_back({key->code, key->special});
        } else if (i > 0) {
            fprintf(stderr, "Glissora warning: Unrecognized key '%s'\n", name.c_str());
        }
    }
    return keys;
}

std::string key_code_name(const key_code& key)
{
    // Code 32 is found here as `space`; the character itself could not be read back, since blanks
    // separate the names.
    for (const named_key& named : key_names) {
        if (named.code == key.code && named.special == key.special) return named.name;
    }
    if (key.special == 0 && key.code > ' ' && key.code < 127) {
        return std::string(1, static_cast<char>(lower_case_letter(key.code)));
    }
    return {};
}

void dispatch_key(int key, int special, int release, int x, int y)
{
    // The old mode stays current until run_frame switches, so without this test it would go on
    // receiving keys after a request to leave it. Releases are dropped as well.
    if (mode_change_pending()) return;
    if (game_state.mode != built_mode) build_tables_for_current_mode();

    // Letters are bound in lower case, so A (65) finds the handler of a (97), and the handler is
    // given 97.
    key = lower_case_letter(key);
    if (key < 0 || key >= num_key_codes) return;
    const winsys_key_func handler = special ? special_handlers[key] : ordinary_handlers[key];
    if (handler != nullptr) handler(key, special, release, x, y);
}

void bind_pad_input(int mode, int input, key_list_func key_func, const std::string& fallback)
{
    check_assertion(input >= 0 && input < WSP_COUNT, "no such pad input");
    pad_bindings.push_back({mode, input, key_func, fallback});
}

void dispatch_pad_input(int input, int release, int repeat, int x, int y)
{
    if (input < 0 || input >= WSP_COUNT) return;
    int& press_mode = pad_press_mode[input];
    // A press delivered in mode_paused (8) is recorded as 8; after a switch to mode_racing (6) its
    // repeats find 8 against 6 and stop here until a new press.
    if (repeat && (press_mode != game_state.mode || release)) return;
    const key_code key = key_for_pad(input);
    if (release) press_mode = no_mode;
    else if (!repeat) press_mode = key.code != 0 && !mode_change_pending() ? game_state.mode : no_mode;
    // A release goes on whatever became of its press, so a handler may see a release without one.
    if (key.code != 0) dispatch_key(key.code, key.special, release, x, y);
}

void install_keyboard_dispatch()
{
    winsys_set_key_handler(dispatch_key);
    winsys_set_pad_handler(dispatch_pad_input);
}

void clear_keymap()
{
    keymap.clear();
    pad_bindings.clear();
    pad_press_mode.fill(no_mode);
    special_handlers.fill(nullptr);
    ordinary_handlers.fill(nullptr);
    // With this back at no_mode, the next key in a real mode rebuilds the tables from the entries
    // added since.
    built_mode = no_mode;
}
