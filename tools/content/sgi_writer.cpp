/*
 * Turns an interleaved 8 bit image into the bytes of an SGI file and writes byte buffers to disk.
 * encode_sgi checks the image, builds the 512 byte header and appends the pixels one channel row
 * at a time, either verbatim or packed by encode_sgi_rle_row. For packed files it first reserves
 * the offset and length tables, then fills in each entry just before appending its row. Encoding
 * happens in memory, so an image that is rejected never touches the file system; write_file is a
 * separate step.
 */
#include "sgi_writer.h"

#include <fstream>
#include <stdexcept>

namespace content {

namespace {

constexpr std::size_t header_size = 512;
constexpr std::size_t max_packet = 127;

// Stores big-endian over bytes that already exist; the caller must have sized the buffer, as
// nothing is appended here.
void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    out[at] = static_cast<std::uint8_t>(v >> 24);
    out[at + 1] = static_cast<std::uint8_t>(v >> 16);
    out[at + 2] = static_cast<std::uint8_t>(v >> 8);
    out[at + 3] = static_cast<std::uint8_t>(v);
}

std::vector<std::uint8_t> make_header(const image& img, sgi_storage storage, const std::string& name)
{
    std::vector<std::uint8_t> h(header_size, 0);
    put_u16(h, 0, 474);                                        // magic
    h[2] = storage == sgi_storage::run_length ? 1 : 0;          // storage
    h[3] = 1;                                                   // bytes per channel
    put_u16(h, 4, img.channels == 1 ? 2 : 3);                   // dimension
    put_u16(h, 6, static_cast<std::uint32_t>(img.width));      // xsize
    put_u16(h, 8, static_cast<std::uint32_t>(img.height));     // ysize
    put_u16(h, 10, static_cast<std::uint32_t>(img.channels));  // zsize
    put_u32(h, 12, 0);                                          // pixmin
    put_u32(h, 16, 255);                                        // pixmax
    // At most 79 characters are copied, which leaves a zero byte at the end of the 80 byte name
    // field.
    const std::size_t n = std::min<std::size_t>(name.size(), 79);
    for (std::size_t i = 0; i < n; ++i) h[24 + i] = static_cast<std::uint8_t>(name[i]);
    put_u32(h, 104, 0);                                         // colour map: normal
    return h;
}

// One channel of one row, gathered from the interleaved pixels.
std::vector<std::uint8_t> channel_row(const image& img, int y, int z)
{
    std::vector<std::uint8_t> row(static_cast<std::size_t>(img.width));
    for (int x = 0; x < img.width; ++x) row[static_cast<std::size_t>(x)] = img.pixel(x, y)[z];
    return row;
}

} // namespace

// Packs one row and ends it with a zero count. The bytes 5 5 5 5 7 8 become 04 05, 82 07 08, 00 in
// hexadecimal; an empty row is just the final zero. The count has seven bits, so 200 equal bytes
// are split into runs of 127 and 73.
std::vector<std::uint8_t> encode_sgi_rle_row(const std::uint8_t* bytes, std::size_t count)
{
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < count) {
        // A run of three or more equal bytes is worth a repeat packet.
        std::size_t run = 1;
        while (i + run < count && run < max_packet && bytes[i + run] == bytes[i]) ++run;
        // A pair stays literal, since a repeat packet would need two bytes as well and could split
        // the literals around it.
        if (run >= 3) {
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(bytes[i]);
            i += run;
            continue;
        }
        // Otherwise collect literals up to the start of the next such run.
        std::size_t start = i;
        std::size_t n = 0;
        while (i < count && n < max_packet) {
            // This cannot stop the loop at its first byte, because three equal bytes there would
            // have been taken as a run above. So n is at least 1 and the outer loop always
            // advances.
            if (i + 2 < count && bytes[i] == bytes[i + 1] && bytes[i] == bytes[i + 2]) break;
            ++i;
            ++n;
        }
        out.push_back(static_cast<std::uint8_t>(0x80 | n));
        out.insert(out.end(), bytes + start, bytes + start + n);
    }
    out.push_back(0);
    return out;
}

std::vector<std::uint8_t> encode_sgi(const image& img, sgi_storage storage, const std::string& name)
{
    if (img.channels < 1 || img.channels > 4) throw std::invalid_argument("SGI image needs 1 to 4 channels");
    if (img.width < 1 || img.height < 1 || img.width > 65535 || img.height > 65535)
        throw std::invalid_argument("SGI image sides must lie in 1..65535");
    // channel_row reads width * height * channels values without further checks, so the buffer
    // must match before any row is gathered.
    if (img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * img.channels)
        throw std::invalid_argument("SGI image pixel buffer does not match its size");

    std::vector<std::uint8_t> out = make_header(img, storage, name);
    const std::size_t rows = static_cast<std::size_t>(img.height) * img.channels;

    if (storage == sgi_storage::verbatim) {
        out.reserve(header_size + rows * img.width);
        // Verbatim files store whole channels one after another, so z is the outer loop, unlike in
        // the packed branch.
        for (int z = 0; z < img.channels; ++z) {
            for (int y = 0; y < img.height; ++y) {
                const std::vector<std::uint8_t> row = channel_row(img, y, z);
                out.insert(out.end(), row.begin(), row.end());
            }
        }
        return out;
    }

    // Offset and length tables (index y + z * ysize), then the rows, row
    // by row with the channels of a row together.
    const std::size_t tables = header_size;
    // The tables take 8 bytes per channel row. An image 2 rows high with 3 channels has 6 of them,
    // so its pixel data begins at 512 + 48 = 560.
    out.resize(tables + rows * 8, 0);
    for (int y = 0; y < img.height; ++y) {
        for (int z = 0; z < img.channels; ++z) {
            const std::vector<std::uint8_t> row = channel_row(img, y, z);
            const std::vector<std::uint8_t> packed = encode_sgi_rle_row(row.data(), row.size());
            const std::size_t index = static_cast<std::size_t>(y) + static_cast<std::size_t>(z) * img.height;
            if (out.size() > 0xFFFFFFFFu) throw std::invalid_argument("SGI image too large");
            // The current size is the offset at which this row will start, so both entries must be
            // written before the insert. In the example above, y = 1 and z = 2 give index 5, with
            // the offset at 532 and the length at 556.
            put_u32(out, tables + index * 4, static_cast<std::uint32_t>(out.size()));
            put_u32(out, tables + rows * 4 + index * 4, static_cast<std::uint32_t>(packed.size()));
            out.insert(out.end(), packed.begin(), packed.end());
        }
    }
    return out;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // A bare file name has an empty parent path, which is skipped because there is no directory to
    // create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot open " + path.string() + " for writing");
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the check comes afterwards to catch errors, such as a
    // full disk, that appear only then.
    f.close();
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

} // namespace content
