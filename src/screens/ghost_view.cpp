// The split list of the end-of-race screen (declared in ghost.h).
#include <algorithm>
#include <array>
#include <cstdio>

#include <GL/gl.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "screens/game_logic_util.h"
#include "screens/ghost.h"
#include "screens/ghost_replay.h"

namespace {

// The largest font whose table fits beside the result is used.
constexpr const char* list_fonts[] = {"fps", "race_requirements_label"};
constexpr double margin = 12;
constexpr double column_gap = 10;
// Under the race display's time (and its split), above the frame rate.
constexpr double top_below_window_top = 90;
constexpr double bottom = 40;

constexpr colour4 heading_colour = {0.82, 0.91, 1.0, 1};
constexpr colour4 value_colour = {1, 1, 1, 1};
constexpr colour4 ahead_colour = {0.45, 1, 0.45, 1};
constexpr colour4 behind_colour = {1, 0.42, 0.36, 1};

constexpr int num_columns = 4;
using row_texts = std::array<std::array<char, 24>, num_columns>;

void format_time(std::array<char, 24>& out, double seconds)
{
    if (seconds < 0) {
        std::snprintf(out.data(), out.size(), "--:--.--");
        return;
    }
    const time_components t = get_time_components(seconds);
    std::snprintf(out.data(), out.size(), "%02d:%02d.%02d", t.minutes, t.seconds, t.hundredths);
}

// The texts of a row and the colour of its difference.
row_texts row_of(std::size_t index, std::size_t count, const ghost_split_row& row, colour4* difference_colour)
{
    row_texts t{};
    if (index + 1 == count) {
        std::snprintf(t[0].data(), t[0].size(), "Finish");
    } else {
        std::snprintf(t[0].data(), t[0].size(), "%zu", index + 1);
    }
    format_time(t[1], row.time);
    format_time(t[2], row.best);
    *difference_colour = value_colour;
    if (row.time >= 0 && row.best >= 0) {
        const split_difference d = format_split_difference(row.time - row.best);
        std::snprintf(t[3].data(), t[3].size(), "%s", d.text);
        if (d.lead != 0) *difference_colour = d.lead < 0 ? ahead_colour : behind_colour;
    }
    return t;
}

int width_of(const font_binding& font, const char* text)
{
    int width = 0, ascent = 0, descent = 0;
    get_font_metrics(font, text, &width, &ascent, &descent);
    return width;
}

void draw_at(const font_binding& font, const colour4& colour, const char* text, double x, double y)
{
    font_binding coloured = font;
    coloured.colour = colour;
    glPushMatrix();
    glTranslated(static_cast<int>(x), static_cast<int>(y), 0);
    bind_font_texture(coloured);
    draw_string(coloured, text);
    glPopMatrix();
}

struct table_layout {
    const font_binding* font = nullptr;
    std::array<double, num_columns> x{};
    double width = 0;
    double line_height = 0;
};

table_layout layout_with(const font_binding& font)
{
    table_layout l;
    l.font = &font;
    int w = 0, ascent = 0, descent = 0;
    get_font_metrics(font, "", &w, &ascent, &descent);
    l.line_height = ascent + descent + 2;
    const int widths[num_columns] = {std::max(width_of(font, "Finish"), width_of(font, "Split")),
                                     width_of(font, "00:00.00"), width_of(font, "00:00.00"),
                                     width_of(font, "+00.00")};
    double x = 0;
    for (int c = 0; c < num_columns; c++) {
        l.x[c] = x;
        x += widths[c] + column_gap;
    }
    l.width = x - column_gap;
    return l;
}

}  // namespace

void draw_ghost_split_list()
{
    const std::span<const ghost_split_row> rows = get_ghost_split_rows();
    if (rows.empty()) return;
    const double w = config_get_x_resolution(), h = config_get_y_resolution();
    const double top = h - top_below_window_top;
    const double room_width = static_cast<int>(0.5 * w - 100) - 2 * margin;
    const double room_height = top - bottom;

    table_layout layout;
    for (const char* binding : list_fonts) {
        font_binding* font = nullptr;
        if (!get_font_binding(binding, &font)) continue;
        layout = layout_with(*font);
        if (layout.width <= room_width && layout.line_height * (rows.size() + 1) <= room_height) break;
    }
    if (layout.font == nullptr) {
        print_warning(10, "Couldn't get font for binding %s", list_fonts[0]);
        return;
    }

    set_render_mode(texfont_mode);
    double y = top - layout.line_height;
    const char* heading[num_columns] = {"Split", "Time", "Best", ""};
    for (int c = 0; c < num_columns; c++) draw_at(*layout.font, heading_colour, heading[c], margin + layout.x[c], y);

    // Rows that do not fit are left out, the finish always shown.
    const std::size_t fitting = static_cast<std::size_t>(std::max(1.0, room_height / layout.line_height - 1));
    for (std::size_t i = 0; i < rows.size(); i++) {
        if (i + 1 < rows.size() && i + 1 >= fitting) continue;
        colour4 difference_colour;
        const row_texts t = row_of(i, rows.size(), rows[i], &difference_colour);
        y -= layout.line_height;
        for (int c = 0; c < num_columns; c++) {
            draw_at(*layout.font, c == 3 ? difference_colour : (c == 0 ? heading_colour : value_colour), t[c].data(),
                    margin + layout.x[c], y);
        }
    }
}
