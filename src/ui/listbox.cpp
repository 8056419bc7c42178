/*
 * Shows one element of a borrowed list in a framed box and steps through that list with two arrow
 * buttons it owns. A click, real or simulated by the goto functions, ends in arrow_clicked, which
 * moves cur_item, calls the change callback and sets the arrows again. The drawing takes its label
 * from cur_item, and update_arrows derives from it which arrows are enabled, so code that changes
 * cur_item must call update_arrows afterwards. Drawing and mouse handling are bound separately,
 * and both must be unbound before the box is freed.
 */
#include "ui/listbox.h"

#include <GL/gl.h>

#include "foundation/diag.h"
#include "render/fonts.h"
#include "ui/ui_mgr.h"
#include "ui/ui_theme.h"

namespace {

// Size of an arrow button. The listbox member of the same name is the wider strip, 36 by default,
// that the frame leaves free at the right.
constexpr double arrow_width = 27;
constexpr double arrow_height = 15;

listbox* checked(const listbox* lb)
{
    check_assertion(lb != nullptr, "listbox is NULL");
    return const_cast<listbox*>(lb);
}

// The function pointers are null by default like the list, so they are called only once a list is
// set.
const void* first_item(const listbox* lb) { return lb->items.list != nullptr ? lb->items.head(lb->items.list) : nullptr; }
const void* last_item(const listbox* lb) { return lb->items.list != nullptr ? lb->items.tail(lb->items.list) : nullptr; }

// Disabling the arrow at an end is what keeps arrow_clicked from stepping off the list. With a
// single element, first and last are the same and both arrows go off.
void update_arrows(listbox* lb)
{
    if (lb->cur_item == nullptr) {
        button_set_enabled(lb->up_button, false);
        button_set_enabled(lb->down_button, false);
        return;
    }
    button_set_enabled(lb->up_button, lb->cur_item != first_item(lb));
    button_set_enabled(lb->down_button, lb->cur_item != last_item(lb));
}

// Right-aligns the arrows and splits the separation evenly about the middle. For a box 44 high at
// y = 0, with buttons 15 high and a separation of 4, the up arrow spans 24 to 39 and the down
// arrow 5 to 20.
void place_arrows(listbox* lb)
{
    const double x = lb->position.x, y = lb->position.y, w = lb->width, h = lb->height;
    const double s = lb->arrow_vert_separation;
    button_set_position(lb->up_button, {x + w - button_get_width(lb->up_button), y + h / 2 + s / 2});
    button_set_position(lb->down_button,
                        {x + w - button_get_width(lb->down_button), y + h / 2 - s / 2 - button_get_height(lb->down_button)});
}

void arrow_clicked(button* b, void* data)
{
    listbox* lb = checked(static_cast<listbox*>(data));
    if (b == lb->up_button) {
        // There is no end check here: the step relies on update_arrows having disabled the arrow
        // that has no neighbour on its side.
        lb->cur_item = lb->items.prev(lb->cur_item);
    } else if (b == lb->down_button) {
        lb->cur_item = lb->items.next(lb->cur_item);
    } else {
        check_assertion(false, "listbox arrow click callback called with unknown button");
    }
    // The callback finds the new item already current. The arrows are set after it, so they also
    // fit an item the callback itself selects.
    if (lb->item_change_callback != nullptr) lb->item_change_callback(lb, lb->item_change_data);
    update_arrows(lb);
    ui_set_dirty();
}

void draw_callback(void* widget)
{
    check_assertion(widget != nullptr, "widget is NULL");
    listbox_draw(static_cast<listbox*>(widget));
}

// Ignores the colour's alpha. Texturing must be off, or the bound texture would tint the
// rectangle.
void filled_rect(const colour4& colour, double x0, double y0, double x1, double y1)
{
    glColor4d(colour.r, colour.g, colour.b, 1);
    glRectd(x0, y0, x1, y1);
}

}  // namespace

// The regions keep the buttons' proportions: on a 64 x 64 texture the normal up arrow would cover
// texels 2 to 29 across and 17 to 32 up, exactly 27 x 15.
void set_arrow_button_looks(button* up, button* down, const char* binding)
{
    const colour4 white{1, 1, 1, 1};
    // Upper half: hover looks on the right, pressed looks on the left;
    // lower half: normal looks on the left, disabled looks on the right.
    // The up arrow sits above the down arrow in each quarter.
    button_set_image(up, binding, {0.03125, 0.265625}, {0.453125, 0.5}, white);
    button_set_disabled_image(up, binding, {0.53125, 0.265625}, {0.953125, 0.5}, white);
    button_set_hilit_image(up, binding, {0.53125, 0.765625}, {0.953125, 1}, white);
    button_set_clicked_image(up, binding, {0.03125, 0.765625}, {0.453125, 1}, white);
    button_set_image(down, binding, {0.03125, 0.015625}, {0.453125, 0.25}, white);
    button_set_disabled_image(down, binding, {0.53125, 0.015625}, {0.953125, 0.25}, white);
    button_set_hilit_image(down, binding, {0.53125, 0.515625}, {0.953125, 0.75}, white);
    button_set_clicked_image(down, binding, {0.03125, 0.515625}, {0.453125, 0.75}, white);
}

