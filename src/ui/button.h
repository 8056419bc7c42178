// The text button, the basic clickable element of the menus: a rectangle
// showing a region of a bound texture and a centred label, highlighted
// while the mouse is over it, pressed while the left button is held on it,
// and clicked when the left button is released over it after going down
// on it. Dragging off before the release cancels the click.
//
//     button* b = button_create({0, 0}, 150, 40, "button_label", "Back");
//     button_set_hilit_font(b, "button_label_hilit");
//     button_set_click_callback(b, on_back, nullptr);
//     button_set_visible(b, true);          // mouse and draw callbacks bound
//     ...                                   // each frame: button_set_position
//     button_delete(b);                     // from the screen's term
//
// Looks: disabled, else pressed, else highlighted, else normal; a look
// that is not set shows the normal one, a font that is not set the normal
// font. Debug messages in the `ui` mode trace every change of state.
// Every operation on a null button is the internal check "button is NULL".
#pragma once

#include <string>

#include "foundation/math.h"

struct button_image {
    std::string binding;   // texture binding; empty: this look is not set
    colour4 colour{1, 1, 1, 1};
    point2 ll{0, 0};       // texture coordinates of the lower-left corner
    point2 ur{1, 1};       // and of the upper-right corner
};

struct button;
using button_click_callback = void (*)(button* b, void* data);

struct button {
    point2 position;       // lower-left corner, window pixels, y up
    double width = 0, height = 0;
    button_image image, hilit_image, clicked_image, disabled_image;
    std::string font, hilit_font, disabled_font;   // font bindings; empty: none
    std::string label;
    button_click_callback click_callback = nullptr;
    void* click_callback_data = nullptr;
    bool clicked = false;  // the left button went down on it and is still down
    bool focused = false;  // the mouse is over it
    bool enabled = true;
    bool visible = false;  // draw callback bound
    bool active = false;   // mouse callbacks bound
};

// font and label may be null (none).
button* button_create(const point2& position, double width, double height, const char* font, const char* label);
void button_delete(button* b);

void button_set_click_callback(button* b, button_click_callback callback, void* data);
void button_set_hilit_font(button* b, const char* binding);
void button_set_disabled_font(button* b, const char* binding);
void button_set_image(button* b, const char* binding, const point2& ll, const point2& ur, const colour4& colour);
void button_set_hilit_image(button* b, const char* binding, const point2& ll, const point2& ur, const colour4& colour);
void button_set_clicked_image(button* b, const char* binding, const point2& ll, const point2& ur,
                              const colour4& colour);
void button_set_disabled_image(button* b, const char* binding, const point2& ll, const point2& ur,
                               const colour4& colour);
void button_set_position(button* b, const point2& position);
double button_get_width(const button* b);
double button_get_height(const button* b);

// Disabling also drops a press in progress and the highlight.
void button_set_enabled(button* b, bool enabled);
bool button_is_enabled(const button* b);
// Keeps the button highlighted (or not) whatever the mouse does.
void button_set_highlight(button* b, bool highlight);
// Binds (or unbinds) the mouse callbacks and the draw callback.
void button_set_visible(button* b, bool visible);
bool button_is_visible(const button* b);
// Binds (or unbinds) the mouse callbacks only; unbinding also unbinds the
// draw callback. For widgets that draw their buttons themselves.
void button_set_active(button* b, bool active);
bool button_is_active(const button* b);

// A keyboard shortcut's click: calls the callback only when the button is
// enabled and active.
void button_simulate_mouse_click(button* b);

void button_draw(button* b);

// The look and the label font a draw shows now: disabled, else pressed
// (the highlighted look when no pressed one is set), else highlighted,
// else normal; an unset look or font falls back to the normal one.
const button_image& button_shown_image(const button* b);
const std::string& button_shown_font(const button* b);

// Whether (x, y) lies on the button, its edges included.
bool button_contains(const button* b, double x, double y);
