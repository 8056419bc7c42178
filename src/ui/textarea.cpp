/*
 * Shows a text wrapped to the width of a framed box and scrolls it one line at a time with two
 * arrow buttons it owns. wrap_text turns the text into lines and resets top_line; the arrows then
 * move top_line, and draw_lines starts from it at each draw. How many lines fit is known only
 * while drawing, so the draw has the last word on whether the down arrow is enabled. update_arrows
 * must follow a change to the lines or to top_line.
 */
#include "ui/textarea.h"

#include <string_view>

#include <GL/gl.h>

#include "foundation/diag.h"
#include "render/fonts.h"
#include "ui/listbox.h"
#include "ui/ui_mgr.h"
#include "ui/ui_theme.h"

namespace {

// Size of an arrow button; the textarea member of the same name is the width kept free of text for
// the arrows.
constexpr double arrow_width = 27;
constexpr double arrow_height = 15;

textarea* checked(const textarea* ta)
{
    check_assertion(ta != nullptr, "ta is NULL");
    return const_cast<textarea*>(ta);
}

void place_arrows(textarea* ta)
{
    const double x = ta->position.x, y = ta->position.y, w = ta->width, h = ta->height, bw = ta->border_width;
    button_set_position(ta->up_button, {x + w - bw - button_get_width(ta->up_button),
                                        y + h - bw - button_get_height(ta->up_button)});
    button_set_position(ta->down_button, {x + w - bw - button_get_width(ta->down_button), y + bw});
}

// Judges by the line index alone: the down arrow stays enabled until the last line is on top.
// textarea_draw later disables it as soon as the rest of the text fits in the box.
void update_arrows(textarea* ta)
{
    if (ta->lines.empty()) {
        button_set_enabled(ta->up_button, false);
        button_set_enabled(ta->down_button, false);
        return;
    }
    button_set_enabled(ta->up_button, ta->top_line != 0);
    button_set_enabled(ta->down_button, ta->top_line != static_cast<int>(ta->lines.size()) - 1);
}

// Cuts the text into lines no wider than the text region, at spaces, one
// space consumed per break. A word too wide on its own gets a line to
// itself. Without the font the old lines stay.
void wrap_text(textarea* ta)
{
    font_binding* font = nullptr;
    if (!get_font_binding(ta->font, &font)) {
        print_warning(10, "Couldn't get font for binding %s", ta->font.c_str());
        return;
    }
    // Only the width matters here; a line exactly as wide as the region still fits.
    const auto fits = [&](std::string_view candidate) {
        int width = 0, ascent = 0, descent = 0;
        get_font_metrics(*font, candidate, &width, &ascent, &descent);
        return width <= ta->text_region_width;
    };
    const std::string& text = ta->text;
    const std::string_view all = text;
    ta->lines.clear();
    ta->top_line = 0;

    std::size_t start = 0;
    while (start < text.size()) {
        // Searching from start + 1 skips a space at the very start of a line, so a line is never
        // empty and the loop always advances.
        std::size_t space = text.find(' ', start + 1);
        if (space == std::string::npos) {
            ta->lines.emplace_back(all.substr(start));
            break;
        }
        // Grows the line word by word, remembering the last space up to which it still fitted. If
        // five characters fit, "aa bb cc" accepts the spaces at 2 and 5, finds the whole text too
        // wide and ends the line at 5, giving "aa bb" and then "cc". With no good break yet, the
        // first word alone is too wide and the line ends at the space after it.
        std::size_t good_break = std::string::npos;
        std::size_t end = std::string::npos;   // where this line ends; npos: it is the rest
        for (;;) {
            if (!fits(all.substr(start, space - start))) {
                end = good_break != std::string::npos ? good_break : space;
                break;
            }
            good_break = space;
            const std::size_t next = text.find(' ', space + 1);
            if (next == std::string::npos) {
                if (!fits(all.substr(start))) end = good_break;
                break;
            }
            space = next;
        }
        if (end == std::string::npos) {
            ta->lines.emplace_back(all.substr(start));
            break;
        }
        ta->lines.emplace_back(all.substr(start, end - start));
        // Steps over the one space at the break; further spaces stay at the start of the next
        // line.
        start = end + 1;
    }
}

void arrow_clicked(button* b, void* data)
{
    textarea* ta = checked(static_cast<textarea*>(data));
    if (b == ta->up_button) {
        if (ta->top_line > 0) ta->top_line--;
    } else if (b == ta->down_button) {
        // The down arrow's state may date from the last draw, so the bound is checked here again
        // to keep top_line a valid index.
        if (ta->top_line + 1 < static_cast<int>(ta->lines.size())) ta->top_line++;
    } else {
        check_assertion(false, "textarea arrow click callback called with unknown button");
    }
    update_arrows(ta);
    ui_set_dirty();
}

void draw_callback(void* widget)
{
    check_assertion(widget != nullptr, "widget is NULL");
    textarea_draw(static_cast<textarea*>(widget));
}

void filled_rect(const colour4& colour, double x0, double y0, double x1, double y1)
{
    glColor4d(colour.r, colour.g, colour.b, 1);
    glRectd(x0, y0, x1, y1);
}

// Draws the lines from the top one down while they fit; true when text is
// left below the box.
bool draw_lines(textarea* ta, font_binding& font)
{
    const double x = ta->position.x, y = ta->position.y, h = ta->height;
    const double bw = ta->border_width, pad = ta->text_pad;
    bind_font_texture(font);
    int width = 0, ascent = 0, descent = 0;
    get_font_metrics(font, ta->lines[ta->top_line], &width, &ascent, &descent);
    // Needs at least one line and a valid top_line. If even the top line is too tall, nothing is
    // drawn and the text counts as left below.
    double used = ascent + descent;
    if (used > ta->text_region_height) return true;

    glPushMatrix();
    // The cast drops the fraction, so the first baseline has a whole y; the later steps down are
    // whole numbers too.
    glTranslated(x + bw + pad, static_cast<int>(y + h - bw - pad - ascent), 0);
    bool more_below = false;
    for (std::size_t line = ta->top_line;; line++) {
        get_font_metrics(font, ta->lines[line], &width, &ascent, &descent);
        draw_string(font, ta->lines[line]);
        if (line + 1 == ta->lines.size()) break;
        // Relies on draw_string leaving the origin at the end of the text: moving back by the
        // line's width returns to the left margin, and the line's height leads down to the next
        // baseline.
        glTranslated(-width, -(ascent + descent), 0);
        used += ascent + descent;
        if (used > ta->text_region_height) {
            more_below = true;
            break;
        }
    }
    glPopMatrix();
    return more_below;
}

}  // namespace

