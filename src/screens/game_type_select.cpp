/*
 * Shows the main menu as a column of buttons and turns a choice into a request for the next mode.
 * The mouse, the return key and the letter keys for the first four entries all end in the same
 * click callback, which finds its entry in the number attached to the button. The buttons exist
 * only between the init and term functions, and the loop places them anew in each frame to follow
 * the window size.
 */
#include "screens/game_type_select.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include "audio/audio.h"
#include "config/config.h"
#include "render/gl_util.h"
#include "runtime/keyboard.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/winsys.h"
#include "screens/menu_screen.h"
#include "ui/ui_mgr.h"

namespace {

constexpr double button_width = 300;
constexpr double button_height = 40;
constexpr int button_gap = 16;
// The block's top stays where it was with four buttons (their 210 units
// high); the fifth hangs below.
constexpr int top_block_height = 210;

// The order serves as array index, callback number and place from top to bottom, so labels must
// keep to it.
enum menu_entry { enter_event, practice, credits, options, quit, num_entries };
constexpr const char* labels[num_entries] = {"Enter an event", "Practice", "Credits", "Options", "Quit"};

std::array<widget_ptr<button>, num_entries> buttons;
game_quit_func quit_game = winsys_quit;
// The button the arrow keys have moved to; return chooses it.
int focused = enter_event;

void focus(int entry)
{
    // Wraps at both ends: -1 becomes 4 (Quit) and 5 becomes 0. Adding num_entries first keeps the
    // remainder from going negative.
    focused = (entry + num_entries) % num_entries;
    for (int i = 0; i < num_entries; i++) button_set_highlight(buttons[i].get(), i == focused);
}

void choose_game(int practice_mode, int next_mode)
{
    // Event and cup are emptied so that a choice from an earlier visit does not carry over into
    // the next screen.
    game_state.current_event.clear();
    game_state.current_cup.clear();
    game_state.practice_mode = practice_mode;
    request_game_mode(next_mode);
    ui_set_dirty();
}

void clicked(button*, void* data)
{
    switch (static_cast<menu_entry>(reinterpret_cast<std::intptr_t>(data))) {
    case enter_event: choose_game(0, mode_event_select); break;
    case practice: choose_game(1, mode_race_select); break;
    case credits:
        request_game_mode(mode_credits);
        ui_set_dirty();
        break;
    case options:
        request_game_mode(mode_settings);
        ui_set_dirty();
        break;
    case quit:
    // No button carries num_entries; the label only completes the switch over the enumeration.
    case num_entries: quit_game(0); break;
    }
}

void game_type_select_init()
{
    install_menu_handlers();
    for (int i = 0; i < num_entries; i++) {
        buttons[i].reset(create_menu_button(labels[i], button_width, button_height));
        button_set_click_callback(buttons[i].get(), clicked, reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
        button_set_visible(buttons[i].get(), true);
    }
    focus(enter_event);
    play_music("start_screen");
}

void game_type_select_loop(double time_step)
{
    const int w = gui_width(), h = gui_height();
    begin_menu_frame(time_step, false);

    // A window 768 high gives min(640, 202 + 210) = 412. Below a height of about 388 the first
    // term takes over and keeps the block 128 units under the upper edge.
    double top = std::min(h - 128, static_cast<int>(0.4 * h - 105) + top_block_height);
    for (const auto& b : buttons) {
        // Positions name the lower edge, so the height comes off first: from 412, a button 40 high
        // sits at 372 and the next one starts from 356.
        top = static_cast<int>(top - button_get_height(b.get()));
        button_set_position(b.get(), {w / 2 - button_get_width(b.get()) / 2, top});
        top -= button_gap;
    }
    end_menu_frame();
}

void game_type_select_term()
{
    for (auto& b : buttons) b.reset();
}

void game_type_select_key(int key, int special, int release, int, int)
{
    if (release == 0 && special != 0) {
        if (key == WSK_UP) focus(focused - 1);
        if (key == WSK_DOWN) focus(focused + 1);
    } else if (release == 0) {
        switch (std::tolower(key)) {
        // Simulating a click keeps keys and mouse on one path; the letters act at once without
        // moving the highlight.
        case '\r': button_simulate_mouse_click(buttons[focused].get()); break;
        case 'e': button_simulate_mouse_click(buttons[enter_event].get()); break;
        case 'p': button_simulate_mouse_click(buttons[practice].get()); break;
        case 'c': button_simulate_mouse_click(buttons[credits].get()); break;
        case 'o': button_simulate_mouse_click(buttons[options].get()); break;
        // Escape goes to Quit, so that one escape too many does not end
        // the game; on Quit it quits.
        case 27:
            if (focused != quit) {
                focus(quit);
                break;
            }
            quit_game(0);
            break;
        case 'q': quit_game(0); break;
        default: break;
        }
    }
    winsys_request_redisplay();
}

}  // namespace

// Null brings back winsys_quit, so quit_game can be called without a check.
void set_game_quit_func(game_quit_func quit) { quit_game = quit != nullptr ? quit : winsys_quit; }

void register_game_type_select()
{
    bind_keys(mode_game_type_select, keymap_default, "", nullptr, game_type_select_key);
    register_game_mode(mode_game_type_select, game_type_select_init, game_type_select_loop, game_type_select_term);
}
