// The font metrics writer against a parser written here from the format.
#include <gtest/gtest.h>

#include "tfm_writer.h"
#include "tfm_parse.h"

#include <stdexcept>

namespace {

// Writes a small font in both byte orders and parses it back with the separate parser, then checks
// that the writer throws for values its narrow fields cannot hold. The sample's glyphs include
// signed and unsigned extremes, so a field read or written with the wrong sign or width changes a
// value in the round trip.
content::font_metrics_file sample()
{
    content::font_metrics_file f;
    f.texture_width = 1024;
    f.texture_height = 512;
    f.max_ascent = 59;
    f.max_descent = 15;
    f.glyphs.push_back({'A', 45, 50, -2, -1, 44, 0, 900});
    f.glyphs.push_back({'j', 20, 72, -9, -16, 17, 8, 30});
    // Each value here is at a limit of its field: 255 for code, width and height, -128 or 127 for
    // the offsets and advance, and 32767 and -32768 for the texture position.
    f.glyphs.push_back({255, 255, 255, -128, 127, -128, 32767, -32768});
    f.glyphs.push_back({' ', 0, 0, 0, 0, 127, 0, 0});
    return f;
}

TEST(FontMetricsWriter, RoundTripsInBothByteOrders)
{
    for (content::byte_order order : {content::byte_order::little_endian, content::byte_order::big_endian}) {
        const content::font_metrics_file f = sample();
        const std::vector<std::uint8_t> bytes = content::encode_font_metrics(f, order);
        ASSERT_EQ(bytes.size(), 28u + 12u * f.glyphs.size());
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 't');
        EXPECT_EQ(bytes[2], 'f');
        EXPECT_EQ(bytes[3], 'm');
        // The byte-order mark reads 0x12345678 in the file's own order.
        if (order == content::byte_order::big_endian) EXPECT_EQ(bytes[4], 0x12);
        else EXPECT_EQ(bytes[4], 0x78);

        const parsed_metrics p = parse_font_metrics(bytes);
        EXPECT_EQ(p.texture_width, 1024);
        EXPECT_EQ(p.texture_height, 512);
        EXPECT_EQ(p.max_ascent, 59);
        EXPECT_EQ(p.max_descent, 15);
        // Stops here on a wrong count, because the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(p.glyphs.size(), f.glyphs.size());
        for (std::size_t i = 0; i < f.glyphs.size(); ++i) {
            const content::glyph_record& want = f.glyphs[i];
            const content::glyph_record& got = p.glyphs[i];
            EXPECT_EQ(got.code, want.code);
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
            EXPECT_EQ(got.x_offset, want.x_offset);
            EXPECT_EQ(got.y_offset, want.y_offset);
            EXPECT_EQ(got.advance, want.advance);
            EXPECT_EQ(got.tex_x, want.tex_x);
            EXPECT_EQ(got.tex_y, want.tex_y);
        }
    }
}

TEST(FontMetricsWriter, RefusesFieldsThatDoNotFit)
{
    struct bad_case {
        const char* what;
        content::glyph_record glyph;
    };
    // Each glyph breaks one limit by one step and keeps its other values in range, so a case fails
    // if the check for that field is absent. With the sample's extremes, which must be accepted,
    // these fix both sides of the limits tested.
    const bad_case cases[] = {
        {"code above 255", {256, 1, 1, 0, 0, 1, 0, 0}},
        {"width above 255", {'a', 256, 1, 0, 0, 1, 0, 0}},
        {"negative height", {'a', 1, -1, 0, 0, 1, 0, 0}},
        {"x offset below -128", {'a', 1, 1, -129, 0, 1, 0, 0}},
        {"y offset above 127", {'a', 1, 1, 0, 128, 1, 0, 0}},
        {"advance above 127", {'a', 1, 1, 0, 0, 128, 0, 0}},
        {"texture x above 32767", {'a', 1, 1, 0, 0, 1, 32768, 0}},
        {"texture y below -32768", {'a', 1, 1, 0, 0, 1, 0, -32769}},
    };
    for (const bad_case& c : cases) {
        content::font_metrics_file f;
        f.glyphs.push_back(c.glyph);
        EXPECT_THROW(content::encode_font_metrics(f), std::invalid_argument) << c.what;
    }
}

} // namespace
