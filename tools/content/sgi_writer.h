// Writes SGI RGB image files: the standard 512-byte big-endian header,
// then the channel planes either verbatim or run-length encoded. Rows are
// stored bottom row first, as `image` holds them.
#pragma once

#include "image.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace content {

enum class sgi_storage { verbatim, run_length };

// Encodes `img` (1 to 4 channels, sides 1..65535) as an SGI file. `name`
// goes into the header's 80-byte image name field (cut to 79 bytes).
// Throws std::invalid_argument for an image the format cannot hold.
std::vector<std::uint8_t> encode_sgi(const image& img, sgi_storage storage, const std::string& name = {});

// Run-length encodes one row of one channel: packets of a count byte
// (high bit set: that many literal bytes follow; clear: the next byte
// repeats that many times), closed by a zero byte.
std::vector<std::uint8_t> encode_sgi_rle_row(const std::uint8_t* bytes, std::size_t count);

// Writes bytes to a file, creating parent directories; throws
// std::runtime_error with the path when that fails.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace content