textarea* textarea_create(const point2& position, double width, double height, const char* font, const char* text)
{
    textarea* ta = new textarea;
    ta->position = position;
    ta->width = width;
    ta->height = height;
    // Computed once here from the size, borders and padding; wrap_text depends on the width, so
    // both must be set before it runs.
    ta->text_region_height = height - 2 * ta->border_width - 2 * ta->text_pad;
    ta->text_region_width = width - 2 * ta->border_width - 2 * ta->text_pad - ta->arrow_width;
    ta->font = font != nullptr ? font : "";
    ta->border_colour = ui_foreground_colour;
    ta->background_colour = ui_background_colour;
    ta->up_button = button_create({0, 0}, arrow_width, arrow_height, nullptr, nullptr);
    ta->down_button = button_create({0, 0}, arrow_width, arrow_height, nullptr, nullptr);
    set_arrow_button_looks(ta->up_button, ta->down_button, "textarea_arrows");
    button_set_click_callback(ta->up_button, arrow_clicked, ta);
    button_set_click_callback(ta->down_button, arrow_clicked, ta);
    place_arrows(ta);
    ta->text = text != nullptr ? text : "";
    wrap_text(ta);
    update_arrows(ta);
    return ta;
}

// Unbinds the mouse and draw callbacks first, because they hold this pointer, and only then frees
// the arrows and the box.
void textarea_delete(textarea* ta)
{
    checked(ta);
    textarea_set_active(ta, false);
    textarea_set_visible(ta, false);
    button_delete(ta->up_button);
    button_delete(ta->down_button);
    delete ta;
}

// A successful wrap also scrolls back to the top. If the font is not found, the old lines and
// scroll position remain although the text is replaced.
void textarea_set_text(textarea* ta, const char* text)
{
    checked(ta)->text = text != nullptr ? text : "";
    wrap_text(ta);
    update_arrows(ta);
}

void textarea_set_position(textarea* ta, const point2& position)
{
    checked(ta)->position = position;
    place_arrows(ta);
}

int textarea_get_width(const textarea* ta) { return static_cast<int>(checked(ta)->width); }
int textarea_get_height(const textarea* ta) { return static_cast<int>(checked(ta)->height); }

void textarea_set_visible(textarea* ta, bool visible)
{
    checked(ta);
    // The arrows are only made active, since textarea_draw draws them after the frame and text.
    button_set_active(ta->up_button, visible);
    button_set_active(ta->down_button, visible);
    if (visible && !ta->visible) {
        ui_bind_draw_callback(ta, draw_callback);
        ui_set_dirty();
    } else if (!visible && ta->visible) {
        ui_unbind_draw_callback(ta);
        ui_set_dirty();
    }
    ta->visible = ta->active = visible;
}

bool textarea_is_visible(const textarea* ta) { return checked(ta)->visible; }

// Deactivating also hides the box, whereas activating binds the mouse without starting to draw.
void textarea_set_active(textarea* ta, bool active)
{
    checked(ta);
    button_set_active(ta->up_button, active);
    button_set_active(ta->down_button, active);
    if (!active) {
        if (ta->visible) {
            ui_unbind_draw_callback(ta);
            ui_set_dirty();
        }
        ta->visible = false;
    }
    ta->active = active;
}

bool textarea_is_active(const textarea* ta) { return checked(ta)->active; }

void textarea_draw(textarea* ta)
{
    checked(ta);
    const double x = ta->position.x, y = ta->position.y, w = ta->width, h = ta->height, bw = ta->border_width;
    glDisable(GL_TEXTURE_2D);
    filled_rect(ta->border_colour, x, y, x + w, y + h);
    filled_rect(ta->background_colour, x + bw, y + bw, x + w - bw, y + h - bw);
    glEnable(GL_TEXTURE_2D);

    font_binding* font = nullptr;
    if (!get_font_binding(ta->font, &font)) {
        print_warning(10, "Couldn't get font object for binding %s", ta->font.c_str());
    } else if (!ta->lines.empty()) {
        // Corrects the guess made by update_arrows, and must come before the arrows are drawn so
        // that the down arrow shows the right look in this same frame.
        button_set_enabled(ta->down_button, draw_lines(ta, *font));
    }
    button_draw(ta->up_button);
    button_draw(ta->down_button);
}
