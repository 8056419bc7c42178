// Font metrics files, the font and binding tables, the two commands, and
// text measured and drawn into a real framebuffer.
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "render/textures.h"
#include "render_support.h"
#include "test_support.h"

namespace {

// One glyph record as a test writes it, in atlas pixels. Plain ints keep the tables readable; the
// writer narrows them, so width and height must fit an unsigned byte, and the offsets and the
// advance a signed one.
struct char_spec {
    int code, width, height, x_offset, y_offset, advance, tex_x, tex_y;
};

// A metrics file in host byte order, or swapped throughout.
class metrics_writer {
public:
    // The four magic bytes go in one at a time and so read the same in both byte orders. What
    // follows goes through put.
    explicit metrics_writer(bool swapped) : swapped_(swapped) { out_ = {0xFF, 't', 'f', 'm'}; }

    // Appends the value's bytes as they lie in memory, reversed when swapping. The type argument
    // sets the size of the field, so callers name it rather than let it be deduced from an int.
    // Returning the writer lets fields be chained in file order.
    template <class T>
    metrics_writer& put(T value)
    {
        std::uint8_t b[sizeof(T)];
        std::memcpy(b, &value, sizeof b);
        if (swapped_) std::reverse(b, b + sizeof b);
        out_.insert(out_.end(), b, b + sizeof b);
        return *this;
    }

    // The marker 0x12345678 tells a reader which byte order follows. With the magic the header
    // takes 28 bytes: marker at 4, width at 8, height at 12, ascent at 16, descent at 20 and count
    // at 24. The tests of malformed files patch and cut at these offsets.
    metrics_writer& header(int tex_width, int tex_height, int ascent, int descent, int count)
    {
        return put<std::uint32_t>(0x12345678).put<std::int32_t>(tex_width).put<std::int32_t>(tex_height)
            .put<std::int32_t>(ascent).put<std::int32_t>(descent).put<std::int32_t>(count);
    }

    // A record takes 12 bytes: a two-byte code, five single bytes, one byte of padding and two
    // 16-bit texture positions. Dropping the padding would shift the positions that follow it.
    metrics_writer& record(const char_spec& c)
    {
        return put<std::uint16_t>(static_cast<std::uint16_t>(c.code)).put<std::uint8_t>(c.width)
            .put<std::uint8_t>(c.height).put<std::int8_t>(c.x_offset).put<std::int8_t>(c.y_offset)
            .put<std::int8_t>(c.advance).put<std::uint8_t>(0).put<std::int16_t>(c.tex_x).put<std::int16_t>(c.tex_y);
    }

