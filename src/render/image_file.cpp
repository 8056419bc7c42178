#include <cerrno>
#include <cstdio>
#include <new>

#include "foundation/diag.h"
#include "foundation/file_read.h"
#include "render/image.h"

namespace {

// A valid file holds at most the pixel data, the row tables and the
// run-length packets' overhead; anything far larger is not an image.
constexpr std::uintmax_t max_file_size = 2 * rgb_image_max_bytes + (std::uintmax_t{1} << 24);

std::optional<rgb_image> read_and_decode(const std::string& path, std::string* error)
{
    const file_read read = read_regular_file(path, max_file_size);
    if (!read.bytes) {
        if (error != nullptr) {
            *error = read.not_regular      ? "not a regular file"
                     : !read.opened        ? "cannot open the file"
                     : read.error == EFBIG ? "file too large"
                                           : "cannot read the file";
        }
        return std::nullopt;
    }
    return decode_rgb_image(*read.bytes, error);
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
