// The SGI writer against a decoder written here from the file format, and
// against the game's own reader.
#include <gtest/gtest.h>

#include "image.h"
#include "random.h"
#include "render/image.h"
#include "sgi_writer.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Encodes small pictures with the SGI writer and reads them back twice, with the decoder below and
// with the game's reader, so that an error shared by writer and reader still shows. The byte
// helpers read big-endian numbers with bounds checks, and decode() builds on them to undo both
// storage modes into one interleaved layout that compares directly with the source picture. The
// round trip runs over shapes and storage modes; the remaining tests pin exact bytes for the
// header, the plane order and the packets, and the images the writer must refuse.
std::uint32_t be16(const bytes& b, std::size_t at) { return (b.at(at) << 8) | b.at(at + 1); }
std::uint32_t be32(const bytes& b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }

struct decoded {
    int width = 0, height = 0, channels = 0;
    bytes pixels;  // interleaved, bottom row first, no padding
};

// Decodes a big-endian SGI file: header, then channel planes stored
// verbatim or as run-length rows found through the offset and length tables.
decoded decode(const bytes& file)
{
    // The size test comes first because the header fills 512 bytes, and file[2] is read below
    // without a bounds check.
    if (file.size() < 512 || be16(file, 0) != 474) throw std::runtime_error("not an SGI file");
    decoded d;
    const bool rle = file[2] == 1;
    d.width = static_cast<int>(be16(file, 6));
    d.height = static_cast<int>(be16(file, 8));
    d.channels = static_cast<int>(be16(file, 10));
    d.pixels.assign(static_cast<std::size_t>(d.width) * d.height * d.channels, 0);
    // Both tables have one 4-byte entry per row and channel. A 5 x 4 picture with 3 channels has
    // 12 entries, so offsets start at 512, lengths at 560 and packets can start at 608.
    const std::size_t rows = static_cast<std::size_t>(d.height) * d.channels;
    for (int z = 0; z < d.channels; ++z) {
        for (int y = 0; y < d.height; ++y) {
            bytes row;
            if (!rle) {
                // Planes follow one another, each with its rows in order. In a 2 x 2 picture, row
                // 1 of channel 1 starts at 512 + (1 * 2 + 1) * 2 = 518.
                const std::size_t at = 512 + (static_cast<std::size_t>(z) * d.height + y) * d.width;
                row.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                           file.begin() + static_cast<std::ptrdiff_t>(at + d.width));
            } else {
                // Table entries run through the rows of channel 0, then those of channel 1, and so
                // on. The offset counts from the start of the file.
                const std::size_t index = static_cast<std::size_t>(y) + static_cast<std::size_t>(z) * d.height;
                std::size_t at = be32(file, 512 + index * 4);
                const std::size_t end = at + be32(file, 512 + rows * 4 + index * 4);
                // The low seven bits of a packet byte are a count and the high bit tells literals
                // from a run: 0x83 copies the next three bytes, 0x04 repeats the next byte four
                // times. A count of 0 ends the row, and it must come before the stated length is
                // used up.
                for (;;) {
                    if (at >= end) throw std::runtime_error("row runs past its length");
                    const std::uint8_t c = file.at(at++);
                    const int n = c & 0x7F;
                    if (n == 0) break;
                    if (c & 0x80) {
                        for (int i = 0; i < n; ++i) row.push_back(file.at(at++));
                    } else {
                        const std::uint8_t v = file.at(at++);
                        row.insert(row.end(), static_cast<std::size_t>(n), v);
                    }
                }
                // The end marker has to be the last byte the length table grants the row, so a
                // length that is too long is caught as well as one that is too short.
                if (at != end) throw std::runtime_error("row length does not match its packets");
            }
            if (row.size() != static_cast<std::size_t>(d.width)) throw std::runtime_error("row of wrong width");
            // The row holds one channel, so its values are spread out, one every d.channels bytes.
            for (int x = 0; x < d.width; ++x)
                d.pixels[(static_cast<std::size_t>(y) * d.width + x) * d.channels + z] = row[static_cast<std::size_t>(x)];
        }
    }
    return d;
}

