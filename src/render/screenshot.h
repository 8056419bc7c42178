// Screenshots: a writer for raw (P6) PPM pictures, one scan line at a
// time from the top, and the screenshot of the window built on it. Files
// are "kiv_sshot_<n>.ppm" in the working directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

// An open picture. The file closes when the picture goes, written out or
// not; PicClose also reports missing lines and write failures.
struct Pic {
    struct file_closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, file_closer> file;
    std::string filename;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int16_t lines_written = 0;
};

enum class pic_create {
    replace,    // an existing file of that name is overwritten
    exclusive,  // an existing file is left alone and the open fails
};

// Creates the file and writes the header. Sizes must be 1..32767; a bad
// size or a file that cannot be created prints an "ERROR: PicOpen() - ..."
// line on the error stream and yields nothing.
std::unique_ptr<Pic> PicOpen(const std::string& filename, int width, int height,
                             pic_create mode = pic_create::replace);

// Writes one scan line of width RGB triples (`row` holds at least that
// many bytes). 0 when the picture is already complete (with a warning, the
// file unchanged) or the write failed; 1 otherwise.
int PicWriteLine(Pic& pic, std::span<const std::uint8_t> row);

// Warns when lines are missing, then closes the file. 0 when the file
// could not be written out completely.
int PicClose(std::unique_ptr<Pic> pic);

// The RGB bytes of a rectangle of the frame last presented (read from the
// back buffer, which keeps it after the swap), x and y from the window's
// lower left corner: rows from the top, 3 bytes a pixel, no padding.
std::vector<std::uint8_t> read_frame_rgb(int x, int y, int width, int height);

// Writes a rectangle of the frame last presented to a PPM file. Returns
// nullptr on success or the error text; a file left incomplete by a failed
// write is removed.
const char* write_frame_ppm(const std::string& filename, int x, int y, int width, int height,
                            pic_create mode = pic_create::replace);

// write_frame_ppm of the current viewport.
const char* write_viewport_ppm(const std::string& filename, pic_create mode = pic_create::replace);

// Writes the next numbered screenshot "kiv_sshot_<n>.ppm", numbering from
// 0 in each run and skipping numbers whose file already exists, so earlier
// runs' pictures are kept. A failure is reported on the error stream.
void take_screenshot();
