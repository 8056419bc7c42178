/*
 * Runs the screen where the player picks an event and one of its cups before going on to the race
 * selection. The shown event decides which cups are listed, and the shown pair decides the status
 * line and whether Continue is enabled. Changes in the list boxes reach that pair through their
 * callbacks, and the loop reads it back from the boxes each frame before drawing. Continue writes
 * the chosen names into game_state and requests the next mode. The widgets live from init to term,
 * while the shown pair outlasts them.
 */
#include "screens/event_select.h"

#include <algorithm>
#include <string_view>

#include <GL/gl.h>

#include "audio/audio.h"
#include "config/config.h"
#include "foundation/diag.h"
#include "race/course_mgr.h"
#include "render/gl_util.h"
#include "render/textures.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/keyboard.h"
#include "screens/menu_screen.h"
#include "ui/ui_mgr.h"

namespace {

constexpr double button_width = 150;
constexpr double button_height = 40;
constexpr double list_width = 408;
constexpr double list_height = 44;
constexpr int initial_lives = 4;

std::string_view event_label(const event_data& event) { return event.name; }
std::string_view cup_label(const cup_data& cup) { return cup.name; }

// Kept between visits, so "Back" from the race selection shows the same.
event_node* shown_event = nullptr;
// Points into the shown event's own cup list, so it must change whenever shown_event does; null
// when there is no event or the event has no cups.
cup_node* shown_cup = nullptr;

struct event_select_widgets {
    widget_ptr<button> back, next;
    widget_ptr<listbox> events, cups;
};
event_select_widgets widgets;

// The cup to offer in an event: the one after the last completed cup (the
// last completed itself when it ends the event), else the first.
cup_node* cup_to_offer(event_node* event)
{
    if (event == nullptr) return nullptr;
    cup_node* last = get_last_completed_cup(&event->data);
    if (last == nullptr) return event->data.cups.head;
    // With cups A, B and C, B completed last offers C, and C completed last offers C again.
    return last->next != nullptr ? last->next : last;
}

listbox_items cup_items(event_node* event)
{
    return event != nullptr ? listbox_items_of<cup_data, cup_label>(&event->data.cups) : listbox_items{};
}

// A cup already won may be entered again; otherwise only the next one in turn is open.
bool cup_may_be_entered()
{
    if (shown_event == nullptr || shown_cup == nullptr) return false;
    return is_cup_complete(&shown_event->data, shown_cup) || is_cup_next(&shown_event->data, shown_cup);
}

void update_continue() { button_set_enabled(widgets.next.get(), cup_may_be_entered()); }

void event_changed(listbox* lb, void*)
{
    shown_event = listbox_current<event_data>(lb);
    // The new event's cups must be in the box before one of them is made current. The offered cup
    // is chosen from the same event, so list and selection agree.
    listbox_set_item_list(widgets.cups.get(), cup_items(shown_event));
    shown_cup = cup_to_offer(shown_event);
    listbox_set_current_item(widgets.cups.get(), shown_cup);
    update_continue();
    ui_set_dirty();
}

void cup_changed(listbox* lb, void*)
{
    shown_cup = listbox_current<cup_data>(lb);
    update_continue();
}

void back_clicked(button*, void*)
{
    request_game_mode(mode_game_type_select);
    ui_set_dirty();
}

void continue_clicked(button*, void*)
{
    // The selection is taken from the boxes themselves, and either may be empty, in which case
    // nothing is stored and the screen stays.
    event_node* event = listbox_current<event_data>(widgets.events.get());
    cup_node* cup = listbox_current<cup_data>(widgets.cups.get());
    if (event == nullptr || cup == nullptr) return;
    game_state.current_event = event->data.name;
    game_state.current_cup = cup->data.name;
    // Set on every Continue, so entering a cup, even the same one again, starts with 4 lives.
    game_state.players[0].lives = initial_lives;
    request_game_mode(mode_race_select);
    ui_set_dirty();
}

// Says once per visit what is missing, for those who wrote the events.
void warn_about_missing_items()
{
    if (get_event_list()->head == nullptr) {
        print_warning(10, "There are no events to enter");
        return;
    }
    for (event_node* e = get_event_list()->head; e != nullptr; e = e->next) {
        if (e->data.cups.head == nullptr) print_warning(10, "Event `%s' has no cups", e->data.name.c_str());
    }
}

// Whether the event and cup shown last are still those of the lists.
bool shown_items_known()
{
    // The remembered pointers are only compared with nodes of the current lists, not followed, so
    // the test works even if the lists have changed since. The cup must also belong to that same
    // event.
    for (event_node* e = get_event_list()->head; e != nullptr; e = e->next) {
        if (e != shown_event) continue;
        for (cup_node* c = e->data.cups.head; c != nullptr; c = c->next) {
            if (c == shown_cup) return true;
        }
    }
    return false;
}

void event_select_init()
{
    install_menu_handlers();
    // Only a return from the race selection keeps the old choice; arriving from elsewhere starts
    // at the first event and its offered cup.
    const bool came_back = game_state.prev_mode == mode_race_select && shown_items_known();
    if (!came_back) {
        shown_event = get_event_list()->head;
        shown_cup = cup_to_offer(shown_event);
    }
    warn_about_missing_items();

    widgets.back.reset(create_menu_button("Back", button_width, button_height));
    button_set_click_callback(widgets.back.get(), back_clicked, nullptr);
    widgets.next.reset(create_menu_button("Continue", button_width, button_height));
    button_set_click_callback(widgets.next.get(), continue_clicked, nullptr);
    button_set_visible(widgets.back.get(), true);
    button_set_visible(widgets.next.get(), true);

    // The shown pair has to be settled before this point, since the cup box is filled from
    // shown_event and both boxes start on the remembered items.
    widgets.events.reset(listbox_create({0, 0}, list_width, list_height, "listbox_item",
                                        listbox_items_of<event_data, event_label>(get_event_list())));
    listbox_set_current_item(widgets.events.get(), shown_event);
    listbox_set_item_change_callback(widgets.events.get(), event_changed, nullptr);
    widgets.cups.reset(listbox_create({0, 0}, list_width, list_height, "listbox_item", cup_items(shown_event)));
    listbox_set_current_item(widgets.cups.get(), shown_cup);
    listbox_set_item_change_callback(widgets.cups.get(), cup_changed, nullptr);
    listbox_set_visible(widgets.events.get(), true);
    listbox_set_visible(widgets.cups.get(), true);

    // Needs both the Continue button and the shown pair, so it comes after they are set up.
    update_continue();
    play_music("start_screen");
}

// Draws the first 0.6875 of the texture in each direction over the given rectangle. Without a
// binding the texture name stays 0, GL's default texture.
void draw_icon(const std::string* binding, double x0, double y0, double x1, double y1)
{
    GLuint texture = 0;
    if (binding != nullptr) get_texture_binding(*binding, &texture);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2d(x0, y0);
    glTexCoord2f(0.6875f, 0);
    glVertex2d(x1, y0);
    glTexCoord2f(0.6875f, 0.6875f);
    glVertex2d(x1, y1);
    glTexCoord2f(0, 0.6875f);
    glVertex2d(x0, y1);
    glEnd();
}

// The null tests come first because the later ones follow both pointers. The last message goes
// with a disabled Continue, the two before it with an enabled one, matching cup_may_be_entered.
const char* cup_status()
{
    if (shown_event == nullptr) return "There are no events to enter";
    if (shown_cup == nullptr) return "This event has no cups";
    if (is_cup_complete(&shown_event->data, shown_cup)) return "You've won this cup!";
    if (is_cup_next(&shown_event->data, shown_cup)) return "You must complete this cup next";
    return "You cannot enter this cup yet";
}

void event_select_loop(double time_step)
{
    const int w = gui_width(), h = gui_height();
    const int half = w / 2;
    begin_menu_frame(time_step, false);

    // b is the base line of the middle block, whose title hangs from b + 310. At height 480 the
    // top is min(352, 395) = 352 and b is 42; at 600 it is min(472, 455) = 455 and b is 145.
    const double b = std::min(h - 128, h / 2 + 155) - 310;
    // Each row is a 44 wide icon, a gap of 8 and a 408 wide box: 460 in all, from half - 230 to
    // half + 230.
    const double left = half - 230;
    button_set_position(widgets.back.get(), {half - 99 - button_get_width(widgets.back.get()) / 2, 42});
    button_set_position(widgets.next.get(), {half + 99 - button_get_width(widgets.next.get()) / 2, 42});
    listbox_set_position(widgets.events.get(), {half - 178.0, b + 193});
    listbox_set_position(widgets.cups.get(), {half - 178.0, b + 103});

    shown_event = listbox_current<event_data>(widgets.events.get());
    shown_cup = listbox_current<cup_data>(widgets.cups.get());
    if (shown_event != nullptr) {
        draw_icon(&event_icon_binding(shown_event->data), left, b + 193, half - 186, b + 237);
    }
    if (shown_cup != nullptr) draw_icon(&cup_icon_binding(shown_cup->data), left, b + 103, half - 186, b + 147);

    draw_text_centred_below("menu_label", "Select event and cup", half, b + 310);
    text_size event_size;
    if (measure_text("event_and_cup_label", "Event:", &event_size)) {
        // Both labels use the descent of "Event:", which puts their lower edges 5 above their
        // boxes: the event box ends at b + 237 and its label starts at b + 242.
        draw_text("event_and_cup_label", "Event:", left, b + 242 + event_size.descent);
        draw_text("event_and_cup_label", "Cup:", left, b + 152 + event_size.descent);
    }
    text_size status_size;
    const char* status = cup_status();
    if (measure_text("cup_status", status, &status_size)) {
        draw_text("cup_status", status, half - status_size.width / 2.0, b + 70);
    }
    end_menu_frame();
}

void event_select_term()
{
    // Drops the widgets but leaves shown_event and shown_cup for the next visit.
    widgets = {};
}

// Up and down step through the cups, left and right through the events. Return and Escape act as
// clicks on Continue and Back, so keyboard and mouse share the same callbacks.
void event_select_key(int key, int special, int release, int, int)
{
    if (release != 0) return;
    if (special != 0) {
        switch (key) {
        case WSK_UP: listbox_goto_prev_item(widgets.cups.get()); break;
        case WSK_DOWN: listbox_goto_next_item(widgets.cups.get()); break;
        case WSK_LEFT: listbox_goto_prev_item(widgets.events.get()); break;
        case WSK_RIGHT: listbox_goto_next_item(widgets.events.get()); break;
        default: break;
        }
    } else if (key == '\r') {
        button_simulate_mouse_click(widgets.next.get());
        ui_set_dirty();
    } else if (key == 27) {
        button_simulate_mouse_click(widgets.back.get());
        ui_set_dirty();
    }
    ui_check_dirty();
}

}  // namespace

event_select_view get_event_select_view()
{
    event_select_view view;
    if (shown_event != nullptr) view.event = shown_event->data.name;
    if (shown_cup != nullptr) view.cup = shown_cup->data.name;
    view.status = cup_status();
    // Outside the mode there is no button to ask, so continue_enabled keeps its default.
    if (widgets.next != nullptr) view.continue_enabled = button_is_enabled(widgets.next.get());
    return view;
}

void register_event_select()
{
    bind_keys(mode_event_select, keymap_default, "", nullptr, event_select_key);
    register_game_mode(mode_event_select, event_select_init, event_select_loop, event_select_term);
}