listbox* listbox_create(const point2& position, double width, double height, const char* font,
                        const listbox_items& items)
{
    listbox* lb = new listbox;
    lb->position = position;
    lb->width = width;
    lb->height = height;
    lb->font = font != nullptr ? font : "";
    lb->border_colour = ui_foreground_colour;
    lb->background_colour = ui_background_colour;
    lb->up_button = button_create({0, 0}, arrow_width, arrow_height, nullptr, nullptr);
    lb->down_button = button_create({0, 0}, arrow_width, arrow_height, nullptr, nullptr);
    set_arrow_button_looks(lb->up_button, lb->down_button, "listbox_arrows");
    button_set_click_callback(lb->up_button, arrow_clicked, lb);
    button_set_click_callback(lb->down_button, arrow_clicked, lb);
    lb->items = items;
    lb->cur_item = first_item(lb);
    update_arrows(lb);
    place_arrows(lb);
    return lb;
}

// The arrows' click data and the draw callback hold this pointer, so they are unbound before
// anything is freed. The list is left alone.
void listbox_delete(listbox* lb)
{
    checked(lb);
    listbox_set_active(lb, false);
    listbox_set_visible(lb, false);
    button_delete(lb->up_button);
    button_delete(lb->down_button);
    delete lb;
}

void listbox_set_item_change_callback(listbox* lb, listbox_change_callback callback, void* data)
{
    checked(lb)->item_change_callback = callback;
    lb->item_change_data = data;
}

void listbox_set_item_list(listbox* lb, const listbox_items& items)
{
    checked(lb)->items = items;
    lb->cur_item = first_item(lb);
    update_arrows(lb);
    ui_set_dirty();
}

const void* listbox_get_current_item(const listbox* lb) { return checked(lb)->cur_item; }

// The item must be the list element, not its data; this is not checked. Null empties the box and
// disables both arrows.
void listbox_set_current_item(listbox* lb, const void* item)
{
    checked(lb)->cur_item = item;
    update_arrows(lb);
}

// Goes through the arrow's click so that the change callback runs as it does for the mouse.
// Without a list both sides of the comparison are null and the result is 0.
int listbox_goto_next_item(listbox* lb)
{
    checked(lb);
    if (lb->cur_item == last_item(lb)) return 0;
    button_simulate_mouse_click(lb->down_button);
    return 1;
}

int listbox_goto_prev_item(listbox* lb)
{
    checked(lb);
    if (lb->cur_item == first_item(lb)) return 0;
    button_simulate_mouse_click(lb->up_button);
    return 1;
}

void listbox_set_position(listbox* lb, const point2& position)
{
    checked(lb)->position = position;
    place_arrows(lb);
}

double listbox_get_width(const listbox* lb) { return checked(lb)->width; }
double listbox_get_height(const listbox* lb) { return checked(lb)->height; }

void listbox_set_visible(listbox* lb, bool visible)
{
    checked(lb);
    // The arrows become active rather than visible because listbox_draw draws them; they need no
    // draw callbacks of their own.
    button_set_active(lb->up_button, visible);
    button_set_active(lb->down_button, visible);
    if (visible && !lb->visible) {
        ui_bind_draw_callback(lb, draw_callback);
        ui_set_dirty();
    } else if (!visible && lb->visible) {
        ui_unbind_draw_callback(lb);
        ui_set_dirty();
    }
    lb->visible = lb->active = visible;
}

bool listbox_is_visible(const listbox* lb) { return checked(lb)->visible; }

// Activating does not start drawing, while deactivating also hides the box, so a visible box is
// always active.
void listbox_set_active(listbox* lb, bool active)
{
    checked(lb);
    button_set_active(lb->up_button, active);
    button_set_active(lb->down_button, active);
    if (!active) {
        if (lb->visible) {
            ui_unbind_draw_callback(lb);
            ui_set_dirty();
        }
        lb->visible = false;
    }
    lb->active = active;
}

bool listbox_is_active(const listbox* lb) { return checked(lb)->active; }

void listbox_draw(listbox* lb)
{
    checked(lb);
    const double x = lb->position.x, y = lb->position.y, w = lb->width, h = lb->height;
    const double bw = lb->border_width, aw = lb->arrow_width;

    glDisable(GL_TEXTURE_2D);
    filled_rect(lb->border_colour, x, y, x + w - aw, y + h);
    filled_rect(lb->background_colour, x + bw, y + bw, x + w - bw - aw, y + h - bw);
    glEnable(GL_TEXTURE_2D);

    // An empty list shows its frame only.
    if (lb->cur_item != nullptr) {
        font_binding* font = nullptr;
        if (!get_font_binding(lb->font, &font)) {
            print_warning(10, "Couldn't get font object for binding %s", lb->font.c_str());
        } else {
            const std::string_view text = lb->items.label(lb->cur_item);
            int width = 0, ascent = 0, descent = 0;
            get_font_metrics(*font, text, &width, &ascent, &descent);
            bind_font_texture(*font);
            glPushMatrix();
            // Centres the text's full height, not its baseline. With y = 0, h = 44, ascent 16 and
            // descent 4 the baseline is at 22 - 8 + 2 = 16, so the text spans 12 to 32 around the
            // middle, 22.
            glTranslated(x + bw + lb->text_pad, y + h / 2 - ascent / 2.0 + descent / 2.0, 0);
            draw_string(*font, text);
            glPopMatrix();
        }
    }
    button_draw(lb->up_button);
    button_draw(lb->down_button);
}