    bytes done() const { return out_; }

private:
    bool swapped_;
    bytes out_;
};

// Builds a complete file whose count matches its records. A test that needs a count that disagrees
// uses metrics_writer directly.
bytes metrics_file(int ascent, int descent, const std::vector<char_spec>& chars, bool swapped = false,
                   int tex_width = 64, int tex_height = 16)
{
    metrics_writer w(swapped);
    w.header(tex_width, tex_height, ascent, descent, static_cast<int>(chars.size()));
    for (const char_spec& c : chars) w.record(c);
    return w.done();
}

// Walks the eight corner points through member pointers and compares them exactly, which is right
// for two decodings of the same numbers.
void expect_same_glyph(const glyph& a, const glyph& b)
{
    for (auto member : {&glyph::bottom_left, &glyph::bottom_right, &glyph::top_left, &glyph::top_right,
                        &glyph::tex_bottom_left, &glyph::tex_bottom_right, &glyph::tex_top_left,
                        &glyph::tex_top_right}) {
        EXPECT_EQ(a.*member, b.*member);
    }
    EXPECT_EQ(a.advance, b.advance);
}

TEST(FontMetricsTest, GlyphsFromRecordsInBothByteOrders)
{
    // 'q' appears twice with different advances, 1 and 9, to settle which record is kept.
    const std::vector<char_spec> chars = {{'x', 5, 7, -1, -2, 6, 10, 4}, {'q', 1, 1, 0, 0, 1, 0, 0},
                                          {'q', 3, 4, 1, 2, 9, 20, 8}};
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        std::optional<font_metrics> m = decode_font_metrics(metrics_file(11, 3, chars, swapped, 64, 32));
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->max_ascent, 11);
        EXPECT_EQ(m->max_descent, 3);
        ASSERT_TRUE(m->glyphs['x'].has_value());
        const glyph& x = *m->glyphs['x'];
        // Half a texel in each direction. The atlas is not square here, 64 x 32, so a mix-up of
        // width and height would change the result.
        const double hx = 0.5 / 64, hy = 0.5 / 32;
        // The corners are pixels relative to the pen: x runs from the offset -1 to -1 + 5 = 4, y
        // from -2 to -2 + 7 = 5.
        EXPECT_EQ(x.bottom_left, make_point2(-1, -2));
        EXPECT_EQ(x.bottom_right, make_point2(4, -2));
        EXPECT_EQ(x.top_right, make_point2(4, 5));
        EXPECT_EQ(x.top_left, make_point2(-1, 5));
        // Each texture corner is built from the one before it and takes on another half texel.
        // Counted in texels, x goes 10.5, 16, 16.5, 12 and y goes 4.5, 5, 12.5, 13. The chain has
        // to be followed in this order to get the expected values.
        const point2 bl = {10.0 / 64 + hx, 4.0 / 32 + hy};
        const point2 br = {bl.x + hx + 5.0 / 64, bl.y + hy};
        const point2 tr = {br.x + hx, br.y + hy + 7.0 / 32};
        const point2 tl = {tr.x + hx - 5.0 / 64, tr.y + hy};
        EXPECT_EQ(x.tex_bottom_left, bl);
        EXPECT_EQ(x.tex_bottom_right, br);
        EXPECT_EQ(x.tex_top_right, tr);
        EXPECT_EQ(x.tex_top_left, tl);
        EXPECT_EQ(x.advance, 6);
        ASSERT_TRUE(m->glyphs['q'].has_value());
        EXPECT_EQ(m->glyphs['q']->advance, 9);  // the later record wins
        // Counts the filled places of the whole table, so a glyph stored under a wrong code would
        // be noticed: three records with two distinct codes give 2.
        int present = 0;
        for (const auto& g : m->glyphs) present += g.has_value();
        EXPECT_EQ(present, 2);
    }
    // Beyond matching the expected numbers, the two byte orders must agree with each other to the
    // last bit.
    const auto native = decode_font_metrics(metrics_file(11, 3, chars, false));
    const auto swapped = decode_font_metrics(metrics_file(11, 3, chars, true));
    expect_same_glyph(*native->glyphs['x'], *swapped->glyphs['x']);
}

// The file does hold a record after the header, but with a count of zero or less it must not be
// read. Such a file is still valid; it yields a font without glyphs.
TEST(FontMetricsTest, CountsOfZeroOrLessGiveNoGlyphs)
{
    for (int count : {0, -1, -2147483647}) {
        metrics_writer w(false);
        w.header(64, 16, 10, 2, count).record({'a', 1, 1, 0, 0, 1, 0, 0});
        std::optional<font_metrics> m = decode_font_metrics(w.done());
        ASSERT_TRUE(m.has_value()) << count;
        for (const auto& g : m->glyphs) EXPECT_FALSE(g.has_value());
    }
}

