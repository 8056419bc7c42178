/*
 * Loads an image file whole into memory and hands the bytes to decode_rgb_image, whose reason for
 * a rejection passes through to the caller; running out of memory on the way ends the program.
 */
#include <cstdio>
#include <fstream>
#include <new>

#include "foundation/diag.h"
#include "render/image.h"

namespace {

// A valid file holds at most the pixel data, the row tables and the
// run-length packets' overhead; anything far larger is not an image.
constexpr std::uintmax_t max_file_size = 2 * rgb_image_max_bytes + (std::uintmax_t{1} << 24);

std::optional<rgb_image> read_and_decode(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        if (error != nullptr) *error = "cannot open the file";
        return std::nullopt;
    }
    const std::streamoff size = in.tellg();
    // Checked before the buffer is allocated, so a file can ask for at most 528 MiB here (twice
    // 256 plus 16).
    if (size < 0 || static_cast<std::uintmax_t>(size) > max_file_size) {
        if (error != nullptr) *error = size < 0 ? "cannot read the file" : "file too large";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    // An empty file gets past this: reading 0 bytes succeeds, and decode_rgb_image then rejects
    // anything under 12 bytes.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        if (error != nullptr) *error = "cannot read the file";
        return std::nullopt;
    }
    return decode_rgb_image(bytes, error);
}

}  // namespace

std::optional<rgb_image> read_rgb_image(const std::string& path, std::string* error)
{
    try {
        return read_and_decode(path, error);
    } catch (const std::bad_alloc&) {
        std::fputs("Out of memory!\n", stderr);
        fatal_exit(-1);
    }
}
