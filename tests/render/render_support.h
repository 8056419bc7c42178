// Helpers of the rendering tests: an SGI writer for hand-made files, the
// fixtures' PAM reader, byte-order twins, and one OpenGL window shared by
// every test of the program (the texture and font tables live for the
// whole process, so their GL objects must belong to one context).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<std::uint8_t>;

std::string fixture_path(const std::string& name);
bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const bytes& data);

// A PAM picture (top row first).
struct pam_image {
    int width = 0, height = 0, depth = 0;
    bytes pixels;
};
pam_image read_pam(const std::string& path);

// Big-endian SGI files. `pixels` is interleaved, bottom row first, without
// padding (width * channels bytes per row).
bytes make_verbatim_sgi(int width, int height, int channels, const bytes& pixels);
// Run-length file whose rows are the given encoded rows (index y + z *
// height), stored one after another after the tables.
bytes make_rle_sgi(int width, int height, int channels, const std::vector<bytes>& rows);
// Encodes one row plane with run and literal packets and a terminator.
bytes encode_rle_row(const bytes& plane);
// A run-length file encoding `pixels` (as for make_verbatim_sgi).
bytes make_encoded_rle_sgi(int width, int height, int channels, const bytes& pixels);

// The same file in little-endian order: header fields and, for run-length
// files, every table entry swapped.
bytes little_endian_twin(const bytes& big_endian);

// Decoded rows without their padding, for comparisons.
bytes strip_padding(const bytes& data, int width, int height, int channels);

