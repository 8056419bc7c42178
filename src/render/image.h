// SGI RGB images: verbatim or run-length, 1 to 4 channels of one byte, in
// either byte order (a file starting 0x01 0xDA is big-endian, anything else
// is read as little-endian).
//
// Files are untrusted. A file whose header, tables or rows do not describe
// one complete image inside the file yields no image: sizes of zero, more
// than four channels, more pixels than the game can use (4096 x 4096),
// pixel data above 256 MiB, tables or rows outside the
// file, run-length rows that decode to more or fewer than `width` bytes,
// truncated data. Nothing is read or written outside the buffers and no
// partial image is ever returned.
//
// image.cpp holds the decoder and depends on nothing but the standard
// library; image_file.cpp reads files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Bytes per row of decoded pixel data: rows are padded to a multiple of 4.
constexpr std::size_t rgb_row_stride(std::size_t width, std::size_t channels)
{
    return (width * channels + 3) / 4 * 4;
}

struct rgb_image {
    std::uint16_t magic = 0;      // header fields as read (host order)
    std::uint16_t storage = 0;    // high byte 0x01: run-length encoded
    std::uint16_t dimension = 0;  // not used
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t channels = 0;   // 1..4
    // `height` rows of stride() bytes, row 0 first (the bottom of the
    // picture); within a row each pixel's channels in order, then padding.
    std::vector<std::uint8_t> data;

    std::size_t stride() const { return rgb_row_stride(width, channels); }
};

// Largest decoded pixel block accepted, in bytes.
inline constexpr std::size_t rgb_image_max_bytes = std::size_t{256} << 20;
// The most pixels a picture may have: many times what any picture or course
// grid of the game's own has, and few enough that a small file claiming a
// huge picture cannot make the decoder take much memory.
inline constexpr std::size_t rgb_image_max_pixels = std::size_t{4096} * 4096;

// Decodes a whole file held in memory. On failure returns nothing and, when
// `error` is given, stores a short reason there. Throws std::bad_alloc only
// when memory for a valid image cannot be had.
std::optional<rgb_image> decode_rgb_image(std::span<const std::uint8_t> file, std::string* error = nullptr);

// Reads and decodes an image file. A file that cannot be read or is not a
// valid image yields nothing without a message (callers report); the reason
// goes to `error` when given. Running out of memory prints "Out of memory!"
// and ends the program with status -1.
std::optional<rgb_image> read_rgb_image(const std::string& path, std::string* error = nullptr);
