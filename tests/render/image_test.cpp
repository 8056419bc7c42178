// The SGI reader against files of an independent encoder, hand-made packet
// and layout cases, and malformed files.
#include <functional>

#include <gtest/gtest.h>

#include "render/image.h"
#include "render_support.h"
#include "test_support.h"

namespace {

// The picture as the reader lays it out: bottom row first.
bytes bottom_up(const pam_image& pam)
{
    // The depth of the PAM is its number of channels, so row is the unpadded byte count of one
    // row, for example 5 pixels of 3 channels make 15.
    const size_t row = static_cast<size_t>(pam.width) * pam.depth;
    bytes out;
    // PAM rows start at the top, so they are appended from the last one up to row 0. The result
    // carries no padding and can be compared directly with what strip_padding returns.
    for (int y = pam.height - 1; y >= 0; y--) {
        const auto begin = pam.pixels.begin() + static_cast<long>(y * row);
        out.insert(out.end(), begin, begin + static_cast<long>(row));
    }
    return out;
}

struct fixture_case {
    const char* sgi;
    const char* pam;
    bool run_length;
};

class ImageFixtureTest : public ::testing::TestWithParam<fixture_case> {};

// The fixture is decoded twice, from its file and from a byte-swapped twin in memory, and both
// results are held against the PAM made from the same picture.
TEST_P(ImageFixtureTest, DecodesToThePixelsItWasMadeFromInBothByteOrders)
{
    const fixture_case& c = GetParam();
    const pam_image expected = read_pam(fixture_path(c.pam));
    const bytes file = read_bytes(fixture_path(c.sgi));

    std::optional<rgb_image> image = read_rgb_image(fixture_path(c.sgi));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->magic, 474);
    // The storage field is 16 bits wide. Its upper byte holds the storage kind, 1 for run-length
    // and 0 for verbatim, so the shift drops the lower byte.
    EXPECT_EQ(image->storage >> 8, c.run_length ? 1 : 0);
    EXPECT_EQ(image->width, expected.width);
    EXPECT_EQ(image->height, expected.height);
    EXPECT_EQ(image->channels, expected.depth);
    // This must hold before strip_padding walks the rows, so it stops the test instead of merely
    // noting the failure.
    ASSERT_EQ(image->data.size(), image->stride() * image->height);
    EXPECT_EQ(strip_padding(image->data, image->width, image->height, image->channels), bottom_up(expected));

    std::optional<rgb_image> twin = decode_rgb_image(little_endian_twin(file));
    ASSERT_TRUE(twin.has_value());
    // 474 is 0x01DA, stored as DA 01 in the twin. Getting 474 again shows that the magic is
    // reported as a number in native order and not as the raw bytes.
    EXPECT_EQ(twin->magic, 474);
    EXPECT_EQ(twin->width, image->width);
    EXPECT_EQ(twin->height, image->height);
    EXPECT_EQ(twin->channels, image->channels);
    // Unlike the comparison with the PAM, this one includes the padding bytes.
    EXPECT_EQ(twin->data, image->data);
}

INSTANTIATE_TEST_SUITE_P(ImageMagickFiles, ImageFixtureTest,
                         ::testing::Values(fixture_case{"gray_verb.sgi", "gray.pam", false},
                                           fixture_case{"gray_rle.sgi", "gray.pam", true},
                                           fixture_case{"rgb_verb.sgi", "rgb.pam", false},
                                           fixture_case{"rgb_rle.sgi", "rgb.pam", true},
                                           fixture_case{"rgba_verb.sgi", "rgba.pam", false},
                                           fixture_case{"rgba_rle.sgi", "rgba.pam", true}));

// The step 29 is odd, so the values 3, 32, 61 and so on do not repeat within 256 bytes. A swapped
// row, channel or pixel in the small test images therefore changes the comparison.
bytes pattern(size_t n)
{
    bytes out(n);
    for (size_t i = 0; i < n; i++) out[i] = static_cast<std::uint8_t>(i * 29 + 3);
    return out;
}

