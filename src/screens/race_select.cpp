/*
 * Runs the screen where a cup race or a practice course is chosen, and books the result when the
 * player comes back from one. On entry it finds the event and cup, keeps the old selection or
 * starts afresh, books a finished race, and only then builds the widgets from the outcome. After
 * that the list's callback writes the choice into sel, from which the button, description, panel
 * and preview are worked out. fill_current_race copies the choice to game_state.current_race
 * before loading is asked for. sel outlives the widgets, so a cup goes on from one visit to the
 * next.
 */
#include "screens/race_select.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

#include <GL/gl.h>

#include "audio/audio.h"
#include "config/config.h"
#include "foundation/diag.h"
#include "race/course_mgr.h"
#include "race/save.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "render/textures.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/keyboard.h"
#include "screens/game_logic_util.h"
#include "screens/loading.h"
#include "screens/menu_screen.h"
#include "ui/ui_mgr.h"

namespace {

constexpr double button_width = 150;
constexpr double button_height = 40;
constexpr double list_width = 460;
constexpr double list_height = 44;
constexpr double description_width = 312;
constexpr double description_height = 107;
constexpr double toggle_size = 32;
constexpr int shown_lives = 4;
// In practice these stand in for the event and cup names, so its results are saved under keys of
// their own.
constexpr const char* practice_event = "__Practice_Event__";
constexpr const char* practice_cup = "__Practice_Cup__";
// Indexed by a race's conditions (0 to 2) and appended to a course name to find its picture, so
// order and spelling must match the names load_previews in player_courses.cpp binds.
constexpr const char* condition_names[] = {"sunny", "cloudy", "night"};

using course_node = list_elem<open_course_data>;

std::string_view race_label(const race_data& race) { return race.name; }
std::string_view course_label(const open_course_data& course) { return course.name; }

// The values index toggle_designs, the toggle widgets and toggle_at, so toggle_designs must keep
// this order. The order on screen is set apart, in race_select_loop.
enum toggle_kind { toggle_mirror, toggle_conditions, toggle_wind, toggle_snow, num_toggles };

struct toggle_design {
    const char* binding;
    // Two or three; create_toggles chooses the parts of the picture by it.
    int states;
    char key;   // its shortcut, 0 for none
};
constexpr toggle_design toggle_designs[num_toggles] = {
    {"mirror_button", 2, 'm'},
    {"conditions_button", 3, 'c'},
    {"wind_button", 2, 'w'},
    {"snow_button", 2, 's'},
};

// Kept between visits: coming back from a race continues the cup.
struct selection_state {
    // Event and cup are null in practice and looked up by name on each entry otherwise, so code
    // that reads them must rule out practice first.
    event_node* event = nullptr;
    cup_node* cup = nullptr;
    const void* selected = nullptr;   // a race_node, or in practice a course_node
    race_node* last_won = nullptr;    // the furthest race won in this visit of the cup
    // Set when the cup's last race is won or the saved games say it was. From then on its races
    // can be run in any order, cost no lives and take the toggles' settings.
    bool cup_complete = false;
    bool booked_by_retry = false;     // a retry booked the race and sent the player here
};
selection_state sel;

// Filled by race_select_init and emptied by race_select_term. Code that can run outside the screen
// tests a pointer here first.
struct race_select_widgets {
    widget_ptr<button> back, race;
    widget_ptr<listbox> races;
    widget_ptr<textarea> description;
    std::array<widget_ptr<ssbutton>, num_toggles> toggles;
};
race_select_widgets widgets;

// The preview binding, rebuilt in place each frame.
std::string preview_binding;
// The race whose missing results were last reported, so the warning is
// said once rather than every frame.
const void* warned_race = nullptr;

bool practice() { return game_state.practice_mode != 0; }
player_state& local_player() { return game_state.players[0]; }

race_node* selected_race()
{
    // The const comes only from the listbox's item type; the node belongs to the cup's own list,
    // which is not const.
    return practice() ? nullptr : const_cast<race_node*>(static_cast<const race_node*>(sel.selected));
}

const course_node* selected_course()
{
    return practice() ? static_cast<const course_node*>(sel.selected) : nullptr;
}

std::string_view selected_name()
{
    // The shown name, under which results are saved. The view points into the selected node, so it
    // is no good once that node is gone.
    if (sel.selected == nullptr) return {};
    return practice() ? std::string_view(selected_course()->data.name) : std::string_view(selected_race()->data.name);
}

const std::string* selected_course_name()
{
    // The name the course is loaded by, used for pictures and load failures. It can differ from
    // the shown name given by selected_name.
    if (sel.selected == nullptr) return nullptr;
    return practice() ? &selected_course()->data.course : &selected_race()->data.course;
}

const char* selected_description()
{
    if (sel.selected == nullptr) return "";
    return practice() ? selected_course()->data.description.c_str() : selected_race()->data.description.c_str();
}

listbox_items race_items()
{
    if (practice()) return listbox_items_of<open_course_data, course_label>(get_open_course_list());
    return listbox_items_of<race_data, race_label>(&sel.cup->data.races);
}

bool selected_in_list()
{
    // Compares addresses only and never looks into the selection, so it can be asked about one
    // left over from another cup or from practice.
    const listbox_items items = race_items();
    for (const void* e = items.head(items.list); e != nullptr; e = items.next(e)) {
        if (e == sel.selected) return true;
    }
    return false;
}

// One pointer answers for all, since create_toggles makes them together. They exist in practice
// and in a cup that was complete on entry; toggle_state may only be called when they do.
bool toggles_exist() { return widgets.toggles[0] != nullptr; }

int toggle_state(toggle_kind kind) { return ssbutton_get_state(widgets.toggles[kind].get()); }

// The race that may be run next in a cup not yet complete: the first, or
// the one right after the last race won.
bool is_next_race(race_node* race)
{
    // The comparison gives 1 just for the race right after the first one passed. With the second
    // race won last, the third qualifies; the second itself and the fourth do not.
    if (sel.last_won == nullptr) return race == sel.cup->data.races.head;
    return compare_race_positions(&sel.cup->data, sel.last_won, race) == 1;
}

bool selected_course_failed()
{
    const std::string* course = selected_course_name();
    return course != nullptr && course_failed_to_load(*course);
}

void update_race_button()
{
    // Booking runs before the widgets are made, and also from book_race_for_retry, so there may be
    // no button yet. race_select_init calls this again once there is one.
    if (widgets.race == nullptr) return;
    bool enabled;
    // A course that failed to load is barred first, which holds in practice and in a complete cup
    // too.
    if (sel.selected == nullptr || selected_course_failed()) {
        enabled = false;
    } else if (practice() || sel.cup_complete) {
        enabled = true;
    } else {
        // In an unfinished cup a race already won cannot be run again: only the next one counts,
        // and only with a life left.
        enabled = local_player().lives >= 1 && is_next_race(selected_race());
    }
    button_set_enabled(widgets.race.get(), enabled);
}

void fill_current_race()
{
    race_data& race = game_state.current_race;
    if (sel.selected == nullptr) return;
    if (practice()) {
        const open_course_data& course = selected_course()->data;
        // Emptied first, so that nothing of the race run before, such as its requirements, stays
        // behind in the fields practice does not set.
        race = {};
        race.course = course.course;
        race.name = course.name;
        race.description = course.description;
        race.time_req[0] = course.par_time;
    } else {
        race = selected_race()->data;
        // Until the cup is complete the race keeps its own light, wind, snow and mirroring. The
        // toggles override them only afterwards.
        if (!(sel.cup_complete && toggles_exist())) return;
    }
    if (!toggles_exist()) return;
    race.mirrored = toggle_state(toggle_mirror);
    race.conditions = toggle_state(toggle_conditions);
    race.windy = toggle_state(toggle_wind);
    race.snowing = toggle_state(toggle_snow);
}

void set_toggles_from(const race_data& race)
{
    ssbutton_set_state(widgets.toggles[toggle_mirror].get(), race.mirrored != 0);
    // A value outside the three states shows as the nearest one: 5 becomes 2.
    ssbutton_set_state(widgets.toggles[toggle_conditions].get(), std::clamp(race.conditions, 0, 2));
    ssbutton_set_state(widgets.toggles[toggle_wind].get(), race.windy != 0);
    ssbutton_set_state(widgets.toggles[toggle_snow].get(), race.snowing != 0);
}

// ---------------------------------------------------------------- booking

void won_race_update()
{
    check_assertion(!practice(), "Tried to update for won race in practice mode");
    race_node* race = selected_race();
    // last_won only moves forward: winning the furthest race again, or one before it, leaves the
    // cup's progress as it is.
    if (sel.last_won != nullptr && compare_race_positions(&sel.cup->data, sel.last_won, race) < 1) {
        update_race_button();
        return;
    }
    sel.last_won = race;
    // The last race can only be reached by winning those before it, so winning it completes the
    // cup, which is saved per player, event and difficulty.
    if (race == sel.cup->data.races.tail) {
        sel.cup_complete = true;
        const player_state& player = local_player();
        set_saved_cup_completion(player.name, game_state.current_event, game_state.difficulty,
                                 game_state.current_cup);
        debug_message(DEBUG_GAME_LOGIC, "Cup %s completed", game_state.current_cup.c_str());
    }
    update_race_button();
}

// The result of the race just run: stored (in a cup not yet won every
// result replaces the saved one, elsewhere only a higher score), then a
// life taken or the next race unlocked.
void book_race_result()
{
    player_state& player = local_player();
    // An aborted race stores no result, but in an unfinished cup it still goes on to the win test
    // below, where it can cost a life.
    if (!game_state.race_aborted) {
        const std::string name(selected_name());
        const auto saved = get_saved_race_results(player.name, game_state.current_event, game_state.current_cup,
                                                  name, game_state.difficulty);
        // With 5000 saved and 4000 just scored, practice and a complete cup keep the 5000, while
        // an unfinished cup stores the 4000. On equal scores the first two keep the saved result.
        const bool keep = saved && (practice() || sel.cup_complete) && saved->score >= player.score;
        if (!keep) {
            set_saved_race_results(player.name, game_state.current_event, game_state.current_cup, name,
                                   game_state.difficulty, {game_state.time, player.herring, player.score});
        }
    }
    if (practice() || sel.cup_complete) return;

    if (was_current_race_won()) {
        won_race_update();
        race_node* race = selected_race();
        // After the last race there is no next one, and the selection stays where it is.
        if (race != sel.cup->data.races.tail) sel.selected = race->next;
    } else {
        player.lives--;
    }
    debug_message(DEBUG_GAME_LOGIC, "Current lives: %d", player.lives);
}

// The race booked, and the saved games written at once: a game that ends
// without quitting (a crash, a kill, a power cut) keeps every race booked.
void book_finished_race()
{
    book_race_result();
    write_saved_games();
}

void start_fresh()
{
    sel.cup_complete = false;
    const listbox_items items = race_items();
    // An empty list has no head, so the selection becomes null; the functions that read it have an
    // answer for that.
    sel.selected = items.head(items.list);
    sel.last_won = nullptr;
    // Practice must leave here, because sel.event and sel.cup are null and are used below.
    if (practice()) {
        game_state.current_race = {};
        return;
    }
    if (sel.selected != nullptr) game_state.current_race = selected_race()->data;
    if (is_cup_complete(&sel.event->data, sel.cup)) {
        sel.cup_complete = true;
        // Taking the last race as won makes each race of the cup count as won, so the panel shows
        // best results throughout.
        sel.last_won = sel.cup->data.races.tail;
    }
}

// ---------------------------------------------------------------- widgets

void list_changed(listbox* lb, void*)
{
    // The selection is written first, because the calls below all read it.
    sel.selected = listbox_get_current_item(lb);
    textarea_set_text(widgets.description.get(), selected_description());
    // In a complete cup the toggles jump to the newly chosen race's own settings. In practice they
    // stay as the player set them.
    if (!practice() && sel.cup_complete && toggles_exist() && sel.selected != nullptr) {
        set_toggles_from(selected_race()->data);
    }
    update_race_button();
    ui_set_dirty();
    // Comes after the toggles are set, since in a complete cup it reads their states back into the
    // race.
    fill_current_race();
}

void back_clicked(button*, void*)
{
    request_game_mode(practice() ? mode_game_type_select : mode_event_select);
    ui_set_dirty();
}

void race_select_loop(double time_step);

void race_clicked(button* b, void*)
{
    // The highlighted button stays on screen while the course loads.
    button_set_highlight(b, true);
    // Draws one frame at once, with no time passing, so that the highlight is on screen before the
    // mode changes.
    race_select_loop(0);
    // Clicking a toggle calls nothing in this code, so its state reaches the race only here, just
    // before loading.
    fill_current_race();
    request_game_mode(mode_loading);
}

// Where this frame laid the toggles out.
std::array<point2, num_toggles> toggle_at{};

// Each practice toggle's key in its lower right corner, over it.
void draw_toggle_keys()
{
    for (int k = 0; k < num_toggles; k++) {
        // A one-letter string; a toggle without a shortcut gives an empty one and draws nothing.
        const char key[2] = {toggle_designs[k].key, 0};
        draw_text("race_requirements_label", key, toggle_at[k].x + toggle_size - 8, toggle_at[k].y + 1);
    }
}

void create_toggles()
{
    const colour4 white{1, 1, 1, 1};
    for (int k = 0; k < num_toggles; k++) {
        const toggle_design& design = toggle_designs[k];
        ssbutton* s = ssbutton_create({0, 0}, toggle_size, toggle_size, design.states);
        // Each state shows a quarter of one picture. With three states these are upper left, lower
        // right and upper right; with two they are upper left and upper right.
        if (design.states == 3) {
            ssbutton_set_state_image(s, 0, design.binding, {0, 0.5}, {0.5, 1}, white);
            ssbutton_set_state_image(s, 1, design.binding, {0.5, 0}, {1, 0.5}, white);
            ssbutton_set_state_image(s, 2, design.binding, {0.5, 0.5}, {1, 1}, white);
        } else {
            ssbutton_set_state_image(s, 0, design.binding, {0, 0.5}, {0.5, 1}, white);
            ssbutton_set_state_image(s, 1, design.binding, {0.5, 0.5}, {1, 1}, white);
        }
        widgets.toggles[k].reset(s);
    }
    // After a race this still holds the settings it was run with, so a returning player finds the
    // toggles as they were left.
    set_toggles_from(game_state.current_race);
    for (auto& t : widgets.toggles) ssbutton_set_visible(t.get(), true);
    // In a cup the toggles only show the settings of the chosen race and are not the player's to
    // change.
    if (!practice()) {
        for (auto& t : widgets.toggles) ssbutton_set_enabled(t.get(), false);
    }
}

void warn_if_empty()
{
    if (sel.selected != nullptr) return;
    if (practice()) print_warning(10, "There are no courses open for practice");
    else print_warning(10, "Cup `%s' has no races", sel.cup->data.name.c_str());
}

void race_select_init()
{
    install_menu_handlers();
    if (practice()) {
        game_state.current_cup = practice_cup;
        game_state.current_event = practice_event;
        sel.event = nullptr;
        sel.cup = nullptr;
        sel.last_won = nullptr;
    } else {
        // Looked up again on each entry, as the player may have chosen another event or cup since
        // the last visit.
        sel.event = find_event(game_state.current_event);
        check_assertion(sel.event != nullptr, "Couldn't find current event.");
        sel.cup = find_cup(&sel.event->data, game_state.current_cup);
        check_assertion(sel.cup != nullptr, "Couldn't find current cup.");
    }

    // Back from a race the selection is the one it was run from; back from
    // a course that failed to load it is kept as it was.
    const bool returning = game_state.prev_mode == mode_game_over || game_state.prev_mode == mode_loading ||
                           sel.booked_by_retry;
    // Where the player came from is not enough: the kept selection must also be in the list now
    // shown, or its pointer would belong to another cup.
    if (returning && sel.selected != nullptr && selected_in_list()) {
        // A race that a retry has booked is not booked again, which would take a second life for
        // one defeat. Coming from loading, no race was run and there is nothing to book.
        if (game_state.prev_mode == mode_game_over && !sel.booked_by_retry) book_finished_race();
    } else {
        start_fresh();
    }
    // Good for one entry only, so that the next race to end is booked here as usual.
    sel.booked_by_retry = false;
    warn_if_empty();
    warned_race = nullptr;

    widgets.back.reset(create_menu_button("Back", button_width, button_height));
    button_set_click_callback(widgets.back.get(), back_clicked, nullptr);
    widgets.race.reset(create_menu_button("Race!", button_width, button_height));
    button_set_click_callback(widgets.race.get(), race_clicked, nullptr);
    button_set_visible(widgets.back.get(), true);
    button_set_visible(widgets.race.get(), true);

    widgets.races.reset(listbox_create({0, 0}, list_width, list_height, "listbox_item", race_items()));
    // The selection is set before the callback is installed, so setting it cannot run list_changed
    // while there is no description widget yet.
    listbox_set_current_item(widgets.races.get(), sel.selected);
    listbox_set_item_change_callback(widgets.races.get(), list_changed, nullptr);
    listbox_set_visible(widgets.races.get(), true);

    widgets.description.reset(
        textarea_create({0, 0}, description_width, description_height, "race_description", nullptr));
    textarea_set_text(widgets.description.get(), selected_description());
    textarea_set_visible(widgets.description.get(), true);

    // Must come before fill_current_race, which in practice empties the current race and refills
    // it from the toggles; the other way round the earlier settings would be lost.
    if (practice() || sel.cup_complete) create_toggles();

    fill_current_race();
    update_race_button();
    play_music("start_screen");
}

void race_select_term()
{
    // Assigning an empty struct destroys the widgets through their owning pointers. sel is left
    // alone for the next visit.
    widgets = {};
}

// ---------------------------------------------------------------- drawing

void draw_lives(double x, double y)
{
    GLuint texture = 0;
    get_texture_binding("kiv_life", &texture);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1, 1, 1, 1);
    // With two lives, pictures 0 and 1 take the upper half and 2 and 3 the lower. More than four
    // lives still show as four. Each picture is 32 wide on a step of 36, which leaves a gap of 4.
    for (int i = 0; i < shown_lives; i++) {
        // The upper half of the picture is a life, the lower half a lost one.
        const float t0 = i < local_player().lives ? 0.5f : 0.0f, t1 = t0 + 0.5f;
        const double x0 = x + 36 * i;
        glBegin(GL_QUADS);
        glTexCoord2f(0, t0);
        glVertex2d(x0, y);
        glTexCoord2f(1, t0);
        glVertex2d(x0 + 32, y);
        glTexCoord2f(1, t1);
        glVertex2d(x0 + 32, y + 32);
        glTexCoord2f(0, t1);
        glVertex2d(x0, y + 32);
        glEnd();
    }
}

