/*
 * Shows the current player notice as a dark band across the top of the window, on top of what the
 * frame has drawn so far. Each call first settles which notice is due and whether its time is up,
 * then wraps the text if needed, and draws it between saving and restoring both matrices. The
 * start time and the wrapped lines are kept from one frame to the next.
 */
#include "screens/notice_banner.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <GL/gl.h>

#include "config/config.h"
#include "foundation/player_notice.h"
#include "render/fonts.h"
#include "render/gl_util.h"

namespace {

using clock_type = std::chrono::steady_clock;
// Counted on a steady clock, so changing the system time neither shortens nor prolongs a notice.
constexpr auto shown_for = std::chrono::seconds(8);
constexpr const char* font_binding_name = "race_description";
constexpr int margin = 12;

// When the current notice first went on screen.
std::optional<clock_type::time_point> shown_since;

// The notice last shown, as broken into lines for a window that wide.
struct wrapped_notice {
    std::string text;
    int width = 0;
    std::vector<std::string> lines;
};
wrapped_notice wrapped_for;

int text_width(const font_binding& font, std::string_view text)
{
    int width = 0, ascent = 0, descent = 0;
    get_font_metrics(font, text, &width, &ascent, &descent);
    return width;
}

// The text in lines no wider than `width`, broken between words (a path
// longer than a line stays whole on its own).
std::vector<std::string> wrapped(const font_binding& font, const std::string& text, int width)
{
    // Starting with one empty line keeps back() valid and gives an empty text one blank line.
    std::vector<std::string> lines(1);
    std::size_t at = 0;
    while (at < text.size()) {
        // After the last word find gives npos, which is cut to the text's size; at then passes the
        // end and the loop stops.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        const std::string joined = lines.back().empty() ? word : lines.back() + " " + word;
        // The test for an empty line keeps an overlong first word from leaving a blank line above
        // it.
        if (!lines.back().empty() && text_width(font, joined) > width) lines.push_back(word);
        else lines.back() = joined;
        at = end + 1;
    }
    return lines;
}

void draw_band(double top, double height)
{
    set_render_mode(text_mode);
    glColor4f(0.05f, 0.07f, 0.12f, 0.85f);
    glRectd(0, top - height, gui_width(), top);
}

}  // namespace

void draw_player_notice_banner()
{
    const std::string* notice = current_player_notice();
    if (notice == nullptr) return;
    // The time runs from the first frame that gets here with a notice, before the font is looked
    // up, so a notice also expires when its font is missing.
    if (!shown_since) shown_since = clock_type::now();
    if (clock_type::now() - *shown_since > shown_for) {
        dismiss_player_notice();
        shown_since.reset();
        notice = current_player_notice();
        if (notice == nullptr) return;
        shown_since = clock_type::now();
    }
    font_binding* font = nullptr;
    if (!get_font_binding(font_binding_name, &font)) return;

    const int width = gui_width(), height = gui_height();
    int line_width = 0, ascent = 0, descent = 0;
    get_font_metrics(*font, "Ag", &line_width, &ascent, &descent);
    // Measured on a capital and a descender, so the spacing is the same whatever a line says:
    // ascent 14 and descent 4 give 22.
    const int line_height = ascent + descent + 4;
    // Broken into lines once for each notice and window width, not every frame.
    if (wrapped_for.text != *notice || wrapped_for.width != width) {
        wrapped_for = {*notice, width, wrapped(*font, *notice, width - 2 * margin)};
    }
    const std::vector<std::string>& lines = wrapped_for.lines;

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    set_gui_projection();
    // Two lines of 22 make a band of 68 with both margins. The band changes the render mode, so
    // the font mode is set after it.
    draw_band(height, static_cast<double>(lines.size()) * line_height + 2 * margin);
    set_render_mode(texfont_mode);
    glColor4f(1, 1, 1, 1);
    bind_font_texture(*font);
    double baseline = height - margin - ascent;
    for (const std::string& line : lines) {
        // Each baseline is a full window position, so the matrix is restored between lines or the
        // offsets would add up.
        glPushMatrix();
        glTranslated(margin, baseline, 0);
        draw_string(*font, line);
        glPopMatrix();
        baseline -= line_height;
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
