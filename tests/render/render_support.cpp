/*
 * Builds small SGI files in memory and loads fixture files for comparison with decoded images.
 * Interleaved pixels are split into channel rows, which are either appended directly after the
 * header or packed first and then placed behind the row tables. The big-endian result can be
 * turned into its little-endian twin, and the padding of decoded rows can be removed to get back
 * to the layout of the input. The builders keep no state between calls and trust the sizes they
 * are given.
 */
#include "render_support.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "test_support.h"

std::string fixture_path(const std::string& name)
{
    return std::string(GLISSORA_SOURCE_DIR) + "/tests/render/fixtures/" + name;
}

bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators take every byte as it is, whitespace included; an empty file gives
    // an empty vector.
    return bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const bytes& data)
{
    write_file(path, std::string(data.begin(), data.end()));
}

pam_image read_pam(const std::string& path)
{
    const bytes file = read_bytes(path);
    const std::string text(file.begin(), file.end());
    const auto end = text.find("ENDHDR\n");
    // Must come before the header is cut out, since the offsets below are computed from end.
    if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) throw std::runtime_error("not a PAM file " + path);
    std::istringstream header(text.substr(3, end - 3));
    pam_image image;
    std::string key, value;
    // Reads the header as pairs of words and passes over keys it does not use. A line with an odd
    // number of words would shift all later pairs.
    while (header >> key >> value) {
        if (key == "WIDTH") image.width = std::stoi(value);
        if (key == "HEIGHT") image.height = std::stoi(value);
        if (key == "DEPTH") image.depth = std::stoi(value);
    }
    // The pixels start right after the seven characters of "ENDHDR\n".
    image.pixels.assign(file.begin() + static_cast<long>(end + 7), file.end());
    // Expects one byte per sample and refuses surplus bytes as well as missing ones. A missing
    // size field stays 0 and so fails here if there are pixels.
    if (image.pixels.size() != static_cast<size_t>(image.width * image.height * image.depth)) {
        throw std::runtime_error("short PAM file " + path);
    }
    return image;
}

namespace {

void put16(bytes& out, size_t at, unsigned v)
{
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
}

void put32(bytes& out, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; i++) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The fields are 16-bit and big-endian; the rest of the 512 bytes stays zero. The field at 4 is
// the number of dimensions, 2 for a single channel and 3 otherwise.
bytes header(int storage, int width, int height, int channels)
{
    bytes out(512, 0);
    put16(out, 0, 474);
    put16(out, 2, storage);
    put16(out, 4, channels == 1 ? 2 : 3);
    put16(out, 6, width);
    put16(out, 8, height);
    put16(out, 10, channels);
    return out;
}

bytes plane_row(int width, int channels, const bytes& pixels, int y, int z)
{
    bytes row(width);
    // With width 5 and 3 channels, column 2 of row 1 in channel 1 is byte (5 + 2) * 3 + 1 = 22.
    for (int x = 0; x < width; x++) row[x] = pixels[(static_cast<size_t>(y) * width + x) * channels + z];
    return row;
}

}  // namespace

bytes make_verbatim_sgi(int width, int height, int channels, const bytes& pixels)
{
    bytes out = header(0x0001, width, height, channels);
    for (int z = 0; z < channels; z++) {
        for (int y = 0; y < height; y++) {
            const bytes row = plane_row(width, channels, pixels, y, z);
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

bytes make_rle_sgi(int width, int height, int channels, const std::vector<bytes>& rows)
{
    bytes out = header(0x0101, width, height, channels);
    const size_t count = rows.size();
    // Room for both tables is made before any row is appended, so that out.size() is the offset of
    // the next row. Two rows of three bytes start at 528 and 531.
    out.resize(512 + 8 * count);
    for (size_t i = 0; i < count; i++) {
        put32(out, 512 + 4 * i, static_cast<std::uint32_t>(out.size()));
        put32(out, 512 + 4 * (count + i), static_cast<std::uint32_t>(rows[i].size()));
        out.insert(out.end(), rows[i].begin(), rows[i].end());
    }
    return out;
}

// Turns 7 7 7 7 1 2 into 04 07 82 01 02 00. Counts stop at 127 because the top bit of a packet
// byte marks a literal.
bytes encode_rle_row(const bytes& plane)
{
    bytes out;
    size_t x = 0;
    while (x < plane.size()) {
        size_t run = 1;
        while (x + run < plane.size() && run < 127 && plane[x + run] == plane[x]) run++;
        if (run >= 3) {
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(plane[x]);
            x += run;
            continue;
        }
        // No run of three starts at x here, so the literal takes at least one byte and the outer
        // loop moves on. It stops where such a run begins, leaving it to the next pass.
        size_t literal = 0;
        while (x + literal < plane.size() && literal < 127) {
            const size_t at = x + literal;
            if (at + 2 < plane.size() && plane[at] == plane[at + 1] && plane[at] == plane[at + 2]) break;
            literal++;
        }
        out.push_back(static_cast<std::uint8_t>(0x80 | literal));
        out.insert(out.end(), plane.begin() + static_cast<long>(x), plane.begin() + static_cast<long>(x + literal));
        x += literal;
    }
    out.push_back(0);
    return out;
}

bytes make_encoded_rle_sgi(int width, int height, int channels, const bytes& pixels)
{
    std::vector<bytes> rows;
    // Channels form the outer loop, which gives the index y + z * height that the row tables use.
    for (int z = 0; z < channels; z++) {
        for (int y = 0; y < height; y++) rows.push_back(encode_rle_row(plane_row(width, channels, pixels, y, z)));
    }
    return make_rle_sgi(width, height, channels, rows);
}

bytes little_endian_twin(const bytes& big)
{
    bytes out = big;
    for (size_t at = 0; at < 12; at += 2) std::swap(out[at], out[at + 1]);
    if (big[2] == 0x01) {
        // Read from the untouched input, because the header of the copy has already been swapped.
        const size_t height = (big[8] << 8) | big[9], channels = (big[10] << 8) | big[11];
        // Starts and lengths are two tables of height * channels entries each. Pixels and packets
        // are single bytes and stay as they are.
        for (size_t i = 0; i < 2 * height * channels; i++) {
            const size_t at = 512 + 4 * i;
            std::swap(out[at], out[at + 3]);
            std::swap(out[at + 1], out[at + 2]);
        }
    }
    return out;
}

bytes strip_padding(const bytes& data, int width, int height, int channels)
{
    // Rounds up to a multiple of four: 15 becomes 18 / 4 * 4 = 16. The data must hold height rows
    // of this stride.
    const size_t stride = (static_cast<size_t>(width) * channels + 3) / 4 * 4;
    bytes out;
    for (int y = 0; y < height; y++) {
        const auto row = data.begin() + static_cast<long>(y * stride);
        out.insert(out.end(), row, row + width * channels);
    }
    return out;
}