TEST(ImageTest, RowsArePaddedToFourBytesWithZeros)
{
    // The strides are worked out by hand: 5 x 3 is 15 bytes and becomes 16, 5 x 1 becomes 8, 3 x 2
    // becomes 8, while 4 x 1 and 7 x 4 already are multiples of four.
    struct layout { int width, channels; size_t stride; };
    for (const layout l : {layout{5, 3, 16}, layout{5, 1, 8}, layout{4, 1, 4}, layout{3, 2, 8}, layout{7, 4, 28}}) {
        SCOPED_TRACE(testing::Message() << l.width << " x " << l.channels);
        const int height = 3;
        const bytes pixels = pattern(static_cast<size_t>(l.width) * height * l.channels);
        // Both storage kinds are built from the same pixels and must decode to the same padded
        // layout.
        for (const bytes& file : {make_verbatim_sgi(l.width, height, l.channels, pixels),
                                  make_encoded_rle_sgi(l.width, height, l.channels, pixels)}) {
            std::optional<rgb_image> image = decode_rgb_image(file);
            ASSERT_TRUE(image.has_value());
            EXPECT_EQ(image->stride(), l.stride);
            ASSERT_EQ(image->data.size(), l.stride * height);
            EXPECT_EQ(strip_padding(image->data, l.width, height, l.channels), pixels);
            for (int y = 0; y < height; y++) {
                // Covers the bytes between the last pixel and the stride, for instance offsets 5
                // to 7 of a 5 x 1 row. Where the row fills its stride the loop does not run.
                for (size_t pad = l.width * l.channels; pad < l.stride; pad++) {
                    EXPECT_EQ(image->data[y * l.stride + pad], 0);
                }
            }
        }
    }
}

TEST(ImageTest, RunLengthPackets)
{
    // 0x83 copies three bytes, 0x05 repeats one byte five times, 0x00 ends
    // the row even when more bytes follow; a complete row needs no 0x00.
    const bytes first = {0x83, 10, 20, 30, 0x05, 7, 0x00, 0x85, 1, 2, 3, 4, 5};
    // Two nines and six copied bytes make exactly 8, the width, so the row is complete without a
    // terminator.
    const bytes second = {0x02, 9, 0x86, 1, 2, 3, 4, 5, 6};
    std::optional<rgb_image> image = decode_rgb_image(make_rle_sgi(8, 2, 1, {first, second}));
    ASSERT_TRUE(image.has_value());
    // The bytes 1 to 5 behind the first row's terminator must not show up. A width of 8 needs no
    // padding, so the two rows follow each other directly.
    EXPECT_EQ(image->data, (bytes{10, 20, 30, 7, 7, 7, 7, 7, 9, 9, 1, 2, 3, 4, 5, 6}));
}

TEST(ImageTest, RowsMayShareTheirEncodedData)
{
    // Three rows of two channels need six encoded row planes, and each is one run of four 0x55
    // bytes.
    std::vector<bytes> rows(6, bytes{0x04, 0x55, 0x00});
    // The table of row starts begins at byte 512 with four bytes per entry. The table of lengths
    // behind it can stay as it is, because all six rows are three bytes long.
    bytes file = make_rle_sgi(4, 3, 2, rows);
    // Point every row at the first one's bytes.
    for (int i = 1; i < 6; i++) std::copy_n(file.begin() + 512, 4, file.begin() + 512 + 4 * i);
    std::optional<rgb_image> image = decode_rgb_image(file);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->data, bytes(24, 0x55));
}

TEST(ImageTest, AnyOtherMagicIsReadAsLittleEndian)
{
    bytes file = little_endian_twin(make_verbatim_sgi(3, 2, 1, pattern(6)));
    // The two bytes 12 34 read in little-endian order give 0x3412. The remaining header fields
    // come from the twin and are little-endian already, so the size still decodes as 3 x 2.
    file[0] = 0x12;
    file[1] = 0x34;
    std::optional<rgb_image> image = decode_rgb_image(file);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->magic, 0x3412);
    EXPECT_EQ(strip_padding(image->data, 3, 2, 1), pattern(6));
}

TEST(ImageTest, TwoChannelImages)
{
    // A row takes 10 bytes and is padded to 12, so this also covers padding behind an interleaved
    // pair of channels.
    const bytes pixels = pattern(5 * 3 * 2);
    for (const bytes& file : {make_verbatim_sgi(5, 3, 2, pixels), make_encoded_rle_sgi(5, 3, 2, pixels)}) {
        std::optional<rgb_image> image = decode_rgb_image(file);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->channels, 2);
        EXPECT_EQ(strip_padding(image->data, 5, 3, 2), pixels);
    }
}