TEST(FontMetricsTest, MalformedFilesGiveNoMetrics)
{
    // A valid file of 28 + 2 * 12 = 52 bytes from which the broken ones are made, so that each has
    // a single fault.
    const bytes good = metrics_file(10, 2, {{'a', 4, 4, 0, 0, 5, 0, 0}, {'b', 4, 4, 0, 0, 5, 8, 0}});
    // Overwrites bytes from the given offset on, in a copy. at() throws if an offset lies outside
    // the file, so a mistaken offset cannot go unnoticed.
    auto changed = [&](size_t at, std::initializer_list<std::uint8_t> values) {
        bytes f = good;
        for (std::uint8_t v : values) f.at(at++) = v;
        return f;
    };
    // Keeps the first size bytes: 20 ends inside the header, and 51 lacks the last byte of the
    // second record.
    auto cut = [&](size_t size) { return bytes(good.begin(), good.begin() + static_cast<long>(size)); };
    // 256 is the smallest code that does not fit in one byte.
    metrics_writer wide(false);
    wide.header(64, 16, 10, 2, 1).record({256, 1, 1, 0, 0, 1, 0, 0});
    // Claims 2147483647 records and holds one. The decoder has to report a short file and not
    // trust the count.
    metrics_writer many(false);
    many.header(64, 16, 10, 2, 0x7FFFFFFF).record({'a', 1, 1, 0, 0, 1, 0, 0});

    struct bad_case { const char* name; bytes file; const char* reason; };
    // Offsets 4, 8, 12 and 16 are the marker, width, height and ascent. The marker 12 34 56 79 is
    // wrong in both byte orders, and the zeros and FF bytes mean 0 and -1 in both, so these rows
    // do not depend on the machine. The magic is case-sensitive.
    const std::vector<bad_case> cases = {
        {"empty", {}, "Unexpected end of file"},
        {"wrong magic", changed(1, {'T'}), "File is not a valid tfm file"},
        {"wrong byte-order mark", changed(4, {0x12, 0x34, 0x56, 0x79}), "File is not a valid tfm file"},
        {"header cut", cut(20), "Unexpected end of file"},
        {"record cut", cut(good.size() - 1), "Unexpected end of file"},
        {"more records than the file holds", many.done(), "Unexpected end of file"},
        {"two-byte character", wide.done(), "Two-byte characters are not supported"},
        {"zero texture width", changed(8, {0, 0, 0, 0}), "Invalid font dimensions"},
        {"negative texture height", changed(12, {0xFF, 0xFF, 0xFF, 0xFF}), "Invalid font dimensions"},
        {"zero ascent", changed(16, {0, 0, 0, 0}), "Invalid font dimensions"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_FALSE(decode_font_metrics(c.file, &reason).has_value());
        EXPECT_EQ(reason, c.reason);
    }
}

// The 64 x 16 RGBA atlas of the drawing tests: opaque white boxes where the
// glyphs of 'A' (0..7 x 0..9) and 'b' (16..21 x 0..9) lie, clear elsewhere.
bytes atlas_pixels()
{
    // Starts out with all bytes zero, that is, transparent black, so only the boxes need writing.
    // All four channels are set to 255 there, which lets the text colour show unaltered.
    bytes pixels(64 * 16 * 4, 0);
    for (int y = 0; y < 10; y++) {
        for (int x = 0; x < 64; x++) {
            if (x < 8 || (x >= 16 && x < 22)) {
                for (int k = 0; k < 4; k++) pixels[(y * 64 + x) * 4 + k] = 255;
            }
        }
    }
    return pixels;
}

// Must agree with atlas_pixels: 'A' is 8 x 10 at texel (0, 0) and 'b' is 6 x 10 at (16, 0). 'A'
// starts 1 pixel right of the pen and advances 10; 'b' starts at the pen and advances 8. The
// widths and pixel positions expected below come from these numbers.
const std::vector<char_spec> atlas_chars = {{'A', 8, 10, 1, 0, 10, 0, 0}, {'b', 6, 10, 0, 0, 8, 16, 0}};

// Gives each test a GL context, two loaded textures and a metrics file on disk. Tests load fonts
// from that file, bind them under a name, and look at the reference counts through texture_refs
// and binding.
class FontTest : public ::testing::Test {
protected:
    // The order matters: textures need the GL context, and fonts can be loaded only after
    // init_fonts. The same image is loaded under two names, so a test can tell which texture a
    // font holds by their separate counts.
    void SetUp() override
    {
        use_shared_gl_context();
        init_textures();
        init_fonts();
        register_font_commands(env_.interp());
        write_bytes(dir_.file("atlas.sgi"), make_verbatim_sgi(64, 16, 4, atlas_pixels()));
        ASSERT_TRUE(load_texture("atlas", dir_.file("atlas.sgi"), 0));
        ASSERT_TRUE(load_texture("other_atlas", dir_.file("atlas.sgi"), 0));
        write_bytes(dir_.file("font.tfm"), metrics_file(10, 2, atlas_chars));
    }

    // Gives -1 for a texture that isn't loaded, which no real count can be mistaken for.
    static int texture_refs(const char* name)
    {
        texture_record* t = nullptr;
        return get_texture(name, &t) ? t->ref_count : -1;
    }

    static font_binding* binding(const char* name)
    {
        font_binding* b = nullptr;
        return get_font_binding(name, &b) ? b : nullptr;
    }

    // Runs a script and returns its status, result and what went to stderr.
    struct outcome { int status; std::string result, log; };
    // Standard error is captured for the length of the script, so a test must not have a capture
    // of its own open when it calls this.
    outcome run(const std::string& script)
    {
        testing::internal::CaptureStderr();
        outcome o;
        o.status = env_.eval(script, &o.result);
        o.log = testing::internal::GetCapturedStderr();
        return o;
    }

    script_env env_;
    temp_dir dir_;
};

TEST_F(FontTest, LoadingHoldsTheTextureAndReloadingKeepsBindings)
{
    // Counts are compared with what they were before, so the test does not depend on who else
    // holds the texture.
    const int before = texture_refs("atlas");
    ASSERT_TRUE(load_font("reloadable", dir_.file("font.tfm"), "atlas"));
    EXPECT_EQ(texture_refs("atlas"), before + 1);
    ASSERT_TRUE(bind_font("label", "reloadable", 20, {1, 0, 0, 1}));
    font_binding* label = binding("label");
    ASSERT_NE(label, nullptr);
    // This pointer is kept across the reload. A reload must change the record in place, or the
    // binding would be left pointing at the old one.
    font_record* font = label->font;
    EXPECT_EQ(font->ref_count, 1);

    write_bytes(dir_.file("bigger.tfm"), metrics_file(20, 4, atlas_chars));
    const int other_before = texture_refs("other_atlas");
    ASSERT_TRUE(load_font("reloadable", dir_.file("bigger.tfm"), "other_atlas"));
    // The reload gave up its hold on the first texture and took one on the second. The binding
    // still counts once, as it was not touched.
    EXPECT_EQ(texture_refs("atlas"), before);
    EXPECT_EQ(texture_refs("other_atlas"), other_before + 1);
    EXPECT_EQ(label->font, font);
    EXPECT_EQ(font->ref_count, 1);
    EXPECT_EQ(font->metrics.max_ascent, 20);

    // Failed reloads leave the font as it was.
    testing::internal::CaptureStderr();
    // Three ways to fail: an unknown texture, a missing file and a file with a wrong magic. The
    // log shows that an unknown texture gives a single warning, while the file errors add a second
    // one from the loader.
    EXPECT_FALSE(load_font("reloadable", dir_.file("font.tfm"), "no_such_texture"));
    EXPECT_FALSE(load_font("reloadable", dir_.file("missing.tfm"), "atlas"));
    write_bytes(dir_.file("broken.tfm"), bytes{0xFF, 't', 'f', 'x'});
    EXPECT_FALSE(load_font("reloadable", dir_.file("broken.tfm"), "atlas"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "%%% glissora warning: Texture `no_such_texture' does not exist\n"
                   "%%% glissora warning: Couldn't open font metrics file " + dir_.file("missing.tfm") + "\n"
                   "%%% glissora warning: couldn't load font file " + dir_.file("missing.tfm") + "\n"
                   "%%% glissora warning: Error opening font metrics file `" + dir_.file("broken.tfm") +
                   "': File is not a valid tfm file\n\n"
                   "%%% glissora warning: couldn't load font file " + dir_.file("broken.tfm") + "\n");
    // The ascent is still the one from the larger file and the texture is still held once more
    // than at the start, so no failed attempt got as far as replacing either.
    EXPECT_EQ(font->metrics.max_ascent, 20);
    EXPECT_EQ(texture_refs("other_atlas"), other_before + 1);
}

TEST_F(FontTest, RebindingMovesTheCount)
{
    ASSERT_TRUE(load_font("first", dir_.file("font.tfm"), "atlas"));
    ASSERT_TRUE(load_font("second", dir_.file("font.tfm"), "atlas"));
    ASSERT_TRUE(bind_font("role", "first", 10, {1, 1, 1, 1}));
    // Binding the same font again with a new size must give back the old reference as it takes the
    // new one, or the count would reach 2.
    ASSERT_TRUE(bind_font("role", "first", 12, {1, 1, 1, 1}));
    font_record* first = binding("role")->font;
    EXPECT_EQ(first->ref_count, 1);
    ASSERT_TRUE(bind_font("role", "second", 14, {0, 1, 0, 1}));
    // The record is read after its count has fallen to 0, so a font without bindings has to stay
    // loaded.
    EXPECT_EQ(first->ref_count, 0);
    EXPECT_EQ(binding("role")->font->ref_count, 1);
    EXPECT_EQ(binding("role")->size, 14);
    // A failed bind must leave the role on its former font, with the count unchanged.
    EXPECT_FALSE(bind_font("role", "never_loaded", 10, {1, 1, 1, 1}));
    EXPECT_EQ(binding("role")->font->ref_count, 1);
}

TEST_F(FontTest, LoadFontCommand)
{
    const std::string usage = "\nUsage: kiv_load_font -name <name> -file <file> -texture <name> ";
    const std::string warning = "%%% glissora warning: error in call to kiv_load_font\n";
    const std::string file = dir_.file("font.tfm");
    struct command_case { std::string script; int status; std::string result, log; };
    // An unknown word is warned about and skipped alone, without taking the next word as its
    // value; that is why "name f" gives two warnings. An option at the very end without its value
    // is a usage error, even if the same option was given before. When the arguments are fine but
    // the file is missing, the result stays empty and the reason goes to the log.
    const std::vector<command_case> cases = {
        {"kiv_load_font", TCL_ERROR, usage, warning},
        {"kiv_load_font -name f -file " + file, TCL_ERROR, usage, warning},
        {"kiv_load_font -name f -file " + file + " -texture", TCL_ERROR, usage, warning},
        {"kiv_load_font -texture atlas -bogus -file " + file + " -name cmd_font", TCL_OK, "",
         "%%% glissora warning: kiv_load_font: unrecognized parameter `-bogus'\n"},
        {"kiv_load_font -name", TCL_ERROR, usage, warning},
        {"kiv_load_font -file", TCL_ERROR, usage, warning},
        {"kiv_load_font -name f -file " + file + " -texture atlas -name", TCL_ERROR, usage, warning},
        {"kiv_load_font -name later_font -file " + file + " -texture atlas -bogus", TCL_OK, "",
         "%%% glissora warning: kiv_load_font: unrecognized parameter `-bogus'\n"},
        {"kiv_load_font name f", TCL_ERROR, usage,
         "%%% glissora warning: kiv_load_font: unrecognized parameter `name'\n"
         "%%% glissora warning: kiv_load_font: unrecognized parameter `f'\n" + warning},
        {"kiv_load_font -name f -file " + dir_.file("none.tfm") + " -texture atlas", TCL_ERROR, "",
         "%%% glissora warning: Couldn't open font metrics file " + dir_.file("none.tfm") + "\n"
         "%%% glissora warning: couldn't load font file " + dir_.file("none.tfm") + "\n"
         "%%% glissora warning: Could not load font " + dir_.file("none.tfm") + "\n"},
    };
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.script);
        const outcome o = run(c.script);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.log, c.log);
    }
    // This works because one of the rows above loaded cmd_font in spite of its unrecognised
    // option.
    EXPECT_TRUE(bind_font("cmd_binding", "cmd_font", 10, {1, 1, 1, 1}));
}

