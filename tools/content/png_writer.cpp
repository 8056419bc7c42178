/*
 * Encodes an image as PNG bytes in memory. After checking the image, encode_png writes the
 * signature and three chunks. Pixel data runs through filtered_rows and zlib_stored into
 * put_chunk, so two checksums nest: Adler-32 over the filtered rows inside the IDAT data, and
 * CRC-32 over each chunk.
 */
#include "png_writer.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace content {

namespace {

// Colour type by channel count: grey, grey and alpha, RGB, RGBA.
constexpr std::uint8_t colour_types[] = {0, 4, 2, 6};
// A stored deflate block holds at most this many bytes.
constexpr std::size_t max_stored_block = 65535;

// Entry n is the remainder for the single byte n, worked out bit by bit. The polynomial is in
// reflected form, which is why bits leave at the low end.
std::array<std::uint32_t, 256> make_crc_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// PNG stores integers with the high byte first; shifting gives that order on any host.
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The array reference takes a four-letter literal with its terminator, and only the four letters
// are copied.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data)
{
    if (data.size() > 0x7FFFFFFFu) throw std::invalid_argument("PNG chunk too large");
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers type and data but not the length, so its start is marked after the length is
    // written. Even the empty IEND chunk has four bytes to sum.
    const std::size_t crc_from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum is finished before put_be32 appends to the vector, so the pointer into it is
    // still valid while it is read.
    put_be32(out, png_crc32(&out[crc_from], out.size() - crc_from));
}

// The rows top first, each behind the filter byte 0 (none).
std::vector<std::uint8_t> filtered_rows(const image& img)
{
    // A 2x2 RGB image has 6 bytes per row and gives 2 * (6 + 1) = 14 bytes.
    const std::size_t row_bytes = static_cast<std::size_t>(img.width) * img.channels;
    std::vector<std::uint8_t> raw;
    raw.reserve((row_bytes + 1) * static_cast<std::size_t>(img.height));
    for (int y = img.height - 1; y >= 0; --y) {
        raw.push_back(0);
        const std::uint8_t* row = img.pixel(0, y);
        raw.insert(raw.end(), row, row + row_bytes);
    }
    return raw;
}

// A zlib stream of stored blocks: header, blocks, Adler-32 of the data.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> z{0x78, 0x01};   // deflate, 32 KiB window; 0x7801 is a multiple of 31
    std::size_t at = 0;
    // Runs at least once, so even empty data gets its final block. 70000 bytes make a block of
    // 65535 and a last one of 4465.
    do {
        const std::size_t n = std::min(max_stored_block, data.size() - at);
        const bool last = at + n == data.size();
        z.push_back(last ? 1 : 0);               // BFINAL, BTYPE 00 (stored)
        // Length and its complement go low byte first, unlike the Adler-32 at the end: 5 is
        // written as 05 00 FA FF.
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < data.size());
    put_be32(z, adler32(data.data(), data.size()));
    return z;
}

} // namespace

std::uint32_t png_crc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc)
{
    static const std::array<std::uint32_t, 256> table = make_crc_table();
    // Inverting on entry and exit lets a caller continue a sum by passing the previous result as
    // crc.
    crc = ~crc;
    for (std::size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t adler32(const std::uint8_t* bytes, std::size_t count)
{
    constexpr std::uint32_t mod = 65521;
    std::uint32_t a = 1, b = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Reducing at each step keeps both sums below 65521, so each fits 16 bits of the result.
        // The single byte 97 gives a = 98, b = 98 and 0x00620062.
        a = (a + bytes[i]) % mod;
        b = (b + a) % mod;
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> encode_png(const image& img)
{
    if (img.channels < 1 || img.channels > 4)
        throw std::invalid_argument("PNG: " + std::to_string(img.channels) + " channels");
    if (img.width < 1 || img.height < 1 || img.width > 0x7FFFFFFF / 4 || img.height > 0x7FFFFFFF / 4)
        throw std::invalid_argument("PNG: size " + std::to_string(img.width) + "x" + std::to_string(img.height));
    // filtered_rows copies whole rows through raw pointers and relies on this match. Widening the
    // width first keeps the product out of int arithmetic.
    if (img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * img.channels)
        throw std::invalid_argument("PNG: pixel data does not match the size");

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put_be32(header, static_cast<std::uint32_t>(img.width));
    put_be32(header, static_cast<std::uint32_t>(img.height));
    header.push_back(8);                                   // bits per channel
    // The channel check above keeps this index within the table; 3 channels pick type 2.
    header.push_back(colour_types[img.channels - 1]);
    header.push_back(0);                                   // deflate
    header.push_back(0);                                   // adaptive filtering
    header.push_back(0);                                   // no interlace
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib_stored(filtered_rows(img)));
    put_chunk(png, "IEND", {});
    return png;
}

} // namespace content
