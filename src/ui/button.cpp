/*
 * Implements a push button as a rectangle with an image and a label, driven by callbacks
 * registered with the UI manager. Mouse callbacks turn pointer events into the focused and clicked
 * flags, and drawing picks image and font from these and the enabled flag. Changes made by the
 * mouse, by enabling, highlighting, showing or activating mark the UI dirty; the setters for
 * images, fonts and position do not. A button gets mouse events only while active and is drawn
 * only while visible, and showing it also activates it.
 */
#include "ui/button.h"

#include <GL/gl.h>

#include "foundation/diag.h"
#include "render/fonts.h"
#include "render/textures.h"
#include "ui/ui_mgr.h"

namespace {

// The UI manager hands widgets back as untyped pointers; the cast relies on these callbacks being
// bound to buttons only.
button* checked(void* widget)
{
    check_assertion(widget != nullptr, "button is NULL");
    return static_cast<button*>(widget);
}

// A null binding is stored as an empty string, which button_shown_image and button_draw take to
// mean that no image is set.
void set_look(button_image& look, const char* binding, const point2& ll, const point2& ur, const colour4& colour)
{
    look.binding = binding != nullptr ? binding : "";
    look.ll = ll;
    look.ur = ur;
    look.colour = colour;
}

// Compares with the stored flag so that the UI is redrawn only when the pointer crosses the edge.
// The clicked flag is left alone: a press survives dragging out and back in.
void motion(void* widget, double x, double y)
{
    button* b = checked(widget);
    if (!b->enabled) return;
    const bool over = button_contains(b, x, y);
    if (over && !b->focused) {
        b->focused = true;
        debug_message(DEBUG_UI, "Mouse entered button");
        ui_set_dirty();
    } else if (!over && b->focused) {
        b->focused = false;
        debug_message(DEBUG_UI, "Mouse left button");
        ui_set_dirty();
    }
}

void mouse_down(void* widget, int which, double x, double y)
{
    button* b = checked(widget);
    if (which != 1 || !b->enabled || b->clicked || !button_contains(b, x, y)) return;
    b->clicked = true;
    debug_message(DEBUG_UI, "Button is down");
    ui_set_dirty();
}

// A click needs both press and release inside the button. A release inside without an earlier
// press does nothing, and a release outside only cancels the press.
void mouse_up(void* widget, int which, double x, double y)
{
    button* b = checked(widget);
    if (which != 1 || !b->enabled) return;
    if (button_contains(b, x, y)) {
        if (!b->clicked) return;
        b->clicked = false;
        debug_message(DEBUG_UI, "Button was clicked");
        // The press is cleared before the callback runs, so the callback finds the button already
        // up. Nothing here reads b after it returns.
        if (b->click_callback != nullptr) b->click_callback(b, b->click_callback_data);
        ui_set_dirty();
    } else if (b->clicked) {
        b->clicked = false;
        debug_message(DEBUG_UI, "Button is up (not clicked)");
        ui_set_dirty();
    }
}

void draw_callback(void* widget)
{
    check_assertion(widget != nullptr, "widget is NULL");
    button_draw(static_cast<button*>(widget));
}

// Callers check the active flag first, so that the three callbacks are bound once and later
// unbound once.
void bind_mouse(button* b)
{
    ui_bind_mouse_motion_callback(b, motion);
    ui_bind_mouse_down_callback(b, mouse_down);
    ui_bind_mouse_up_callback(b, mouse_up);
    ui_set_dirty();
}

void unbind_mouse(button* b)
{
    ui_unbind_mouse_motion_callback(b);
    ui_unbind_mouse_down_callback(b);
    ui_unbind_mouse_up_callback(b);
    ui_set_dirty();
}

}  // namespace

// Registers nothing with the UI manager; button_set_visible or button_set_active does that. The
// button is allocated here and has to be released with button_delete.
button* button_create(const point2& position, double width, double height, const char* font, const char* label)
{
    button* b = new button;
    b->position = position;
    b->width = width;
    b->height = height;
    b->font = font != nullptr ? font : "";
    b->label = label != nullptr ? label : "";
    return b;
}

void button_delete(button* b)
{
    checked(b);
    // Removes the mouse and draw callbacks while the button still exists; otherwise the UI manager
    // would keep pointers to freed memory.
    button_set_active(b, false);
    button_set_visible(b, false);
    delete b;
}

void button_set_click_callback(button* b, button_click_callback callback, void* data)
{
    checked(b)->click_callback = callback;
    b->click_callback_data = data;
}

void button_set_hilit_font(button* b, const char* binding) { checked(b)->hilit_font = binding != nullptr ? binding : ""; }

void button_set_disabled_font(button* b, const char* binding)
{
    checked(b)->disabled_font = binding != nullptr ? binding : "";
}

void button_set_image(button* b, const char* binding, const point2& ll, const point2& ur, const colour4& colour)
{
    set_look(checked(b)->image, binding, ll, ur, colour);
}

void button_set_hilit_image(button* b, const char* binding, const point2& ll, const point2& ur, const colour4& colour)
{
    set_look(checked(b)->hilit_image, binding, ll, ur, colour);
}

void button_set_clicked_image(button* b, const char* binding, const point2& ll, const point2& ur,
                              const colour4& colour)
{
    set_look(checked(b)->clicked_image, binding, ll, ur, colour);
}

void button_set_disabled_image(button* b, const char* binding, const point2& ll, const point2& ur,
                               const colour4& colour)
{
    set_look(checked(b)->disabled_image, binding, ll, ur, colour);
}

void button_set_position(button* b, const point2& position) { checked(b)->position = position; }
double button_get_width(const button* b) { return checked(const_cast<button*>(b))->width; }
double button_get_height(const button* b) { return checked(const_cast<button*>(b))->height; }