TEST_F(FontTest, BindFontCommand)
{
    ASSERT_TRUE(load_font("plain", dir_.file("font.tfm"), "atlas"));
    const std::string usage = "\nUsage: kiv_bind_font -binding <name> -font <name> [-size <height>] ";
    const std::string warning = "%%% glissora warning: error in call to kiv_bind_font\n";
    struct command_case { std::string script; int status; std::string result, log; };
    // A size is cut to a whole number towards zero: 12.9 becomes 12 and -0.5 becomes 0, which is
    // accepted, while -2 and nan are refused. Both spellings of the colour option work. For a bad
    // element Tcl's own message comes first and the tuple message follows with no line break
    // between them.
    const std::vector<command_case> cases = {
        {"kiv_bind_font", TCL_ERROR, usage, warning},
        {"kiv_bind_font -binding b", TCL_ERROR, usage, warning},
        {"kiv_bind_font -font plain", TCL_ERROR, usage, warning},
        {"kiv_bind_font -binding b -font plain -size", TCL_ERROR, usage, warning},
        {"kiv_bind_font -binding b -font plain -size big", TCL_ERROR, usage, warning},
        {"kiv_bind_font -binding b -font plain -size -2", TCL_ERROR, usage, warning},
        {"kiv_bind_font -binding b -font plain -colour {1 0 0}", TCL_ERROR,
         "Expected a tuple of 4 doubles.\n" + usage, warning},
        {"kiv_bind_font -binding b -font unknown", TCL_ERROR, "",
         "%%% glissora warning: Could not bind font b\n"},
        {"kiv_bind_font -binding defaults -font plain", TCL_OK, "", ""},
        {"kiv_bind_font -size 12.9 -what -color {0 0.5 1 0.25} -binding coloured -font plain", TCL_OK, "",
         "%%% glissora warning: kiv_bind_font: unrecognized parameter `-what'\n"},
        {"kiv_bind_font -binding british -font plain -colour {1 1 0 1} -size -0.5", TCL_OK, "", ""},
        {"kiv_bind_font -binding b -font plain -colour", TCL_ERROR, usage, warning},
        {"kiv_bind_font -binding b -font plain -colour {1 x 0 1}", TCL_ERROR,
         "expected floating-point number but got \"x\"Expected a tuple of 4 doubles.\n" + usage, warning},
        {"kiv_bind_font -binding b -font plain -size nan", TCL_ERROR, usage, warning},
        {"kiv_bind_font -binding trailing -font plain -what", TCL_OK, "",
         "%%% glissora warning: kiv_bind_font: unrecognized parameter `-what'\n"},
    };
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.script);
        const outcome o = run(c.script);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.log, c.log);
    }
    // The failing rows that name a binding use b, so one made before an error was noticed would be
    // found here.
    EXPECT_EQ(binding("b"), nullptr);
    ASSERT_NE(binding("defaults"), nullptr);
    // Without options a binding gets size 30 and opaque white.
    EXPECT_EQ(binding("defaults")->size, 30);
    EXPECT_EQ(binding("defaults")->colour, (colour4{1, 1, 1, 1}));
    ASSERT_NE(binding("coloured"), nullptr);
    EXPECT_EQ(binding("coloured")->size, 12);
    EXPECT_EQ(binding("coloured")->colour, (colour4{0, 0.5, 1, 0.25}));
    EXPECT_EQ(binding("british")->colour, (colour4{1, 1, 0, 1}));
    EXPECT_EQ(binding("british")->size, 0);
}