// What the panel shows, worked out apart from the drawing so that get_race_select_view can report
// the same header.
struct panel_content {
    const char* header = nullptr;   // none: nothing is drawn
    bool numbers = false;
    double time = 0;
    int herring = 0;
    int score = 0;
};

panel_content requirements_of(const race_data& race)
{
    // The requirements are arrays with one entry per difficulty. The header is left null for the
    // caller to set.
    const int d = game_state.difficulty;
    panel_content p;
    p.numbers = true;
    p.time = race.time_req[d];
    p.herring = race.herring_req[d];
    p.score = race.score_req[d];
    return p;
}

panel_content saved_result(const char* header)
{
    panel_content p;
    const auto saved = get_saved_race_results(local_player().name, game_state.current_event,
                                              game_state.current_cup, selected_name(), game_state.difficulty);
    // The null header tells the caller that nothing is saved: practice then draws no panel, and a
    // cup falls back on the requirements.
    if (!saved) return p;
    p.header = header;
    p.numbers = true;
    p.time = saved->time;
    p.herring = saved->herring;
    p.score = saved->score;
    return p;
}

// What the requirement panel says about the selected race.
panel_content panel_for_selection()
{
    panel_content p;
    // The order of the cases matters: each one relies on those above having been ruled out, and
    // the cup is not read until practice has returned.
    if (sel.selected == nullptr) {
        p.header = practice() ? "There are no courses to practise on." : "There are no races in this cup.";
        return p;
    }
    if (selected_course_failed()) {
        p.header = "This race's course couldn't be loaded.";
        return p;
    }
    if (practice()) return saved_result("Best result:");

    race_node* race = selected_race();
    // Asked before the lives are, so the result of a won race can be seen with no lives left. With
    // the third race won last, the first three come in here.
    if (sel.last_won != nullptr && compare_race_positions(&sel.cup->data, race, sel.last_won) >= 0) {
        const char* header = sel.cup_complete ? "Best result:" : "Race won! Your result:";
        p = saved_result(header);
        if (p.header == nullptr) {
            // The panel is worked out anew each frame, so the race is remembered once the warning
            // has been given.
            if (warned_race != race) {
                print_warning(10, "No saved results for race `%s'.  Using race minimum requirements.",
                              race->data.name.c_str());
                warned_race = race;
            }
            p = requirements_of(game_state.current_race);
            // requirements_of has just replaced the whole panel, header included, so the header is
            // put back.
            p.header = header;
        }
        return p;
    }
    if (local_player().lives < 1) {
        p.header = "You don't have any lives left.";
    } else if (is_next_race(race)) {
        // The current race is a copy of the selected one here, because fill_current_race runs on
        // each change of the list.
        p = requirements_of(game_state.current_race);
        p.header = "Needed to advance:";
    } else {
        p.header = "You can't enter this race yet.";
    }
    return p;
}