// Disabling drops press and focus here because the mouse handlers ignore a disabled button and
// could not clear them later.
void button_set_enabled(button* b, bool enabled)
{
    if (checked(b)->enabled != enabled) ui_set_dirty();
    b->enabled = enabled;
    if (!enabled) {
        b->clicked = false;
        b->focused = false;
    }
}

bool button_is_enabled(const button* b) { return checked(const_cast<button*>(b))->enabled; }

// Sets the same flag as the mouse does, so on an active, enabled button the next motion outside
// takes the highlight away again.
void button_set_highlight(button* b, bool highlight)
{
    if (checked(b)->focused != highlight) ui_set_dirty();
    b->focused = highlight;
}

// Shows and activates together, or hides and deactivates together. The checks on the old flags
// keep a repeated call from binding or unbinding twice, so the flags may change only after them.
void button_set_visible(button* b, bool visible)
{
    checked(b);
    if (visible) {
        if (!b->active) bind_mouse(b);
        if (!b->visible) {
            ui_bind_draw_callback(b, draw_callback);
            ui_set_dirty();
        }
    } else {
        if (b->active) unbind_mouse(b);
        if (b->visible) {
            ui_unbind_draw_callback(b);
            ui_set_dirty();
        }
    }
    b->active = b->visible = visible;
}

bool button_is_visible(const button* b) { return checked(const_cast<button*>(b))->visible; }

// Activating alone gives mouse input without drawing the button. Deactivating also hides it, so a
// visible button is always active after either call.
void button_set_active(button* b, bool active)
{
    checked(b);
    if (active) {
        if (!b->active) bind_mouse(b);
    } else {
        if (b->active) unbind_mouse(b);
        if (b->visible) {
            ui_unbind_draw_callback(b);
            ui_set_dirty();
        }
        b->visible = false;
    }
    b->active = active;
}

bool button_is_active(const button* b) { return checked(const_cast<button*>(b))->active; }

// Runs the callback directly, without needing a pointer position or touching the clicked flag. The
// button must be enabled and active, but need not be visible.
void button_simulate_mouse_click(button* b)
{
    checked(b);
    if (b->enabled && b->active && b->click_callback != nullptr) b->click_callback(b, b->click_callback_data);
}

bool button_contains(const button* b, double x, double y)
{
    const point2 p = b->position;
    // All four edges belong to the button: at x 100 with width 40, both 100 and 140 are inside.
    // Two buttons that share an edge both contain a point on it.
    return p.x <= x && x <= p.x + b->width && p.y <= y && y <= p.y + b->height;
}

// Disabled outranks clicked, and clicked outranks focused. A clicked button without its own image
// tries the highlighted one, and whichever look is chosen gives way to the normal image if its
// binding is empty. The result refers into the button, so it lives only as long as b.
const button_image& button_shown_image(const button* b)
{
    checked(const_cast<button*>(b));
    const button_image* look = &b->image;
    if (!b->enabled) look = &b->disabled_image;
    else if (b->clicked) look = !b->clicked_image.binding.empty() ? &b->clicked_image : &b->hilit_image;
    else if (b->focused) look = &b->hilit_image;
    return look->binding.empty() ? b->image : *look;
}

const std::string& button_shown_font(const button* b)
{
    checked(const_cast<button*>(b));
    const std::string* font = &b->font;
    if (!b->enabled) font = &b->disabled_font;
    else if (b->clicked || b->focused) font = &b->hilit_font;
    return font->empty() ? b->font : *font;
}

void button_draw(button* b)
{
    checked(b);
    glEnable(GL_TEXTURE_2D);
    const button_image* look = &button_shown_image(b);
    const std::string* font = &button_shown_font(b);

    const double x = b->position.x, y = b->position.y, w = b->width, h = b->height;
    if (!look->binding.empty()) {
        GLuint texture = 0;
        if (!get_texture_binding(look->binding, &texture)) {
            print_warning(10, "Couldnt get texture object for binding %s", look->binding.c_str());
            // A missing texture does not stop the drawing: the rectangle is still drawn with
            // texture 0 bound, and the label follows.
            texture = 0;
        }
        glBindTexture(GL_TEXTURE_2D, texture);
        glColor4d(look->colour.r, look->colour.g, look->colour.b, look->colour.a);
        glBegin(GL_QUADS);
        glTexCoord2d(look->ll.x, look->ll.y);
        glVertex2d(x, y);
        glTexCoord2d(look->ur.x, look->ll.y);
        glVertex2d(x + w, y);
        glTexCoord2d(look->ur.x, look->ur.y);
        glVertex2d(x + w, y + h);
        glTexCoord2d(look->ll.x, look->ur.y);
        glVertex2d(x, y + h);
        glEnd();
    }

    // The label comes after the image so that it lies on top; without a font or text the button is
    // just its image.
    if (font->empty() || b->label.empty()) return;
    font_binding* binding = nullptr;
    if (!get_font_binding(*font, &binding)) {
        print_warning(10, "Couldn't get font object for binding %s", font->c_str());
        return;
    }
    bind_font_texture(*binding);
    int width = 0, ascent = 0, descent = 0;
    get_font_metrics(*binding, b->label, &width, &ascent, &descent);
    glPushMatrix();
    // Centres the text, allowing for the baseline lying above its lowest point. With y 50, height
    // 40, ascent 20 and descent 6 the baseline is at 63, so the text reaches from 57 to 83 around
    // the middle at 70. Dividing by 2.0 keeps the half units that integer division would drop.
    glTranslated(x + w / 2 - width / 2.0, y + h / 2 - ascent / 2.0 + descent / 2.0, 0);
    draw_string(*binding, b->label);
    glPopMatrix();
}