TEST_F(FontTest, MeasuringWithFallbackGlyphs)
{
    // 'A' (advance 10) and 'b' (advance 8) only, ascent 10, descent 2.
    ASSERT_TRUE(load_font("two", dir_.file("font.tfm"), "atlas"));
    ASSERT_TRUE(bind_font("two20", "two", 20, {1, 1, 1, 1}));
    struct measure_case { std::string text; int width; std::string log; };
    const std::string warning = "%%% glissora warning: Font does not have a representation of character ";
    // The scale is the size over the font's ascent, 20 / 10 = 2, so "Ab" measures (10 + 8) * 2 =
    // 36. A letter missing in one case silently borrows the other case. A character with neither
    // is replaced by 'A', with a warning, and measures 20.
    const std::vector<measure_case> cases = {
        {"", 0, ""},
        {"Ab", 36, ""},
        {"aB", 36, ""},  // the other letter case
        {"?", 20, warning + "`?'; using `A' as placeholder\n"},
    };
    for (const measure_case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from -1 shows up an output that was never written, since even the empty text
        // must set all three: width 0, and the font's full ascent and descent.
        int width = -1, ascent = -1, descent = -1;
        testing::internal::CaptureStderr();
        get_font_metrics(*binding("two20"), c.text, &width, &ascent, &descent);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(ascent, 20);
        EXPECT_EQ(descent, 4);
    }

    // With a space glyph the space stands in.
    write_bytes(dir_.file("spaced.tfm"), metrics_file(10, 2, {{'A', 8, 10, 1, 0, 10, 0, 0}, {' ', 1, 1, 0, 0, 4, 40, 0}}));
    ASSERT_TRUE(load_font("spaced", dir_.file("spaced.tfm"), "atlas"));
    ASSERT_TRUE(bind_font("spaced10", "spaced", 10, {1, 1, 1, 1}));
    int width = 0, ascent = 0, descent = 0;
    testing::internal::CaptureStderr();
    get_font_metrics(*binding("spaced10"), "A!", &width, &ascent, &descent);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning + "`!'; using space as placeholder\n");
    // At scale 1 this is 10 for 'A' and 4 for the space that replaces the exclamation mark.
    EXPECT_EQ(width, 14);

    // Exact sizes stay exact: 30 / 11 * 11 falls just short of 30.
    write_bytes(dir_.file("eleven.tfm"), metrics_file(11, 3, atlas_chars));
    ASSERT_TRUE(load_font("eleven", dir_.file("eleven.tfm"), "atlas"));
    ASSERT_TRUE(bind_font("eleven30", "eleven", 30, {1, 1, 1, 1}));
    // The ascent must come out as the bound size. The descent is 3 * 30 / 11, about 8.2, and is
    // cut to 8.
    get_font_metrics(*binding("eleven30"), "", &width, &ascent, &descent);
    EXPECT_EQ(ascent, 30);
    EXPECT_EQ(descent, 8);
}

