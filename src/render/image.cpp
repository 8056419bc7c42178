#include "render/image.h"

#include <algorithm>

namespace {

constexpr std::size_t header_size = 512;

// Reads the header fields and table entries of one file in its byte order.
// Callers check bounds before reading.
class file_view {
public:
    file_view(std::span<const std::uint8_t> bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

    std::size_t size() const { return bytes_.size(); }
    std::uint8_t operator[](std::size_t offset) const { return bytes_[offset]; }

    std::uint16_t u16(std::size_t offset) const
    {
        const unsigned a = bytes_[offset], b = bytes_[offset + 1];
        return static_cast<std::uint16_t>(big_endian_ ? (a << 8) | b : (b << 8) | a);
    }

    std::uint32_t u32(std::size_t offset) const
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; i++) {
            const std::uint32_t byte = bytes_[offset + (big_endian_ ? i : 3 - i)];
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool big_endian_;
};

std::optional<rgb_image> reject(std::string* error, const char* reason)
{
    if (error != nullptr) *error = reason;
    return std::nullopt;
}

const char* check_verbatim(const file_view& file, const rgb_image& image)
{
    const std::size_t w = image.width, h = image.height, c = image.channels;
    if (file.size() < header_size || file.size() - header_size < c * h * w) return "truncated pixel data";
    return nullptr;
}

// Copies the verbatim planes into the interleaved rows.
void decode_verbatim(const file_view& file, rgb_image& image)
{
    const std::size_t w = image.width, h = image.height, c = image.channels;
    for (std::size_t y = 0; y < h; y++) {
        std::uint8_t* row = image.data.data() + y * image.stride();
        for (std::size_t z = 0; z < c; z++) {
            std::size_t src = header_size + (z * h + y) * w;
            for (std::size_t x = 0; x < w; x++) row[x * c + z] = file[src + x];
        }
    }
}

// Decodes one run-length row of channel z into every c-th byte of `row`,
// or only checks it when `row` is null. The row must produce exactly
// `width` bytes; a missing terminator is accepted once the row is complete.
const char* decode_rle_row(const file_view& file, std::size_t pos, std::size_t end, std::uint8_t* row,
                           std::size_t width, std::size_t z, std::size_t c)
{
    std::size_t x = 0;
    while (pos < end) {
        const std::uint8_t count = file[pos++];
        const std::size_t n = count & 0x7F;
        if (n == 0) break;
        if (n > width - x) return "run-length row longer than the image";
        if (count & 0x80) {
            if (end - pos < n) return "run-length row cut short";
            if (row != nullptr) {
                for (std::size_t i = 0; i < n; i++) row[(x + i) * c + z] = file[pos + i];
            }
            pos += n;
        } else {
            if (pos == end) return "run-length row cut short";
            const std::uint8_t value = file[pos++];
            if (row != nullptr) {
                for (std::size_t i = 0; i < n; i++) row[(x + i) * c + z] = value;
            }
        }
        x += n;
    }
    return x == width ? nullptr : "run-length row shorter than the image";
}

// Checks the tables and every row; with `write` also decodes the rows into
// the allocated image data.
const char* decode_run_length(const file_view& file, rgb_image& image, bool write)
{
    const std::size_t w = image.width, h = image.height, c = image.channels;
    const std::size_t rows = h * c;
    if (file.size() < header_size || file.size() - header_size < 8 * rows) return "truncated row tables";

    const std::size_t starts = header_size, lengths = header_size + 4 * rows;
    for (std::size_t y = 0; y < h; y++) {
        std::uint8_t* row = write ? image.data.data() + y * image.stride() : nullptr;
        for (std::size_t z = 0; z < c; z++) {
            const std::size_t index = y + z * h;
            const std::size_t start = file.u32(starts + 4 * index);
            const std::size_t length = file.u32(lengths + 4 * index);
            if (start > file.size() || length > file.size() - start) return "run-length row outside the file";
            if (const char* reason = decode_rle_row(file, start, start + length, row, w, z, c)) return reason;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<rgb_image> decode_rgb_image(std::span<const std::uint8_t> bytes, std::string* error)
{
    if (bytes.size() < 12) return reject(error, "truncated header");
    const file_view file(bytes, bytes[0] == 0x01 && bytes[1] == 0xDA);

    rgb_image image;
    image.magic = file.u16(0);
    image.storage = file.u16(2);
    image.dimension = file.u16(4);
    image.width = file.u16(6);
    image.height = file.u16(8);
    image.channels = file.u16(10);

    if (image.width == 0 || image.height == 0) return reject(error, "empty image");
    if (image.channels < 1 || image.channels > 4) return reject(error, "unsupported number of channels");
    // At most 65535 x 65535 x 4 bytes, so the product cannot overflow.
    const std::size_t data_size = image.stride() * image.height;
    if (data_size > rgb_image_max_bytes || std::size_t{image.width} * image.height > rgb_image_max_pixels) {
        return reject(error, "image too large");
    }

    // Everything is checked before the pixel data is allocated, so a small
    // file claiming a large image costs nothing.
    const bool run_length = (image.storage >> 8) == 0x01;
    if (const char* reason = run_length ? decode_run_length(file, image, false) : check_verbatim(file, image)) {
        return reject(error, reason);
    }
    image.data.assign(data_size, 0);
    if (run_length) decode_run_length(file, image, true);
    else decode_verbatim(file, image);
    return image;
}
