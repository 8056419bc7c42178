/*
 * Routes mouse events and drawing to the callbacks widgets have bound. One shared state holds four
 * registries, the cursor, the held buttons and a redisplay flag. An event's pixels are converted
 * to layout units and passed along the matching registry until a callback makes a mode change
 * pending. Motion then moves the cursor and stirs the menu snow, while ui_draw walks the draw
 * registry and puts the cursor on top. init_ui_manager must come before binding, events and
 * drawing, which assert it.
 */
#include "ui/ui_mgr.h"

#include <algorithm>
#include <vector>

#include <GL/gl.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "render/gl_util.h"
#include "render/textures.h"
#include "ui/ui_snow.h"

namespace {

constexpr double cursor_size = 32;

// One entry per widget, in the order the widgets bound them, so a walk is
// the same from run to run.
template <class Callback>
struct registry {
    struct entry {
        void* widget;
        Callback callback;
    };
    std::vector<entry> entries;
    // The walk's copy: a callback may bind or unbind while it runs. Kept
    // between walks so drawing does not allocate once warm; a walk within
    // a walk of the same registry takes a copy of its own.
    std::vector<entry> walk;
    bool walking = false;

    void bind(void* widget, Callback callback)
    {
        // Removing first keeps one entry per widget, so an event reaches it once. Rebinding
        // therefore moves the widget to the end of the walk order.
        unbind(widget);
        if (callback != nullptr) entries.push_back({widget, callback});
    }

    void unbind(void* widget)
    {
        std::erase_if(entries, [widget](const entry& e) { return e.widget == widget; });
    }

    // Calls fn(entry) for each entry bound when the walk began and still
    // bound when its turn comes; stops when fn returns false.
    template <class Fn>
    void for_each(Fn fn)
    {
        // An outer walk is still iterating over the shared copy, and refilling that here would
        // invalidate its iterators.
        if (walking) {
            std::vector<entry> copy = entries;
            walk_over(copy, fn);
            return;
        }
        walking = true;
        walk = entries;
        walk_over(walk, fn);
        walk.clear();
        walking = false;
    }

    template <class Fn>
    void walk_over(const std::vector<entry>& list, Fn& fn)
    {
        for (const entry& e : list) {
            // Checked against the live entries just before the call, so a widget unbound by an
            // earlier callback is not called through a stale pointer. A widget rebound to a
            // different callback in mid-walk is also passed over until the next walk.
            const bool still_bound = std::any_of(entries.begin(), entries.end(), [&](const entry& b) {
                return b.widget == e.widget && b.callback == e.callback;
            });
            if (still_bound && !fn(e)) break;
        }
    }
};

struct ui_state {
    bool initialised = false;
    registry<ui_motion_callback> motion;
    registry<ui_button_callback> down;
    registry<ui_button_callback> up;
    registry<ui_draw_callback> draw;
    point2 cursor{0, 0};
    bool middle_held = false;
    bool right_held = false;
    // Starts raised, so the first ui_check_dirty asks for a redisplay even if no widget has
    // changed.
    bool dirty = true;
    ui_hooks hooks;
};
ui_state ui;

bool change_pending()
{
    // Without the hook no change is ever pending, so events pass and walks run to their end.
    return ui.hooks.mode_change_pending != nullptr && ui.hooks.mode_change_pending();
}

void request_redisplay()
{
    if (ui.hooks.request_redisplay != nullptr) ui.hooks.request_redisplay();
}

void check_initialised()
{
    check_assertion(ui.initialised, "ui manager not initialized");
}

// Window pixels (y down) in the layout's units (y up).
point2 layout_point(int x, int y)
{
    // With a scale of 2 and a y resolution of 960, pixel (100, 60) becomes (50, 450): y is flipped
    // in pixels first, then both are divided.
    const double s = gui_scale();
    return {x / s, (config_get_y_resolution() - y) / s};
}

}  // namespace

void set_ui_hooks(const ui_hooks& hooks) { ui.hooks = hooks; }

double ui_clock_seconds() { return ui.hooks.clock_seconds != nullptr ? ui.hooks.clock_seconds() : 0; }

void init_ui_manager()
{
    if (ui.initialised) return;
    // The registries exist from program start; this flag only lets check_initialised pass.
    ui.initialised = true;
}

void ui_setup_display() { set_gui_projection(); }

void ui_bind_mouse_motion_callback(void* widget, ui_motion_callback callback)
{
    check_initialised();
    ui.motion.bind(widget, callback);
}

