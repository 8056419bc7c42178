// Writes PNG files for the desktop: 8 bits per channel, grey, grey and
// alpha, RGB or RGBA, no interlacing. The image data is held in stored
// (uncompressed) deflate blocks: icons are small, and the format needs no
// compressor to be read by every PNG reader.
#pragma once

#include "image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace content {

// Encodes `img` (1 to 4 channels, sides at least 1) as a PNG file, the top
// row first as PNG stores it (`image` holds the bottom row first). Throws
// std::invalid_argument for an image the format cannot hold.
std::vector<std::uint8_t> encode_png(const image& img);

// The checksums of the format: CRC-32 (ISO 3309, as in every PNG chunk)
// and Adler-32 (the zlib stream's trailer).
std::uint32_t png_crc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc = 0);
std::uint32_t adler32(const std::uint8_t* bytes, std::size_t count);

} // namespace content
