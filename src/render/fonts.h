// Texture fonts. A font is a metrics file plus a loaded texture holding the
// glyph images; a font binding names a font with a size and a colour, and
// all text is drawn through bindings. Fonts count the bindings that use
// them and hold a reference on their texture. Also the frame-rate counter.
//
// Drawing and measuring look a character up as itself, then in the other
// letter case, then fall back to the space or the lowest-coded glyph with a
// level-10 warning. A font without any glyph measures zero wide and draws
// nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tcl.h>

#include "foundation/math.h"
#include "render/font_metrics.h"
#include "render/textures.h"

struct font_record {
    font_metrics metrics;
    texture_record* texture = nullptr;  // held: counted in its ref_count
    int ref_count = 0;                  // bindings that use the font
};

struct font_binding {
    font_record* font = nullptr;
    double size = 0;  // drawn height of max_ascent
    colour4 colour{1, 1, 1, 1};
};

// Creates the tables; later calls do nothing.
void init_fonts();

// Reads a metrics file; warns at level 10 and yields nothing when it cannot
// be opened or is not valid.
std::optional<font_metrics> load_font_metrics(const std::string& path);

// Loads or reloads the font `name` from a metrics file and a loaded
// texture. Reloading keeps the record, so its bindings see the new font; a
// failed load leaves an existing font untouched.
bool load_font(std::string_view name, const std::string& metrics_path, std::string_view texture_name);

// Creates or replaces a binding; false when the font is not loaded.
bool bind_font(std::string_view binding, std::string_view font_name, double size, const colour4& colour);

bool get_font_binding(std::string_view binding, font_binding** out);
// The binding for drawing: a missing one is the level-10 warning "Couldn't
// get font for binding <name>" and null.
font_binding* find_font_for_drawing(const char* binding);

// Makes the binding's font texture the current 2D texture.
void bind_font_texture(const font_binding& binding);

// Draws the text from the current position at the binding's size and
// colour, then moves the current position to its end.
void draw_string(const font_binding& binding, std::string_view text);

// The text's width, ascent and descent at the binding's size.
void get_font_metrics(const font_binding& binding, std::string_view text, int* width, int* ascent, int* descent);

// kiv_load_font and kiv_bind_font.
void register_font_commands(Tcl_Interp* interp);

// Counts one frame; every tenth frame updates the frame rate.
void count_frame();
// Frames per second over the last ten frames; 0 before ten were counted.
double get_frame_rate();