void draw_requirement_panel(double x, double y)
{
    const panel_content p = panel_for_selection();
    if (p.header == nullptr) return;
    font_binding *label = nullptr, *number = nullptr;
    // Both fonts are fetched before anything is drawn, so a missing one leaves out the whole panel
    // rather than half of it.
    if (!get_font_binding("race_requirements_label", &label) || !get_font_binding("race_requirements", &number)) {
        print_warning(10, "Couldn't get fonts for race requirements");
        return;
    }
    draw_text("race_requirements_label", p.header, x, y + 200);
    if (!p.numbers) return;

    const time_components t = get_time_components(p.time);
    char time_text[32], herring_text[16], score_text[16];
    // A time of 83.5 s reads 01:23.50; below, 7 herring read 007 and a score of 1250 reads 001250.
    std::snprintf(time_text, sizeof time_text, "%02d:%02d.%02d", t.minutes, t.seconds, t.hundredths);
    std::snprintf(herring_text, sizeof herring_text, "%03d", p.herring);
    std::snprintf(score_text, sizeof score_text, "%06d", p.score);
    const std::pair<font_binding*, const char*> pieces[] = {
        {label, "Time: "},    {number, time_text},    {label, "    Herring: "},
        {number, herring_text}, {label, "   Score: "}, {number, score_text},
    };
    // The pieces have no positions of their own and are drawn one after another from a single
    // start. The pushed matrix keeps the shift from reaching later drawing.
    glPushMatrix();
    glTranslated(x, y + 184, 0);
    for (const auto& [font, text] : pieces) {
        bind_font_texture(*font);
        draw_string(*font, text);
    }
    glPopMatrix();
}

