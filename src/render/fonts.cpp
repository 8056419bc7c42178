/*
 * Keeps fonts and named bindings in two tables and draws and measures text through the bindings.
 * load_font joins decoded metrics to a loaded texture, bind_font points a binding at a font, and
 * the two script commands wrap these calls. To draw, a caller looks up the binding, makes its
 * texture current with bind_font_texture and then calls draw_string, which does not bind the
 * texture itself. init_fonts has to run before load_font. A separate counter turns spans of ten
 * frames into a frame rate.
 */
#include "render/fonts.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <GL/gl.h>

#include "foundation/containers.h"
#include "foundation/diag.h"
#include "foundation/file_read.h"
#include "foundation/script.h"
#include "foundation/script_options.h"

namespace {

// Metrics of a few hundred glyphs take kilobytes; anything this large is
// not a metrics file.
constexpr std::size_t max_metrics_file_size = std::size_t{16} << 20;

// The tables own the records through unique_ptr, so a record keeps its address when table entries
// move. Bindings point straight at fonts, and callers of get_font_binding receive such addresses
// too.
struct font_module {
    bool initialised = false;
    hash_table<std::unique_ptr<font_record>> fonts;
    hash_table<std::unique_ptr<font_binding>> bindings;
};

font_module& module()
{
    // Allocated on first use and not deleted, so no destructor runs at exit and record pointers
    // stay good until the process ends.
    static font_module* state = new font_module;
    return *state;
}

std::string text_of(std::string_view s) { return std::string(s); }

// Truncates towards zero into the int range (a NaN gives 0).
int truncate_to_int(double value)
{
    // A NaN compares false with both limits, so it needs its own test. Converting it, or a value
    // outside the int range, would be undefined behaviour.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }

// The glyph drawn for c, or null when the font has no glyph at all.
const glyph* find_glyph(const font_metrics& metrics, unsigned char c)
{
    const auto& glyphs = metrics.glyphs;
    if (glyphs[c]) return &*glyphs[c];
    // Only the ASCII letters have another case here: 'B' is 66, and 66 - 65 + 97 = 98 is 'b'. A
    // code above 127 without a glyph goes straight to the placeholders.
    if (is_upper(c) && glyphs[c - 'A' + 'a']) return &*glyphs[c - 'A' + 'a'];
    if (is_lower(c) && glyphs[c - 'a' + 'A']) return &*glyphs[c - 'a' + 'A'];
    if (glyphs[' ']) {
        print_warning(10, "Font does not have a representation of character `%c'; using space as placeholder", c);
        return &*glyphs[' '];
    }
    for (int code = 0; code < 256; code++) {
        if (glyphs[code]) {
            print_warning(10, "Font does not have a representation of character `%c'; using `%c' as placeholder", c,
                          code);
            return &*glyphs[code];
        }
    }
    return nullptr;
}

double scale_of(const font_binding& binding)
{
    // Drawn units per texture pixel: size 30 with a max_ascent of 20 gives 1.5. The decoder
    // refuses a non-positive ascent, so the divisor is above zero.
    return binding.size / binding.font->metrics.max_ascent;
}

// A length in texture pixels at the binding's size, truncated. Multiplying
// before dividing keeps exact results exact: max_ascent itself comes out as
// the size, where x * (size / max_ascent) can fall just below it.
int scaled_length(const font_binding& binding, double pixels)
{
    // With size 30 and max_ascent 20, 33 pixels give 33 * 30 / 20 = 49.5, which becomes 49.
    return truncate_to_int(pixels * binding.size / binding.font->metrics.max_ascent);
}

// ------------------------------------------------------------ script commands

const char* const load_font_usage = "\nUsage: kiv_load_font -name <name> -file <file> -texture <name> ";
const char* const bind_font_usage = "\nUsage: kiv_bind_font -binding <name> -font <name> [-size <height>] ";

int load_font_usage_error(Tcl_Interp* interp)
{
    return script_option_usage_error(interp, "kiv_load_font", load_font_usage);
}

int tcl_load_font(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    const char* name = nullptr;
    const char* file = nullptr;
    const char* texture = nullptr;
    const script_option options[] = {
        option_text("-name", name),
        option_text("-file", file),
        option_text("-texture", texture),
    };
    const option_walk walk = walk_script_options(interp, std::span(argv, argc).subspan(1), options,
                                                 {.unknown_warning = "kiv_load_font: unrecognized parameter `%s'"});
    // The three pointers start as null, so one that is still null means its option was not given.
    // All three are required.
    if (!walk.ok() || name == nullptr || file == nullptr || texture == nullptr) return load_font_usage_error(interp);

    if (!load_font(name, file, texture)) {
        print_warning(20, "Could not load font %s", file);
        return TCL_ERROR;
    }
    return TCL_OK;
}

int bind_font_usage_error(Tcl_Interp* interp)
{
    return script_option_usage_error(interp, "kiv_bind_font", bind_font_usage);
}

int tcl_bind_font(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    const char* binding = nullptr;
    const char* font = nullptr;
    // These values stand when -size or the colour option is left out: 30 units high in opaque
    // white.
    double size = 30;
    double colour[4] = {1, 1, 1, 1};
    // Returns null for an accepted value and a non-null text for a refused one. Tcl_GetDouble gets
    // no interpreter, so it leaves no message of its own. The fraction is dropped: 24.9 becomes
    // 24, and -0.5 becomes a negative zero, which still passes the size check below.
    const auto read_size = [&](Tcl_Interp*, const char* value) -> const char* {
        if (Tcl_GetDouble(nullptr, value, &size) != TCL_OK) return "";
        size = std::trunc(size);
        return nullptr;
    };
    const script_option options[] = {
        option_text("-binding", binding),
        option_text("-font", font),
        option_call("-size", read_size),
        option_tuple({"-colour", "-color"}, colour),
    };
    const option_walk walk = walk_script_options(interp, std::span(argv, argc).subspan(1), options,
                                                 {.unknown_warning = "kiv_bind_font: unrecognized parameter `%s'"});
    // The negated comparison refuses a NaN size as well as a negative one. A size of 0 is
    // accepted.
    if (!walk.ok() || binding == nullptr || font == nullptr || !(size >= 0)) return bind_font_usage_error(interp);

    if (!bind_font(binding, font, size, colour4{colour[0], colour[1], colour[2], colour[3]})) {
        print_warning(20, "Could not bind font %s", binding);
        return TCL_ERROR;
    }
    return TCL_OK;
}

// ------------------------------------------------------------ frame counter

struct frame_counter {
    // Becomes true at the first count_frame, which also sets the start of the first span.
    bool started = false;
    std::chrono::steady_clock::time_point last;
    int frames = 0;
    double rate = 0;
};

frame_counter counter;

}  // namespace

void init_fonts()
{
    // The tables come into being with the module itself, so this only sets the flag that load_font
    // asserts.
    module().initialised = true;
}

std::optional<font_metrics> load_font_metrics(const std::string& path)
{
    const file_read read = read_regular_file(path, max_metrics_file_size);
    if (read.not_regular) return std::nullopt;   // warned about already
    if (!read.bytes) {
        print_warning(10, "Couldn't open font metrics file %s", path.c_str());
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& bytes = *read.bytes;
    std::string reason;
    // The reason is passed on in the warning because the caller only sees an empty result, the
    // same as for a file that could not be opened.
    std::optional<font_metrics> metrics = decode_font_metrics(bytes, &reason);
    if (!metrics) print_warning(10, "Error opening font metrics file `%s': %s\n", path.c_str(), reason.c_str());
    return metrics;
}

bool load_font(std::string_view name, const std::string& metrics_path, std::string_view texture_name)
{
    // A string_view need not end in a NUL, which the %s in the messages below requires.
    const std::string name_text = text_of(name);
    debug_message(DEBUG_FONT, "Loading font %s from file: %s", name_text.c_str(), metrics_path.c_str());
    font_module& m = module();
    check_assertion(m.initialised, "font module not initialized");

    // The texture and the metrics are both obtained before the font table is touched, so either
    // failure can return without anything to undo.
    texture_record* texture = nullptr;
    if (!get_texture(texture_name, &texture)) {
        print_warning(10, "Texture `%s' does not exist", text_of(texture_name).c_str());
        return false;
    }
    std::optional<font_metrics> metrics = load_font_metrics(metrics_path);
    if (!metrics) {
        print_warning(10, "couldn't load font file %s", metrics_path.c_str());
        return false;
    }

    font_record* font = nullptr;
    if (auto* existing = hash_get(m.fonts, name)) {
        debug_message(DEBUG_FONT, "Font %s already exists, deleting...", name_text.c_str());
        font = existing->get();
        // The record is refilled in place because bindings hold its address, and its own ref_count
        // stays valid for them. Only the old texture's reference is given up. If the new texture
        // is the same one, its count drops by one and rises again below, with nothing acting on it
        // in between.
        font->texture->ref_count--;
    } else {
        auto fresh = std::make_unique<font_record>();
        font = fresh.get();
        hash_add(m.fonts, name, std::move(fresh));
    }
    font->metrics = std::move(*metrics);
    font->texture = texture;
    texture->ref_count++;
    return true;
}

bool bind_font(std::string_view binding, std::string_view font_name, double size, const colour4& colour)
{
    debug_message(DEBUG_FONT, "Binding %s to font name: %s", text_of(binding).c_str(), text_of(font_name).c_str());
    font_module& m = module();
    std::unique_ptr<font_record>* font = hash_get(m.fonts, font_name);
    // Returning before the binding table is touched leaves an existing binding of this name with
    // its old font, size and colour.
    if (font == nullptr) return false;

    font_binding* record = nullptr;
    if (auto* existing = hash_get(m.bindings, binding)) {
        record = existing->get();
        // The old font loses this user before the pointer is overwritten. Rebinding to the same
        // font ends with its count unchanged.
        record->font->ref_count--;
    } else {
        auto fresh = std::make_unique<font_binding>();
        record = fresh.get();
        hash_add(m.bindings, binding, std::move(fresh));
    }
    record->font = font->get();
    record->size = size;
    record->colour = colour;
    record->font->ref_count++;
    return true;
}

bool get_font_binding(std::string_view binding, font_binding** out)
{
    std::unique_ptr<font_binding>* found = hash_get(module().bindings, binding);
    // The caller's pointer is left as it was when the name is not found, so only a true result
    // makes it usable.
    if (found == nullptr) return false;
    *out = found->get();
    return true;
}

font_binding* find_font_for_drawing(const char* binding)
{
    font_binding* font = nullptr;
    if (!get_font_binding(binding, &font)) {
        print_warning(10, "Couldn't get font for binding %s", binding);
        return nullptr;
    }
    return font;
}

void bind_font_texture(const font_binding& binding)
{
    texture_record& texture = *binding.font->texture;
    // Texture 0 takes the place of a picture that is not ready, so the texture bound before it
    // does not stay current.
    glBindTexture(GL_TEXTURE_2D, texture_ready(texture) ? texture.id : 0);
}

// Glyph quads are placed in texture pixels under a scaled matrix. That matrix is then dropped, and
// the current position moves by the text's width in drawn units, so a following call continues
// where this one ended.
void draw_string(const font_binding& binding, std::string_view text)
{
    const double s = scale_of(binding);
    int width = 0;
    glPushMatrix();
    glScalef(static_cast<GLfloat>(s), static_cast<GLfloat>(s), static_cast<GLfloat>(s));
    glColor4f(static_cast<GLfloat>(binding.colour.r), static_cast<GLfloat>(binding.colour.g),
              static_cast<GLfloat>(binding.colour.b), static_cast<GLfloat>(binding.colour.a));
    // A font whose picture cannot be read draws nothing rather than boxes.
    const bool drawable = texture_ready(*binding.font->texture);
    // The whole string is one primitive: moving the matrix between glyphs
    // would end a draw at each one.
    double pen = 0;
    if (drawable) glBegin(GL_QUADS);
    for (const char ch : text) {
        // Plain char may be signed. Without the cast a code above 127 could turn into a negative
        // value instead of an index from 0 to 255.
        const glyph* g = find_glyph(binding.font->metrics, static_cast<unsigned char>(ch));
        if (g == nullptr) continue;
        // The lambda is made anew for each glyph and copies the pen as it stands then. The texture
        // coordinate goes first because glVertex2f takes whichever one is current.
        const auto corner = [pen](const point2& tex, const point2& pos) {
            glTexCoord2f(static_cast<GLfloat>(tex.x), static_cast<GLfloat>(tex.y));
            glVertex2f(static_cast<GLfloat>(pen + pos.x), static_cast<GLfloat>(pos.y));
        };
        if (drawable) {
            // The corners go round the outline; listing the top ones left to right would cross the
            // quad over itself.
            corner(g->tex_bottom_left, g->bottom_left);
            corner(g->tex_bottom_right, g->bottom_right);
            corner(g->tex_top_right, g->top_right);
            corner(g->tex_top_left, g->top_left);
        }
        pen += g->advance;
        // The pen keeps fractions for placing glyphs, while the width is cut to a whole number
        // after each one, as get_font_metrics does, so the final move equals the measured width.
        // Two advances of 7.6 give a pen of 15.2 but a width of 7, then 14. This also runs when
        // nothing is drawable, so later text keeps its place.
        width = truncate_to_int(width + g->advance);
    }
    if (drawable) glEnd();
    glPopMatrix();
    // The scale went with the popped matrix, so the width is converted here: 14 pixels at size 30
    // and max_ascent 20 move by 21.
    glTranslatef(static_cast<GLfloat>(scaled_length(binding, width)), 0, 0);
}

// Ascent and descent depend on the font and the size, not on the text; an empty text has width 0.
// The three outputs are written without a check, so none may be null.
void get_font_metrics(const font_binding& binding, std::string_view text, int* width, int* ascent, int* descent)
{
    const font_metrics& metrics = binding.font->metrics;
    int sum = 0;
    for (const char ch : text) {
        if (const glyph* g = find_glyph(metrics, static_cast<unsigned char>(ch))) sum = truncate_to_int(sum + g->advance);
    }
    *width = scaled_length(binding, sum);
    *ascent = scaled_length(binding, metrics.max_ascent);
    *descent = scaled_length(binding, metrics.max_descent);
}

void register_font_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_load_font", tcl_load_font);
    register_script_command(interp, "kiv_bind_font", tcl_bind_font);
}

void count_frame()
{
    // A steady clock does not jump when the system time is changed, so the elapsed time cannot
    // turn negative.
    const auto now = std::chrono::steady_clock::now();
    if (!counter.started) {
        counter.started = true;
        counter.last = now;
    }
    if (++counter.frames < 10) return;
    // Ten frames in 200 ms give 10 / 200 * 1000 = 50 frames per second.
    const double elapsed_ms = std::chrono::duration<double, std::milli>(now - counter.last).count();
    // Ten frames within the clock's resolution leave the rate as it was.
    if (elapsed_ms > 0) counter.rate = 10 / elapsed_ms * 1000;
    // A new span starts even if the rate was not updated, so the count and the start time stay in
    // step.
    counter.last = now;
    counter.frames = 0;
}

double get_frame_rate()
{
    return counter.rate;
}