// Writes v most significant byte first, so 5000 becomes 00 00 13 88. There is no range check: the
// file must already hold the bytes at to at + 3.
void set32(bytes& file, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; i++) file[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

struct malformed_case {
    const char* name;
    std::function<bytes()> make;
    const char* reason;
};

// A 4 x 2 one-channel run-length file: rows at 528 ("\x04\x01\x00") and 531.
bytes small_rle() { return make_rle_sgi(4, 2, 1, {{0x04, 1, 0}, {0x04, 2, 0}}); }

// The file comes in by value, so the shared originals stay intact between cases. Patches must fit
// inside it. In the header, offset 6 is the width, 8 the height and 10 the number of channels, two
// bytes each.
bytes with(bytes file, size_t at, std::initializer_list<std::uint8_t> values)
{
    std::copy(values.begin(), values.end(), file.begin() + static_cast<long>(at));
    return file;
}

// Works on its own copy. The size must not exceed that of the file, since resize would then append
// zeros instead of cutting.
bytes cut(bytes file, size_t size)
{
    file.resize(size);
    return file;
}

TEST(ImageTest, MalformedFilesYieldNoImage)
{
    // Rows of 4 x 3 = 12 bytes, so the file ends with exactly 24 pixel bytes and removing a single
    // one makes it too short.
    const bytes verbatim = make_verbatim_sgi(4, 2, 3, pattern(24));
    // Each case breaks one thing, so the expected reason also pins which check fires. For
    // small_rle, of 534 bytes, 200 rows would need 1600 bytes of tables, and a length of 100 from
    // start 528 ends at 628, beyond the file. In the packet cases, 0x82 and 0x83 copy 2 + 3 = 5
    // bytes into a row of 4.
    const std::vector<malformed_case> cases = {
        {"empty file", [] { return bytes{}; }, "truncated header"},
        {"cut inside the header", [&] { return cut(verbatim, 11); }, "truncated header"},
        {"header only", [&] { return cut(verbatim, 12); }, "truncated pixel data"},
        {"zero width", [&] { return with(verbatim, 6, {0, 0}); }, "empty image"},
        {"zero height", [&] { return with(verbatim, 8, {0, 0}); }, "empty image"},
        {"zero channels", [&] { return with(verbatim, 10, {0, 0}); }, "unsupported number of channels"},
        {"five channels", [&] { return with(verbatim, 10, {0, 5}); }, "unsupported number of channels"},
        {"absurd size", [&] { return with(small_rle(), 6, {0xFF, 0xFF, 0xFF, 0xFF, 0, 4}); }, "image too large"},
        // 256 MiB of pixels claimed by a file of a few hundred kilobytes.
        {"more pixels than the game can use", [&] { return with(small_rle(), 6, {0x20, 0, 0x20, 0, 0, 4}); },
         "image too large"},
        {"verbatim data one byte short", [&] { return cut(verbatim, verbatim.size() - 1); }, "truncated pixel data"},
        {"verbatim size larger than the file", [&] { return with(verbatim, 8, {0x10, 0}); }, "truncated pixel data"},
        {"run-length tables cut", [] { return cut(small_rle(), 512 + 12); }, "truncated row tables"},
        {"more rows than tables", [] { return with(small_rle(), 8, {0, 200}); }, "truncated row tables"},
        {"row start beyond the file",
         [] { bytes f = small_rle(); set32(f, 512, 5000); return f; }, "run-length row outside the file"},
        {"row end beyond the file",
         [] { bytes f = small_rle(); set32(f, 512 + 8, 100); return f; }, "run-length row outside the file"},
        {"row table entries that wrap around",
         [] { bytes f = small_rle(); set32(f, 512, 0xFFFFFFFF); set32(f, 512 + 8, 0xFFFFFFFF); return f; },
         "run-length row outside the file"},
        {"run past the row", [] { return make_rle_sgi(4, 2, 1, {{0x85, 1, 0}, {0x04, 2, 0}}); },
         "run-length row longer than the image"},
        {"copy past the row", [] { return make_rle_sgi(4, 2, 1, {{0x82, 1, 2, 0x83, 3, 4, 5, 0}, {0x04, 2, 0}}); },
         "run-length row longer than the image"},
        {"row ends early", [] { return make_rle_sgi(4, 2, 1, {{0x03, 1, 0}, {0x04, 2, 0}}); },
         "run-length row shorter than the image"},
        {"row without bytes", [] { return make_rle_sgi(4, 2, 1, {{}, {0x04, 2, 0}}); },
         "run-length row shorter than the image"},
        {"copy cut by the row length", [] { return make_rle_sgi(4, 2, 1, {{0x04, 1, 0}, {0x84, 2, 3}}); },
         "run-length row cut short"},
        {"run value cut by the row length", [] { return make_rle_sgi(4, 2, 1, {{0x04, 1, 0}, {0x04}}); },
         "run-length row cut short"},
        {"file cut inside a row", [] { bytes f = small_rle(); return cut(f, f.size() - 1); },
         "run-length row outside the file"},
    };
    for (const malformed_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        // The file is built here, inside the trace scope, so a failure is reported under the name
        // of its case.
        EXPECT_FALSE(decode_rgb_image(c.make(), &reason).has_value());
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(ImageTest, FilesThatCannotBeReadYieldNoImage)
{
    temp_dir dir;
    std::string reason;
    EXPECT_FALSE(read_rgb_image(dir.file("missing.sgi"), &reason).has_value());
    EXPECT_EQ(reason, "cannot open the file");
    // A directory in place of a file must fail as well. The call leaves out the reason, which is
    // optional.
    EXPECT_FALSE(read_rgb_image(dir.path()).has_value());
}

}  // namespace