int shown_conditions()
{
    // Read from the toggle itself, so the preview follows a click at once, before the current race
    // is filled again. Either way the result is a valid index into condition_names.
    if (toggles_exist()) return toggle_state(toggle_conditions);
    return std::clamp(game_state.current_race.conditions, 0, 2);
}

bool shown_mirrored()
{
    return toggles_exist() ? toggle_state(toggle_mirror) != 0 : game_state.current_race.mirrored != 0;
}

// The course's picture in the race's light, else its picture, else the
// "no_preview" picture; empty when there is none of them.
const std::string& find_preview_binding()
{
    GLuint texture = 0;
    // For a course "hill" at night this tries "hill_night", then "hill". The reference returned is
    // to the shared string and holds its value only until the next call.
    if (const std::string* course = selected_course_name()) {
        preview_binding.assign(*course).append("_").append(condition_names[shown_conditions()]);
        if (get_texture_binding(preview_binding, &texture)) return preview_binding;
        preview_binding.assign(*course);
        if (get_texture_binding(preview_binding, &texture)) return preview_binding;
    }
    preview_binding.assign("no_preview");
    if (!get_texture_binding(preview_binding, &texture)) preview_binding.clear();
    return preview_binding;
}

void draw_preview(double x, double y)
{
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    // A white card of 140 by 107; the picture of 132 by 99 laid on it leaves a border of 4 all
    // round.
    glRectd(x, y, x + 140, y + 107);
    glEnable(GL_TEXTURE_2D);
    GLuint texture = 0;
    const std::string& binding = find_preview_binding();
    if (!binding.empty()) get_texture_binding(binding, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A mirrored race shows its course the other way round.
    const float u0 = shown_mirrored() ? 1.0f : 0.0f, u1 = 1.0f - u0;
    glBegin(GL_QUADS);
    glTexCoord2f(u0, 0);
    glVertex2d(x + 4, y + 4);
    glTexCoord2f(u1, 0);
    glVertex2d(x + 136, y + 4);
    glTexCoord2f(u1, 1);
    glVertex2d(x + 136, y + 103);
    glTexCoord2f(u0, 1);
    glVertex2d(x + 4, y + 103);
    glEnd();
}

void race_select_loop(double time_step)
{
    const int w = gui_width(), h = gui_height();
    const int half = w / 2;
    const bool windy = toggles_exist() && toggle_state(toggle_wind) != 0;
    begin_menu_frame(time_step, windy);

    // The base line from which the rest of the screen is measured, the title being 310 above it.
    // At h = 480 it is min(352, 395) - 310 = 42, at h = 768 min(640, 539) - 310 = 229. Windows
    // lower than 566 thus hang the layout from the top, higher ones from the middle.
    const double b = std::min(h - 128, h / 2 + 155) - 310;
    const double left = half - 230;
    button_set_position(widgets.back.get(), {half - 99 - button_get_width(widgets.back.get()) / 2, 42});
    button_set_position(widgets.race.get(), {half + 113 - button_get_width(widgets.race.get()) / 2, 42});
    listbox_set_position(widgets.races.get(), {left, b + 221});
    textarea_set_position(widgets.description.get(), {left, b + 66});

    if (toggles_exist()) {
        // From left to right on screen, which is not the order of the enum; toggle_at is still
        // indexed by kind.
        const toggle_kind order[] = {toggle_conditions, toggle_wind, toggle_snow, toggle_mirror};
        for (int i = 0; i < num_toggles; i++) {
            toggle_at[order[i]] = {half + 90.0 + 36 * i, static_cast<double>(b + 181)};
            ssbutton_set_position(widgets.toggles[order[i]].get(), toggle_at[order[i]]);
        }

    } else {
        // Without toggles this is an unfinished cup, the one case where lives count, and they take
        // the toggles' place.
        draw_lives(half + 90, b + 181);
    }

    draw_text_centred_below("menu_label", "Select a race", half, b + 310);
    draw_requirement_panel(left, b);
    draw_preview(half + 90, b + 66);
    // The letters are shown in practice only, since in a cup the toggles are disabled.
    end_menu_frame(practice() && toggles_exist() ? draw_toggle_keys : nullptr);
}

void race_select_key(int key, int special, int release, int, int)
{
    if (release != 0) return;
    // Special keys have codes of their own that may equal a character's, so they are told apart
    // before the code is compared.
    if (special != 0) {
        switch (key) {
        case WSK_UP:
        case WSK_LEFT: listbox_goto_prev_item(widgets.races.get()); break;
        case WSK_DOWN:
        case WSK_RIGHT: listbox_goto_next_item(widgets.races.get()); break;
        default: break;
        }
    } else if (key == '\r') {
        // Return and Escape go through the buttons, so they run the same callbacks as the mouse.
        button_simulate_mouse_click(widgets.race.get());
        ui_set_dirty();
    } else if (key == 27) {
        button_simulate_mouse_click(widgets.back.get());
        ui_set_dirty();
    } else if (toggles_exist()) {
        for (int k = 0; k < num_toggles; k++) {
            // Folded to lower case, so the shortcuts also work with Shift or Caps Lock.
            if (toggle_designs[k].key != 0 && std::tolower(key) == toggle_designs[k].key) {
                ssbutton_simulate_mouse_click(widgets.toggles[k].get());
            }
        }
    }
    ui_check_dirty();
}

}  // namespace

