/*
 * Turns the current key bindings into two lists of key and action pairs, and draws either list as
 * a two-column panel. refresh_controls_cards fills both lists, and draw_card only reads them, so a
 * binding changed later shows up after the next refresh. Drawn before a first refresh, a card is
 * just an empty panel of padding.
 */
#include "screens/controls_card.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <GL/gl.h>

#include "config/config.h"
#include "render/gl_util.h"
#include "screens/menu_screen.h"

namespace {

constexpr const char* card_font = "race_description";
constexpr double padding = 10;

// A binding's key names as a player reads them: "j left" is "j or left".
std::string keys(const std::string& binding)
{
    std::string out;
    std::size_t at = 0;
    while (at < binding.size()) {
        const std::size_t start = binding.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        // find gives npos after the last name, and min turns that into the string's end. For "j
        // left" the pieces are 0 to 1 and 2 to 6; extra spaces are skipped.
        const std::size_t end = std::min(binding.find(' ', start), binding.size());
        if (!out.empty()) out += " or ";
        out += binding.substr(start, end - start);
        at = end;
    }
    return out.empty() ? "(none)" : out;
}

using card_line = std::pair<std::string, std::string>;   // keys, what they do

// The cards' lines, read from the bindings when a mode that shows one
// starts rather than every frame.
std::vector<card_line> race_card, pause_card;

// Left-aligned at x, or centred on it.
void draw_card(const std::vector<card_line>& lines, double x, double top, bool centred)
{
    text_size line;
    // "Ag" has a capital and a descender, so its height suits every line and the rows stay evenly
    // spaced whatever their text.
    if (!measure_text(card_font, "Ag", &line)) return;
    const double line_height = line.ascent + line.descent + 3;
    constexpr double column_gap = 14;
    double keys_width = 0, what_width = 0;
    for (const auto& [k, what] : lines) {
        text_size a, b;
        measure_text(card_font, k, &a);
        measure_text(card_font, what, &b);
        // The gap is counted into the key column, so the second column starts clear of the widest
        // key name.
        keys_width = std::max<double>(keys_width, a.width + column_gap);
        what_width = std::max<double>(what_width, b.width);
    }
    const double width = keys_width + what_width + 2 * padding, height = lines.size() * line_height + 2 * padding;
    const double left = centred ? x - width / 2 : x;

    set_render_mode(text_mode);
    glColor4f(0.05f, 0.07f, 0.12f, 0.6f);
    glRectd(left, top - height, left + width, top);
    // y grows upwards: the first baseline lies one ascent below the padded top edge, and later
    // rows subtract from it.
    double baseline = top - padding - line.ascent;
    for (const auto& [k, what] : lines) {
        draw_text(card_font, k, left + padding, baseline);
        draw_text(card_font, what, left + padding + keys_width, baseline);
        baseline -= line_height;
    }
}

}  // namespace

void refresh_controls_cards()
{
    race_card = {{keys(config_get_turn_left_key()) + ", " + keys(config_get_turn_right_key()), "steer"},
                 {keys(config_get_brake_key()), "brake"},
                 {keys(config_get_paddle_key()), "paddle (flap in the air)"},
                 {keys(config_get_jump_key()), "jump: hold to jump higher"},
                 {keys(config_get_trick_modifier_key()) + " and a direction", "tricks in the air"},
                 {keys(config_get_reset_key()), "back onto the course"},
                 {"F5", "start again"},
                 {keys(config_get_pause_key()), "pause"},
                 {"g", "show or hide the ghost"}};
    pause_card = {{"any key", "go on racing"}, {keys(config_get_quit_key()), "give up the race"}, {"F5", "start again"}};
}

void draw_race_controls_card(double left, double top) { draw_card(race_card, left, top, false); }

void draw_pause_controls_card(double centre_x, double top) { draw_card(pause_card, centre_x, top, true); }