// Pictures with flat runs, noise and long runs across the packet limit.
content::image test_picture(int w, int h, int c, std::uint64_t seed)
{
    content::image img(w, h, c);
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    content::split_mix64 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int z = 0; z < c; ++z) {
                std::uint8_t v;
                // In a picture 300 wide this row is a single run per channel, longer than one
                // packet can count: it needs at least three, such as 127 + 127 + 46.
                if (y % 3 == 0) v = static_cast<std::uint8_t>(z * 40);                  // flat row
                else if (y % 3 == 1) v = static_cast<std::uint8_t>(rng.below(256));     // noise
                else v = static_cast<std::uint8_t>((x / 7) * 13 + z);                   // short runs
                img.pixel(x, y)[z] = v;
            }
    return img;
}

struct shape {
    int width, height, channels;
};

// Each parameter pairs a shape with a storage mode. Combine below gives the full product, 6 shapes
// by 2 modes, or 12 cases.
class SgiRoundTrip : public ::testing::TestWithParam<std::tuple<shape, content::sgi_storage>> {};

TEST_P(SgiRoundTrip, DecodesToTheSamePixelsHereAndInTheGame)
{
    const auto [s, storage] = GetParam();
    const content::image img = test_picture(s.width, s.height, s.channels, 42u + s.width);
    const bytes file = content::encode_sgi(img, storage, "test");

    const decoded d = decode(file);
    EXPECT_EQ(d.width, s.width);
    EXPECT_EQ(d.height, s.height);
    EXPECT_EQ(d.channels, s.channels);
    EXPECT_EQ(d.pixels, img.pixels);

    const std::optional<rgb_image> game = decode_rgb_image(file);
    // These are assertions because the row slices below use the reader's size and would run
    // outside its buffer if it were wrong.
    ASSERT_TRUE(game.has_value());
    ASSERT_EQ(game->width, s.width);
    ASSERT_EQ(game->height, s.height);
    ASSERT_EQ(game->channels, s.channels);
    for (int y = 0; y < s.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(s.width) * s.channels;
        // The game's rows start stride() bytes apart, which may be more than the pixels fill. Only
        // the pixel bytes are compared, so padding at a row's end may hold anything.
        const bytes got(game->data.begin() + static_cast<std::ptrdiff_t>(y * game->stride()),
                        game->data.begin() + static_cast<std::ptrdiff_t>(y * game->stride() + row));
        const bytes want(img.pixels.begin() + static_cast<std::ptrdiff_t>(y * row),
                         img.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
        ASSERT_EQ(got, want) << "row " << y;
    }
}

// The shapes cover one to four channels, a single pixel, a width past the packet limit of 127, and
// a width of 256, whose two header bytes would read as 1 if they were swapped.
INSTANTIATE_TEST_SUITE_P(Shapes, SgiRoundTrip,
                         ::testing::Combine(::testing::Values(shape{1, 1, 1}, shape{5, 3, 1}, shape{5, 4, 3},
                                                              shape{300, 7, 4}, shape{17, 9, 2}, shape{256, 2, 3}),
                                            ::testing::Values(content::sgi_storage::verbatim,
                                                              content::sgi_storage::run_length)));

TEST(SgiWriter, WritesTheStandardHeader)
{
    content::image img(3, 2, 4);
    const bytes file = content::encode_sgi(img, content::sgi_storage::run_length, "sky/front.rgb");
    EXPECT_EQ(be16(file, 0), 474u);
    EXPECT_EQ(file[2], 1);          // run-length
    EXPECT_EQ(file[3], 1);          // one byte per channel
    EXPECT_EQ(be16(file, 4), 3u);   // dimension
    EXPECT_EQ(be16(file, 6), 3u);
    EXPECT_EQ(be16(file, 8), 2u);
    EXPECT_EQ(be16(file, 10), 4u);
    EXPECT_EQ(be32(file, 12), 0u);  // pixmin
    EXPECT_EQ(be32(file, 16), 255u);  // pixmax
    // The name field starts at byte 24. Building a string from a pointer stops at the first zero
    // byte, so this also checks that the name is terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[24])), "sky/front.rgb");
    EXPECT_EQ(be32(file, 104), 0u);  // colour map: normal

    content::image grey(2, 2, 1);
    const bytes grey_file = content::encode_sgi(grey, content::sgi_storage::verbatim);
    EXPECT_EQ(grey_file[2], 0);
    // A single channel is written as a two-dimensional image, where the four-channel picture above
    // has dimension 3.
    EXPECT_EQ(be16(grey_file, 4), 2u);
    // Verbatim storage has no tables: the header is followed at once by 2 * 2 * 1 bytes.
    EXPECT_EQ(grey_file.size(), 512u + 4u);
}

TEST(SgiWriter, StoresVerbatimPlanesBottomRowFirst)
{
    // 2 x 2 RGB: bottom row red, green; top row blue, white.
    content::image img(2, 2, 3);
    const std::uint8_t px[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) img.pixels[static_cast<std::size_t>(i) * 3 + c] = px[i][c];
    const bytes file = content::encode_sgi(img, content::sgi_storage::verbatim);
    const bytes planes(file.begin() + 512, file.end());
    // Four red values, then four green, then four blue. Red is 255, 0, 0, 255 because only the
    // first pixel and the white one contain it.
    EXPECT_EQ(planes, (bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));
}

TEST(SgiWriter, EncodesRunsAndLiteralsWithinThePacketLimit)
{
    struct row_case {
        bytes row;
        bytes packed;
    };
    // The cases fix where a run begins to pay: three equal bytes become a run packet, two stay
    // literals. So 130 nines split into runs of 127 and 3, while 129 leave two over, written as
    // literals (0x82, 9, 9). An empty row is just the end marker.
    const row_case cases[] = {
        {{5, 5, 5, 5, 1, 2, 3}, {0x04, 5, 0x83, 1, 2, 3, 0}},
        {{7}, {0x81, 7, 0}},
        {{1, 1, 2, 2, 3}, {0x85, 1, 1, 2, 2, 3, 0}},
        {bytes(130, 9), {127, 9, 3, 9, 0}},
        {bytes(129, 9), {127, 9, 0x82, 9, 9, 0}},
        {{}, {0}},
    };
    for (const row_case& c : cases)
        EXPECT_EQ(content::encode_sgi_rle_row(c.row.data(), c.row.size()), c.packed);

    bytes noise(300);
    // Steps of 7 modulo 256 never put two equal bytes side by side, so the row offers no run and
    // must be stored as literals.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7);
    const bytes packed = content::encode_sgi_rle_row(noise.data(), noise.size());
    EXPECT_EQ(packed[0], 0x80 | 127);  // literals split at 127
}

TEST(SgiWriter, RejectsImagesTheFormatCannotHold)
{
    EXPECT_THROW(content::encode_sgi(content::image(2, 2, 5), content::sgi_storage::verbatim), std::invalid_argument);
    EXPECT_THROW(content::encode_sgi(content::image(0, 2, 3), content::sgi_storage::verbatim), std::invalid_argument);
    // Sizes are stored in 16 bits, so 70000 cannot be written; the largest value that fits is
    // 65535.
    EXPECT_THROW(content::encode_sgi(content::image(70000, 1, 1), content::sgi_storage::run_length),
                 std::invalid_argument);
    content::image short_buffer(4, 4, 3);
    // The picture needs 4 * 4 * 3 = 48 bytes but now holds 10, so an encoder that trusted the size
    // would read past the buffer.
    short_buffer.pixels.resize(10);
    EXPECT_THROW(content::encode_sgi(short_buffer, content::sgi_storage::verbatim), std::invalid_argument);
}

} // namespace
