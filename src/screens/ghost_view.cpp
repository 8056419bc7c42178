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
constexpr double column_gap = 9;
constexpr double title_gap = 4;   // between the panel and "Race Over"
constexpr double part_gap = 20;
// The panel reaches this far round the table, inside the margin.
constexpr double padding = 6;
constexpr colour4 panel_colour = {0.04, 0.08, 0.16, 0.62};
// Under the race display's time (and its split) and under "Race Over",
// above the frame rate.
constexpr double top_below_window_top = 90;
constexpr double top_above_result = 195;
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
        std::snprintf(out.data(), out.size(), "-:--.--");
        return;
    }
    // Minutes without their leading zero: the table must fit left of the
    // result in a 640-pixel window.
    const time_components t = get_time_components(seconds);
    std::snprintf(out.data(), out.size(), "%d:%02d.%02d", t.minutes, t.seconds, t.hundredths);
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

constexpr const char* heading[num_columns] = {"Split", "Time", "Best", ""};
constexpr int best_column = 2;

// Where each column starts; a column left out has no width and no gap.
// The split's name reads from the left, the figures line up at the right
// of their columns.
struct table_layout {
    const font_binding* font = nullptr;
    std::array<double, num_columns> x{};
    std::array<double, num_columns> column_width{};
    std::array<bool, num_columns> shown{};
    double width = 0;
    double line_height = 0;
    double descent = 0;
};

// Columns as wide as their widest text, the best times left out when
// `with_best` is false.
table_layout layout_with(const font_binding& font, std::span<const ghost_split_row> rows, bool with_best)
{
    table_layout l;
    l.font = &font;
    int w = 0, ascent = 0, descent = 0;
    // Lines closer than the font's own spacing: of the table's letters only
    // the heading's "p" reaches below the line, and the panel reaches
    // below the last one.
    get_font_metrics(font, "", &w, &ascent, &descent);
    l.line_height = ascent + 3;
    l.descent = descent;
    std::array<int, num_columns> widths{};
    for (int c = 0; c < num_columns; c++) widths[c] = width_of(font, heading[c]);
    for (std::size_t i = 0; i < rows.size(); i++) {
        colour4 unused;
        const row_texts t = row_of(i, rows.size(), rows[i], &unused);
        for (int c = 0; c < num_columns; c++) widths[c] = std::max(widths[c], width_of(font, t[c].data()));
    }
    double x = 0;
    for (int c = 0; c < num_columns; c++) {
        l.shown[c] = with_best || c != best_column;
        l.x[c] = x;
        l.column_width[c] = widths[c];
        if (l.shown[c]) x += widths[c] + column_gap;
    }
    l.width = x - column_gap;
    return l;
}

void draw_cell(const table_layout& l, int column, const colour4& colour, const char* text, double left, double y)
{
    const double x = column == 0 ? l.x[0] : l.x[column] + l.column_width[column] - width_of(*l.font, text);
    draw_at(*l.font, colour, text, left + x, y);
}

void draw_panel(double left, double bottom_y, double right, double top_y)
{
    set_render_mode(text_mode);
    glColor4d(panel_colour.r, panel_colour.g, panel_colour.b, panel_colour.a);
    glRectd(left - padding, bottom_y - padding, right + padding, top_y + padding);
}

// Where a table may go: the height of its top and the width it has.
struct room {
    double top;
    double width;
};

double room_height(const room& r) { return r.top - bottom - 2 * padding; }

struct placement {
    table_layout layout;
    room where{};
    int parts = 1;
    bool fits = false;
};

// As many side-by-side parts as the room's width takes; whether all rows
// and the headings then fit in its height.
placement place(const table_layout& layout, const room& r, std::size_t rows)
{
    placement p{layout, r};
    p.parts = std::max(1, static_cast<int>((r.width + part_gap) / (layout.width + part_gap)));
    const std::size_t lines = (rows + p.parts - 1) / p.parts + 1;
    p.fits = layout.width <= r.width && layout.line_height * lines <= room_height(r);
    return p;
}

}  // namespace

void draw_ghost_split_list()
{
    const std::span<const ghost_split_row> rows = get_ghost_split_rows();
    if (rows.empty()) return;
    // Left of the result, above the frame rate: x0 and y0 are where the
    // result overlay starts. A table narrow enough to pass left of "Race
    // Over" may reach up to the race display's time; a wider one starts
    // under "Race Over".
    const double w = gui_width(), h = gui_height();
    const double x0 = static_cast<int>(0.5 * w - 100), y0 = static_cast<int>(0.5 * h - 125);
    double title_left = x0;
    if (font_binding* title = nullptr; get_font_binding("race_over", &title)) {
        title_left = x0 + 100 - width_of(*title, "Race Over") / 2.0;
    }
    const room rooms[] = {{h - top_below_window_top, title_left - margin - padding - title_gap},
                          {std::min(h - top_below_window_top, y0 + top_above_result), x0 - 2 * margin}};

    // The largest font whose table fits, in as many side-by-side parts as
    // a room takes; then the same without the best times (the difference
    // column still says ahead or behind); else the smallest font, leaving
    // out what does not fit below, and nothing when it is too wide.
    placement p;
    for (const bool with_best : {true, false}) {
        for (const char* binding : list_fonts) {
            font_binding* font = nullptr;
            if (!get_font_binding(binding, &font)) continue;
            const table_layout layout = layout_with(*font, rows, with_best);
            for (const room& r : rooms) {
                p = place(layout, r, rows.size());
                if (p.fits) break;
            }
            if (p.fits) break;
        }
        if (p.fits) break;
    }
    const table_layout& layout = p.layout;
    if (layout.font == nullptr) {
        print_warning(10, "Couldn't get font for binding %s", list_fonts[0]);
        return;
    }
    if (layout.width > p.where.width) return;   // it would cover the result
    const double top = p.where.top;
    const int parts = p.parts;
    const std::size_t per_part =
        std::max<std::size_t>(1, static_cast<std::size_t>(room_height(p.where) / layout.line_height) - 1);
    const std::size_t rows_per_part = std::min(per_part, (rows.size() + parts - 1) / parts);
    const int parts_used =
        static_cast<int>(std::min<std::size_t>(parts, (rows.size() + rows_per_part - 1) / rows_per_part));
    draw_panel(margin, top - layout.line_height * (rows_per_part + 1) - layout.descent,
               margin + parts_used * layout.width + (parts_used - 1) * part_gap, top);

    set_render_mode(texfont_mode);
    for (int part = 0; part < parts; part++) {
        const std::size_t first = part * rows_per_part;
        if (first >= rows.size()) break;
        const double left = margin + part * (layout.width + part_gap);
        double y = top - layout.line_height;
        for (int c = 0; c < num_columns; c++) {
            if (layout.shown[c]) draw_cell(layout, c, heading_colour, heading[c], left, y);
        }
        for (std::size_t line = 0; line < rows_per_part; line++) {
            // The last line of the last part is always the finish.
            const bool last_line = part == parts - 1 && line + 1 == rows_per_part;
            const std::size_t i = last_line ? rows.size() - 1 : first + line;
            if (i >= rows.size()) break;
            colour4 difference_colour;
            const row_texts t = row_of(i, rows.size(), rows[i], &difference_colour);
            y -= layout.line_height;
            for (int c = 0; c < num_columns; c++) {
                if (!layout.shown[c]) continue;
                const colour4& colour = c == 3 ? difference_colour : (c == 0 ? heading_colour : value_colour);
                draw_cell(layout, c, colour, t[c].data(), left, y);
            }
            if (i + 1 == rows.size()) break;
        }
    }
}