// Reads the window's pixels (256 x 256, bottom row first) as RGBA.
bytes read_window()
{
    bytes pixels(256 * 256 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Looks at the red channel alone, so it works for text colours with enough red, such as the red
// and white used here. The threshold passes over faint pixels at glyph edges.
bool drawn(const bytes& pixels, int x, int y) { return pixels[(y * 256 + x) * 4] > 40; }

// Makes one unit equal one pixel with the origin at the bottom left, so measured widths can be
// compared directly with window pixels.
class FontDrawingTest : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        glViewport(0, 0, 256, 256);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 256, 0, 256, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        set_render_mode(texfont_mode);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Draws at pen (x, y) and returns where the pen ended.
    static double draw_at(const font_binding& b, const std::string& text, int x, int y)
    {
        glPushMatrix();
        glTranslatef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), 0);
        bind_font_texture(b);
        draw_string(b, text);
        GLdouble m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        glPopMatrix();
        glFinish();
        return m[12];
    }
};

TEST_F(FontDrawingTest, TextCoversItsGlyphsInsideTheMeasuredBox)
{
    ASSERT_TRUE(load_font("drawn", dir_.file("font.tfm"), "atlas"));
    ASSERT_TRUE(bind_font("red20", "drawn", 20, {1, 0, 0, 1}));
    const font_binding& b = *binding("red20");
    int width = 0, ascent = 0, descent = 0;
    get_font_metrics(b, "Ab", &width, &ascent, &descent);
    ASSERT_EQ(width, 36);

    const int x0 = 40, y0 = 100;
    // The pen ends at 40 + 36 = 76, so drawing and measuring must use the same advances and scale.
    EXPECT_EQ(draw_at(b, "Ab", x0, y0), x0 + width);
    const bytes pixels = read_window();

    // Glyph boxes at scale 2: 'A' from x0 + 2 to x0 + 18, 'b' from x0 + 20
    // to x0 + 32, both from the baseline up to y0 + 20.
    int covered = 0, stray = 0;
    // Each lit pixel is counted as inside or outside the measured box, which spans x from 40 to 75
    // and y from 96 to 119. A single one outside fails the test.
    for (int y = 0; y < 256; y++) {
        for (int x = 0; x < 256; x++) {
            const bool in_box = x >= x0 && x < x0 + width && y >= y0 - descent && y < y0 + ascent;
            if (!drawn(pixels, x, y)) continue;
            if (in_box) covered++;
            else stray++;
        }
    }
    EXPECT_EQ(stray, 0);
    // The two glyph boxes cover 16 * 20 and 12 * 20 pixels, 560 in all. Asking for more than half
    // leaves room for soft edges.
    EXPECT_GT(covered, (16 + 12) * 20 / 2);
    // The sample points keep at least two pixels away from the sides of the glyph boxes, where
    // filtering could dim the colour. The first three columns lie in 'A', the others in 'b'.
    for (int y = y0 + 2; y <= y0 + 14; y += 3) {
        for (int x : {x0 + 4, x0 + 10, x0 + 14, x0 + 22, x0 + 26, x0 + 29}) {
            EXPECT_TRUE(drawn(pixels, x, y)) << x - x0 << "," << y - y0;
            EXPECT_EQ(pixels[(y * 256 + x) * 4 + 1], 0);  // red text
        }
        // At scale 2, 'A' ends 18 pixels from the start and 'b' begins at 20, so 19 falls in the
        // gap. 'b' ends at 32 while its advance runs to 36, so 34 must be empty too.
        EXPECT_FALSE(drawn(pixels, x0 + 19, y));  // between the glyphs
        EXPECT_FALSE(drawn(pixels, x0 + 34, y));  // after 'b', inside the advance
    }
}

