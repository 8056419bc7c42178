// Keyboard bindings. Every game mode adds keymap entries at start-up: fixed
// keys, keys taken from a configuration parameter (with fixed fallback keys),
// or every key at once. The dispatcher turns the current mode's entries into
// two lookup tables on the first key after a mode change and then calls the
// bound handler for each press and release.
#pragma once

#include <string>
#include <vector>

#include "runtime/winsys.h"

// The mode of an entry that applies in every mode.
constexpr int keymap_all_modes = -2;

enum keymap_kind {
    keymap_fixed = 0,         // `keys` is the key list
    keymap_configurable = 1,  // key_func gives the key list, `keys` is the fallback
    keymap_default = 2,       // the handler receives every key not bound otherwise
};

// Returns the configured key list, as a rule a configuration getter such as
// config_get_turn_left_key.
using key_list_func = std::string (*)();

struct keymap_entry {
    int mode = keymap_all_modes;
    int kind = keymap_fixed;
    std::string keys;
    key_list_func key_func = nullptr;
    winsys_key_func handler = nullptr;
};

// The keymap holds at most this many entries.
constexpr int max_keymap_entries = 1000;

// Appends an entry; returns 1 without adding it when the keymap is full,
// else 0.
int add_keymap_entry(int mode, int kind, const std::string& keys, key_list_func key_func, winsys_key_func handler);

// add_keymap_entry for callers that cannot go on without the binding: a
// full keymap is the internal check "out of keymap entries".
void bind_keys(int mode, int kind, const std::string& keys, key_list_func key_func, winsys_key_func handler);

struct key_code {
    int code;
    int special;  // 1 for the special keys (arrows, function keys, ...)
    bool operator==(const key_code&) const = default;
};

// Parses a list of key names separated by white space. A one-character name
// is that character's key (letters in lower case); longer names such as
// "space", "left" or "f1" are looked up ignoring case. An unknown first name
// is skipped silently, an unknown later one with the warning
// "Glissora warning: Unrecognized key '<name>'" on the error stream.
std::vector<key_code> parse_key_list(const std::string& list);

// The name parse_key_list reads back as the key: its name in the table
// ("space", "left", "f1"), else the character of a printable ordinary key;
// empty for a key that has no name (the keypad, caps lock, ...).
std::string key_code_name(const key_code& key);

// The window layer's key handler. Keys arriving while a mode change is
// pending are dropped. Configurable entries read their key lists whenever
// the tables are rebuilt, so a changed binding takes effect at the next mode
// change. Keys without a binding, or outside the key-code range, are dropped.
void dispatch_key(int key, int special, int release, int x, int y);

// A game controller's inputs (winsys.h's WSP_*) reach the modes as keys.
// In a mode without pad bindings they are the menus' keys: the directions
// are the arrows (their repeats too), A and Start return, B escape, the
// rest nothing. A mode that binds pad inputs reads the pad itself: only the
// inputs it binds press a key, the first one of the configured list (of the
// fallback when the configured list names none).
void bind_pad_input(int mode, int input, key_list_func key_func, const std::string& fallback);

// The window layer's pad handler: the key, when there is one, goes through
// dispatch_key. A repeat reaches the mode only when the press it repeats
// did, in the same mode, so a direction held into another mode does not
// act there by itself.
void dispatch_pad_input(int input, int release, int repeat, int x, int y);

// Installs dispatch_key and dispatch_pad_input as the window layer's key
// and pad handlers.
void install_keyboard_dispatch();

// Forgets every entry, pad binding and the built tables (a fresh keymap for
// tests).
void clear_keymap();