void register_race_select()
{
    bind_keys(mode_race_select, keymap_default, "", nullptr, race_select_key);
    register_game_mode(mode_race_select, race_select_init, race_select_loop, race_select_term);
}

bool book_race_for_retry()
{
    // A race not chosen here (the race bench's) has nothing to book.
    if (sel.selected == nullptr) return true;
    // Booked before the questions below, because the booking takes the life, moves the selection
    // and may complete the cup.
    book_finished_race();
    // Winning the last race has just completed the cup, so it also ends up here and may be run
    // again.
    if (practice() || sel.cup_complete) return true;
    // A win has moved the selection on to the next race.
    const bool again = !was_current_race_won() && local_player().lives >= 1;
    // When the answer is no, the player goes back to the selection, and the mark tells
    // race_select_init that this race is already booked. When it is yes, the next run has yet to
    // be booked and the mark stays off.
    sel.booked_by_retry = !again;
    return again;
}

race_select_view get_race_select_view()
{
    race_select_view view;
    view.selected = std::string(selected_name());
    // Outside the screen there is no button to ask, so the header, the button's state and the
    // preview keep their defaults.
    if (widgets.race != nullptr) {
        const panel_content p = panel_for_selection();
        if (p.header != nullptr) view.header = p.header;
        view.race_enabled = button_is_enabled(widgets.race.get());
        view.preview = find_preview_binding();
    }
    view.toggles = toggles_exist();
    view.cup_complete = sel.cup_complete;
    return view;
}