// With no glyph to stand in for a missing one, the characters are skipped without a warning and
// the pen stays at 10. The ascent comes from the header, so it still follows the size.
TEST_F(FontDrawingTest, AFontWithoutGlyphsMeasuresZeroAndDrawsNothing)
{
    write_bytes(dir_.file("empty.tfm"), metrics_file(10, 2, {}));
    ASSERT_TRUE(load_font("empty", dir_.file("empty.tfm"), "atlas"));
    ASSERT_TRUE(bind_font("nothing", "empty", 24, {1, 1, 1, 1}));
    int width = -1, ascent = 0, descent = 0;
    testing::internal::CaptureStderr();
    get_font_metrics(*binding("nothing"), "Herring", &width, &ascent, &descent);
    EXPECT_EQ(draw_at(*binding("nothing"), "Herring", 10, 10), 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(width, 0);
    EXPECT_EQ(ascent, 24);
    const bytes pixels = read_window();
    int lit = 0;
    // Stricter than drawn(): any red at all counts as lit.
    for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] > 0;
    EXPECT_EQ(lit, 0);
}

// Needs a process in which init_fonts has not run yet. GoogleTest runs suites whose names end in
// DeathTest ahead of the others, so the name of this suite is part of what makes it work.
TEST(FontDeathTest, LoadingBeforeInitialisationIsAnInternalError)
{
    EXPECT_DEATH(load_font("f", "f.tfm", "t"), "font module not initialized");
}

// The rate is worked out once ten frames have been counted and stays 0 until then. The test
// therefore needs to be the first in the process to count frames.
TEST(FrameRateTest, RateOverTenFrames)
{
    EXPECT_EQ(get_frame_rate(), 0);
    for (int i = 0; i < 9; i++) count_frame();
    EXPECT_EQ(get_frame_rate(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    count_frame();
    // The tenth frame comes at least 0.1 s after the others, so the rate can be at most 10 / 0.1 =
    // 100. The lower limit of 50 allows the sleep to overrun to just under 0.2 s.
    EXPECT_GT(get_frame_rate(), 10 / 0.2);
    EXPECT_LE(get_frame_rate(), 10 / 0.1);
}

}  // namespace