void ui_unbind_mouse_motion_callback(void* widget)
{
    check_initialised();
    ui.motion.unbind(widget);
}

void ui_bind_mouse_down_callback(void* widget, ui_button_callback callback)
{
    check_initialised();
    ui.down.bind(widget, callback);
}

void ui_unbind_mouse_down_callback(void* widget)
{
    check_initialised();
    ui.down.unbind(widget);
}

void ui_bind_mouse_up_callback(void* widget, ui_button_callback callback)
{
    check_initialised();
    ui.up.bind(widget, callback);
}

void ui_unbind_mouse_up_callback(void* widget)
{
    check_initialised();
    ui.up.unbind(widget);
}

void ui_bind_draw_callback(void* widget, ui_draw_callback callback)
{
    check_initialised();
    ui.draw.bind(widget, callback);
}

void ui_unbind_draw_callback(void* widget)
{
    check_initialised();
    ui.draw.unbind(widget);
}

void ui_set_dirty() { ui.dirty = true; }

bool ui_check_dirty()
{
    if (!ui.dirty) return false;
    request_redisplay();
    ui.dirty = false;
    return true;
}

void ui_event_mouse_func(int button, int state, int x, int y)
{
    check_initialised();
    if (change_pending()) return;
    const point2 at = layout_point(x, y);
    const double ux = at.x, uy = at.y;
    // Any state other than 1 is treated as a release.
    auto& reg = state == 1 ? ui.down : ui.up;
    reg.for_each([&](const auto& e) {
        e.callback(e.widget, button, ux, uy);
        return !change_pending();
    });
    // Updated after the walk, even one cut short by a mode change; ui_event_motion_func reads
    // these flags to choose what the snow does.
    if (button == 2) ui.middle_held = state == 1;
    if (button == 3) ui.right_held = state == 1;
    ui_check_dirty();
}

void ui_event_motion_func(int x, int y)
{
    check_initialised();
    if (change_pending()) return;
    const point2 position = layout_point(x, y);
    // Widgets are given the new position before ui.cursor takes it, so ui_get_mouse_position still
    // returns the previous one inside a motion callback.
    ui.motion.for_each([&](const auto& e) {
        e.callback(e.widget, position.x, position.y);
        return !change_pending();
    });

    const point2 old = ui.cursor;
    ui.cursor = position;
    // An event that leaves the cursor in place asks for no redisplay. A flag raised by a callback
    // stays up for the next ui_check_dirty.
    if (old == position) return;

    if (config_get_ui_snow()) {
        // The right button takes precedence, so holding both buttons adds one flake per event, not
        // two.
        if (ui.right_held) {
            add_ui_snow_particle(position);
            start_ui_snow_push(position);
        } else {
            if (ui.middle_held) add_ui_snow_particle(position);
            push_ui_snow(position);
        }
    }
    // The cursor is part of the drawn frame, so a move needs a redraw even when no widget changed.
    // That request also covers any raised flag, which is lowered to avoid a second one.
    request_redisplay();
    ui.dirty = false;
}

void ui_draw()
{
    check_initialised();
    ui_setup_display();
    ui.draw.for_each([](const auto& e) {
        e.callback(e.widget);
        check_assertion(!change_pending(), "widget draw callback changed the mode");
        return true;
    });

    // Set again because a widget's draw callback may have left another projection in place.
    ui_setup_display();
    GLuint texture = 0;
    get_texture_binding("mouse_cursor", &texture);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    const double cx = ui.cursor.x, cy = ui.cursor.y;
    glBegin(GL_QUADS);
    // The cursor position is the picture's top-left corner. At (100, 200) the square covers x 100
    // to 132 and y 168 to 200.
    glTexCoord2f(0, 1);
    glVertex2d(cx, cy);
    glTexCoord2f(0, 0);
    glVertex2d(cx, cy - cursor_size);
    glTexCoord2f(1, 0);
    glVertex2d(cx + cursor_size, cy - cursor_size);
    glTexCoord2f(1, 1);
    glVertex2d(cx + cursor_size, cy);
    glEnd();
}

point2 ui_get_mouse_position() { return ui.cursor; }

ui_registry_sizes ui_get_registry_sizes()
{
    return {static_cast<int>(ui.motion.entries.size()), static_cast<int>(ui.down.entries.size()),
            static_cast<int>(ui.up.entries.size()), static_cast<int>(ui.draw.entries.size())};
}
