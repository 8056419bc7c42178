/*
 * Reads back the pixels of the current GL frame and streams them into a raw PPM file. A capture
 * passes from the numbered name through the viewport rectangle to an open picture, a block of
 * pixels, and then one write per row. The file is opened before any pixel is read, so a bad size
 * or an unusable name ends the capture early. Only the screenshot number outlives a call; the GL
 * read settings are put back after each read.
 */
#include "render/screenshot.h"

#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include <GL/gl.h>

#include "foundation/diag.h"

namespace {

struct screenshot_state {
    int counter = 0;  // the number the next screenshot tries first
};
screenshot_state state;

// Pic keeps its sizes in 16-bit fields, so PicOpen checks against this bound before its casts,
// which then lose nothing.
constexpr int max_side = std::numeric_limits<std::int16_t>::max();

// Saves and restores the pixel-read state a screenshot changes.
class read_state_guard {
public:
    read_state_guard()
    {
        glGetIntegerv(GL_READ_BUFFER, &read_buffer_);
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack_alignment_);
    }
    ~read_state_guard()
    {
        glReadBuffer(static_cast<GLenum>(read_buffer_));
        glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment_);
    }
    // A copy would restore the GL state a second time, at the wrong moment.
    read_state_guard(const read_state_guard&) = delete;
    read_state_guard& operator=(const read_state_guard&) = delete;

private:
    GLint read_buffer_ = GL_BACK;
    GLint pack_alignment_ = 4;
};

} // namespace

std::unique_ptr<Pic> PicOpen(const std::string& filename, int width, int height, pic_create mode)
{
    if (width < 1 || width > max_side) {
        std::fprintf(stderr, "ERROR: PicOpen() - `%d' is an invalid scanline width.\n", width);
        return nullptr;
    }
    if (height < 1 || height > max_side) {
        std::fprintf(stderr, "ERROR: PicOpen() - `%d' is an invalid number of scanlines.\n", height);
        return nullptr;
    }
    auto pic = std::make_unique<Pic>();
    // The "x" makes fopen itself fail on an existing file, so no separate existence check can go
    // stale.
    pic->file.reset(std::fopen(filename.c_str(), mode == pic_create::exclusive ? "wbx" : "wb"));
    if (!pic->file) {
        std::fprintf(stderr, "ERROR: PicOpen() - couldn't open file `%s' for writing.\n", filename.c_str());
        return nullptr;
    }
    pic->filename = filename;
    pic->width = static_cast<std::int16_t>(width);
    pic->height = static_cast<std::int16_t>(height);
    std::fprintf(pic->file.get(),
                 "P6\n# A Raw PPM file\n# width\n%d\n# height\n%d\n# max component value\n255\n", width, height);
    return pic;
}

int PicWriteLine(Pic& pic, std::span<const std::uint8_t> row)
{
    if (pic.lines_written >= pic.height) {
        std::fprintf(stderr, "WARNING: PicWriteLine() - `%s' is complete, scanline ignored.\n", pic.filename.c_str());
        return 0;
    }
    const std::size_t bytes = static_cast<std::size_t>(pic.width) * 3;
    check_assertion(row.size() >= bytes, "scan line shorter than the picture's width");
    // A failed write leaves lines_written as it was, so PicClose also reports the row as missing.
    if (std::fwrite(row.data(), 1, bytes, pic.file.get()) != bytes) return 0;
    ++pic.lines_written;
    return 1;
}

int PicClose(std::unique_ptr<Pic> pic)
{
    check_assertion(pic != nullptr, "picture is null");
    if (pic->lines_written < pic->height) {
        std::fprintf(stderr, "WARNING: PicClose() - only %d of %d scanlines written to `%s'.\n", pic->lines_written,
                     pic->height, pic->filename.c_str());
    }
    // The stream's error flag has to be read before fclose, which ends the stream. Releasing the
    // pointer keeps file_closer from closing it again.
    const bool written = std::ferror(pic->file.get()) == 0;
    // fclose flushes what is buffered; a full disk shows here.
    const bool closed = std::fclose(pic->file.release()) == 0;
    return written && closed ? 1 : 0;
}

std::vector<std::uint8_t> read_frame_rgb(int x, int y, int width, int height)
{
    // Rows lie end to end: a width of 5 takes 15 bytes, not 16.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> pixels(row_bytes * static_cast<std::size_t>(height));
    read_state_guard guard;
    // The frame last presented: software renderers keep it in the back
    // buffer after the swap, while their front buffer reads back black.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int row = 0; row < height; ++row) {
        glReadPixels(x, y + height - 1 - row, width, 1, GL_RGB, GL_UNSIGNED_BYTE, &pixels[row * row_bytes]);
    }
    return pixels;
}

const char* write_frame_ppm(const std::string& filename, int x, int y, int width, int height, pic_create mode)
{
    std::unique_ptr<Pic> pic = PicOpen(filename, width, height, mode);
    // Nothing is removed on this path, so a file that made an exclusive open fail survives.
    if (!pic) return "Couldn't create ppm file.";

    const std::vector<std::uint8_t> pixels = read_frame_rgb(x, y, width, height);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    bool ok = true;
    for (int row = 0; row < height && ok; ++row) {
        ok = PicWriteLine(*pic, std::span(pixels).subspan(row * row_bytes, row_bytes)) != 0;
    }
    // PicClose stands first so that it runs even after a failed row; with the operands swapped, &&
    // would skip it.
    ok = PicClose(std::move(pic)) != 0 && ok;
    if (!ok) {
        // An incomplete picture is worse than none; devices and such are
        // not ours to remove.
        std::error_code error;
        if (std::filesystem::is_regular_file(filename, error)) std::filesystem::remove(filename, error);
        return "Error writing ppm file.";
    }
    return nullptr;
}

const char* write_viewport_ppm(const std::string& filename, pic_create mode)
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return write_frame_ppm(filename, viewport[0], viewport[1], viewport[2], viewport[3], mode);
}

void take_screenshot()
{
    char filename[32];
    std::error_code error;
    do {
        std::snprintf(filename, sizeof filename, "kiv_sshot_%d.ppm", state.counter);
        // Advanced before the test, so a number is used up even if saving fails. With files 0 and
        // 1 present, a first call settles on 2 and leaves the counter at 3.
        ++state.counter;
    } while (std::filesystem::exists(filename, error) && state.counter < std::numeric_limits<int>::max());
    // Created exclusively: a file that appeared meanwhile is not replaced.
    if (const char* problem = write_viewport_ppm(filename, pic_create::exclusive)) {
        std::fprintf(stderr, "Couldn't save %s: %s\n", filename, problem);
    }
}
