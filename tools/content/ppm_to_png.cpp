// glissora_ppm_to_png: turns a binary PPM picture (the race bench's shots)
// into a PNG file, for the screenshots the package ships.
//
//   glissora_ppm_to_png IN.ppm OUT.png
#include "image.h"
#include "png_writer.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

// The next header number of a PPM file, past blanks and # comments.
int header_number(const std::string& bytes, std::size_t& at)
{
    // Blanks and comments may alternate any number of times. The line break ending a comment is
    // left for the next round, which skips it as a blank.
    for (;;) {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) at++;
        if (at < bytes.size() && bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') at++;
            continue;
        }
        break;
    }
    // Also catches the end of the file and a minus sign, so the loop below has at least one digit
    // to read.
    if (at >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[at])))
        throw std::runtime_error("not a binary PPM file");
    long value = 0;
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
        value = value * 10 + (bytes[at++] - '0');
        // Tested after each digit, so a long run of digits cannot overflow: the value is at most
        // 65536 before a step and 655369 after it.
        if (value > 1 << 16) throw std::runtime_error("PPM header number too large");
    }
    return static_cast<int>(value);
}

// Reads the whole file into memory, then takes width, height and maximum in that order, each call
// moving the shared position on.
content::image read_ppm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.compare(0, 2, "P6") != 0) throw std::runtime_error(path + ": not a binary PPM file");
    std::size_t at = 2;
    const int width = header_number(bytes, at);
    const int height = header_number(bytes, at);
    const int max = header_number(bytes, at);
    if (width < 1 || height < 1 || max != 255) throw std::runtime_error(path + ": only 8-bit pictures are read");
    // Skipping further blanks would eat pixels, since a colour byte may be 10 or 32 just like a
    // line break or space.
    at++;   // the one blank after the header
    // The cast comes first so that the product is worked out in the wider type. A 640 by 400
    // picture needs 768000 bytes; bytes beyond that are ignored.
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    if (bytes.size() < at + size) throw std::runtime_error(path + ": the picture is cut short");
    content::image img(width, height, 3);
    // PPM rows run from the top, the image's from the bottom.
    for (int y = 0; y < height; y++) {
        // With height 400, y 0 takes row 399 of the file and y 399 takes row 0.
        const char* row = bytes.data() + at + static_cast<std::size_t>(height - 1 - y) * width * 3;
        std::copy(row, row + static_cast<std::size_t>(width) * 3, img.pixel(0, y));
    }
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: glissora_ppm_to_png IN.ppm OUT.png\n");
        return 2;
    }
    try {
        // Reading and encoding finish before the output is opened and truncated.
        const std::vector<std::uint8_t> png = content::encode_png(read_ppm(argv[1]));
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // Closing flushes the buffered bytes, so the test after it also sees a write that fails
        // only at the end, as on a full disk.
        out.close();
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glissora_ppm_to_png: %s\n", e.what());
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
