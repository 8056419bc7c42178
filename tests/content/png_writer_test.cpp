// The PNG writer read back by libpng, which checks every chunk's CRC, the
// zlib stream's Adler-32 and the block lengths; and the desktop icons the
// build writes with it.
#include <gtest/gtest.h>

#include "app_icon.h"
#include "png_writer.h"
#include "random.h"

#include <png.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<std::uint8_t>;

struct decoded {
    int width = 0, height = 0, channels = 0;
    bytes pixels;   // interleaved, top row first, as PNG stores them
};

// Decodes with libpng into the file's own channel layout; throws with
// libpng's message when it refuses the file.
decoded decode_png(const bytes& file)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) throw std::runtime_error(img.message);
    decoded d;
    d.width = static_cast<int>(img.width);
    d.height = static_cast<int>(img.height);
    d.channels = static_cast<int>(PNG_IMAGE_SAMPLE_CHANNELS(img.format));
    d.pixels.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, d.pixels.data(), 0, nullptr)) {
        const std::string message = img.message;
        png_image_free(&img);
        throw std::runtime_error(message);
    }
    return d;
}

bytes read_bytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

content::image noise_picture(int width, int height, int channels)
{
    content::image img(width, height, channels);
    content::split_mix64 rng(7u + static_cast<unsigned>(width * 31 + channels));
    for (std::uint8_t& b : img.pixels) b = static_cast<std::uint8_t>(rng.below(256));
    return img;
}

struct shape {
    int width, height, channels;
};

class PngRoundTrip : public ::testing::TestWithParam<shape> {};

TEST_P(PngRoundTrip, LibpngReadsTheSamePixelsTopRowFirst)
{
    const shape s = GetParam();
    const content::image img = noise_picture(s.width, s.height, s.channels);
    const decoded d = decode_png(content::encode_png(img));

    ASSERT_EQ(d.width, s.width);
    ASSERT_EQ(d.height, s.height);
    ASSERT_EQ(d.channels, s.channels);
    const std::size_t row = static_cast<std::size_t>(s.width) * s.channels;
    for (int y = 0; y < s.height; ++y) {
        const std::uint8_t* want = img.pixel(0, s.height - 1 - y);
        ASSERT_EQ(bytes(d.pixels.begin() + static_cast<std::ptrdiff_t>(y * row),
                        d.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * row)),
                  bytes(want, want + row))
            << "row " << y << " from the top";
    }
}

// Each channel count; one pixel; and pictures whose data spans several
// stored blocks, one of them ending exactly at a block's limit
// (65535 = 257 rows of 1 + 254 bytes).
INSTANTIATE_TEST_SUITE_P(Shapes, PngRoundTrip,
                         ::testing::Values(shape{1, 1, 1}, shape{1, 1, 4}, shape{5, 3, 1}, shape{7, 2, 2},
                                           shape{9, 4, 3}, shape{17, 9, 4}, shape{254, 257, 1},
                                           shape{300, 250, 4}));

TEST(PngWriter, ChecksumsGiveTheStandardCheckValues)
{
    const std::string digits = "123456789";
    const auto* d = reinterpret_cast<const std::uint8_t*>(digits.data());
    EXPECT_EQ(content::png_crc32(d, digits.size()), 0xCBF43926u);
    // A CRC continued over a second piece equals the CRC of the whole.
    EXPECT_EQ(content::png_crc32(d + 4, 5, content::png_crc32(d, 4)), 0xCBF43926u);
    const std::string word = "Wikipedia";
    EXPECT_EQ(content::adler32(reinterpret_cast<const std::uint8_t*>(word.data()), word.size()), 0x11E60398u);
    EXPECT_EQ(content::adler32(nullptr, 0), 1u);
    // Long enough for both sums to wrap their modulus many times.
    const bytes ones(100000, 0xFF);
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t x : ones) {
        a = (a + x) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(content::adler32(ones.data(), ones.size()), (b << 16) | a);
}

TEST(PngWriter, RejectsImagesTheFormatCannotHold)
{
    content::image no_channels(2, 2, 1);
    no_channels.channels = 0;
    content::image five_channels(2, 2, 1);
    five_channels.channels = 5;
    content::image short_data(4, 4, 3);
    short_data.pixels.resize(10);
    for (const content::image& bad :
         {content::image(0, 3, 4), content::image(3, 0, 4), no_channels, five_channels, short_data})
        EXPECT_THROW(content::encode_png(bad), std::invalid_argument);
}

// The icons the build put in the data directory, as the desktop reads them.
TEST(AppIcon, EverySizeIsASquarePngWithTransparentCornersAndAnOpaqueFace)
{
    const fs::path data = fs::path(GLISSORA_BUILD_DIR) / "data";
    for (int size : content::app_icon_sizes()) {
        SCOPED_TRACE("size " + std::to_string(size));
        const fs::path file = data / content::app_icon_path(size);
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        const decoded d = decode_png(read_bytes(file));
        ASSERT_EQ(d.width, size);
        ASSERT_EQ(d.height, size);
        ASSERT_EQ(d.channels, 4);
        const auto alpha = [&](int x, int y) { return d.pixels[(static_cast<std::size_t>(y) * size + x) * 4 + 3]; };
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{size - 1, 0}, std::pair{0, size - 1},
                                   std::pair{size - 1, size - 1}})
            EXPECT_EQ(alpha(x, y), 0) << "corner " << x << "," << y;
        EXPECT_EQ(alpha(size / 2, size / 2), 255);
        EXPECT_EQ(alpha(size / 2, size / 16 + 1), 255) << "the badge fills the icon nearly to its edge";

        // Kiv's dark head, white face and orange beak are all there.
        int dark = 0, white = 0, orange = 0;
        for (std::size_t i = 0; i < d.pixels.size(); i += 4) {
            const int r = d.pixels[i], g = d.pixels[i + 1], b = d.pixels[i + 2];
            if (d.pixels[i + 3] < 255) continue;
            dark += r < 60 && g < 60 && b < 80;
            white += r > 230 && g > 230 && b > 230;
            orange += r > 220 && g > 110 && g < 190 && b < 90;
        }
        EXPECT_GE(dark, size * size / 20);
        EXPECT_GE(white, size * size / 40);
        EXPECT_GE(orange, 1);
    }
}

} // namespace
