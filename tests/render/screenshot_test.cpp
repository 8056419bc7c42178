// The PPM picture writer and screenshots of a known framebuffer, read back
// from the files.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include "render/screenshot.h"
#include "render_support.h"
#include "test_support.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Spells out the expected header byte for byte, comments included. Its length grows with the
// digits of the two sizes, and read_ppm relies on that length to find the first pixel.
std::string ppm_header(int width, int height)
{
    return "P6\n# A Raw PPM file\n# width\n" + std::to_string(width) + "\n# height\n" + std::to_string(height) +
           "\n# max component value\n255\n";
}

// A picture read back: its header text and the pixels after it.
struct ppm_file {
    std::string header;
    bytes pixels;
};

// Splits the file at the length of the header expected for this size, without parsing it. A wrong
// header therefore shows up as a difference in the text, and pixels are only meaningful once the
// header has matched.
ppm_file read_ppm(const std::string& path, int width, int height)
{
    const bytes data = read_bytes(path);
    const std::size_t header_size = ppm_header(width, height).size();
    // A file too short to hold the header is returned whole as header text. Without this the
    // iterators below would run past the end of the data.
    if (data.size() < header_size) return {std::string(data.begin(), data.end()), {}};
    return {std::string(data.begin(), data.begin() + static_cast<long>(header_size)),
            bytes(data.begin() + static_cast<long>(header_size), data.end())};
}

// Runs the test in a fresh working directory, as the game writes its
// screenshots into the working directory.
class in_temp_cwd {
public:
    // The members are initialised before the body runs, so the old directory is remembered before
    // the process moves into the new one.
    in_temp_cwd() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
    // The body of a destructor runs before the members are destroyed, so the process has left the
    // temporary directory by the time dir_ goes away.
    ~in_temp_cwd() { std::filesystem::current_path(previous_); }
    // A copy would switch the working directory back a second time, possibly while another object
    // still needs its own.
    in_temp_cwd(const in_temp_cwd&) = delete;
    in_temp_cwd& operator=(const in_temp_cwd&) = delete;
    const temp_dir& dir() const { return dir_; }

private:
    temp_dir dir_;
    std::filesystem::path previous_;
};

TEST(PicWriterTest, HeaderAndLinesFromTheTop)
{
    temp_dir dir;
    const std::string path = dir.file("p.ppm");
    std::unique_ptr<Pic> pic = PicOpen(path, 2, 2);
    ASSERT_NE(pic, nullptr);
    // A line of two pixels takes 2 x 3 = 6 bytes, and the lines are handed over from the top, the
    // order in which a PPM stores them.
    const bytes top = {1, 2, 3, 4, 5, 6}, bottom = {7, 8, 9, 10, 11, 12};
    EXPECT_EQ(PicWriteLine(*pic, top), 1);
    EXPECT_EQ(PicWriteLine(*pic, bottom), 1);
    // The picture is moved into PicClose, which leaves pic empty. The file is read back after
    // this, when nothing is left to be written.
    EXPECT_EQ(PicClose(std::move(pic)), 1);

    const ppm_file file = read_ppm(path, 2, 2);
    EXPECT_EQ(file.header, ppm_header(2, 2));
    EXPECT_EQ(file.pixels, (bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(PicWriterTest, InvalidSizesAndUnwritablePathsOpenNothing)
{
    temp_dir dir;
    struct open_case {
        int width, height;
        std::string path, message;
    };
    const std::string ok = dir.file("never.ppm");
    // Wrapped to 16 bits, 70000 would turn into 4464 and pass for a valid width. 32768 is one more
    // than the largest signed 16-bit value.
    for (const open_case& c : {
             open_case{0, 10, ok, "ERROR: PicOpen() - `0' is an invalid scanline width.\n"},
             open_case{-3, 10, ok, "ERROR: PicOpen() - `-3' is an invalid scanline width.\n"},
             // Too wide for the picture's 16-bit sizes: refused, not wrapped.
             open_case{70000, 10, ok, "ERROR: PicOpen() - `70000' is an invalid scanline width.\n"},
             open_case{10, 0, ok, "ERROR: PicOpen() - `0' is an invalid number of scanlines.\n"},
             open_case{10, -1, ok, "ERROR: PicOpen() - `-1' is an invalid number of scanlines.\n"},
             open_case{10, 32768, ok, "ERROR: PicOpen() - `32768' is an invalid number of scanlines.\n"},
             open_case{10, 10, dir.file("missing/x.ppm"),
                       "ERROR: PicOpen() - couldn't open file `" + dir.file("missing/x.ppm") + "' for writing.\n"},
         }) {
        CaptureStderr();
        EXPECT_EQ(PicOpen(c.path, c.width, c.height), nullptr) << c.width << " x " << c.height;
        EXPECT_EQ(GetCapturedStderr(), c.message);
        // The cases with a bad size use the path ok, which could be created, so its absence shows
        // that the size is checked before a file is made.
        EXPECT_FALSE(file_exists(ok));
    }
}

TEST(PicWriterTest, ALineTooManyIsIgnoredAndMissingLinesAreReported)
{
    temp_dir dir;
    const std::string path = dir.file("p.ppm");
    std::unique_ptr<Pic> pic = PicOpen(path, 1, 1);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(PicWriteLine(*pic, bytes{9, 9, 9}), 1);
    // The file is written through a stdio buffer. Without the flush the copy taken next could lack
    // the header and the line, and the comparison after closing would fail.
    std::fflush(pic->file.get());
    const bytes before = read_bytes(path);
    CaptureStderr();
    EXPECT_EQ(PicWriteLine(*pic, bytes{1, 1, 1}), 0);
    EXPECT_EQ(GetCapturedStderr(), "WARNING: PicWriteLine() - `" + path + "' is complete, scanline ignored.\n");
    EXPECT_EQ(PicClose(std::move(pic)), 1);
    // Equal contents after closing show that the surplus line did not reach the file, not even
    // from the buffer.
    EXPECT_EQ(read_bytes(path), before);

    // The path already exists here, so this also relies on PicOpen replacing files unless told
    // otherwise.
    pic = PicOpen(path, 1, 3);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(PicWriteLine(*pic, bytes{1, 2, 3}), 1);
    CaptureStderr();
    PicClose(std::move(pic));
    EXPECT_EQ(GetCapturedStderr(), "WARNING: PicClose() - only 1 of 3 scanlines written to `" + path + "'.\n");
}

TEST(PicWriterTest, ExclusiveCreationLeavesAnExistingFileAlone)
{
    temp_dir dir;
    const std::string path = dir.file("p.ppm");
    write_file(path, "keep me");
    CaptureStderr();
    EXPECT_EQ(PicOpen(path, 1, 1, pic_create::exclusive), nullptr);
    EXPECT_NE(GetCapturedStderr().find("couldn't open file"), std::string::npos);
    EXPECT_EQ(read_file(path), "keep me");
    // The returned picture is a temporary that is gone at the end of this statement. With no line
    // written, the file then holds the header alone in place of the old text.
    ASSERT_NE(PicOpen(path, 1, 1, pic_create::replace), nullptr);
    EXPECT_EQ(read_bytes(path).size(), ppm_header(1, 1).size());
}

class ScreenshotTest : public ::testing::Test {
protected:
    // The offset is there to expose code that reads from the window's corner. A row takes 37 x 3 =
    // 111 bytes, so any alignment above 1 would add padding and shift the rows that follow.
    static constexpr int x = 3, y = 5, width = 37, height = 21;

    void SetUp() override
    {
        use_shared_gl_context();
        // The context is shared by all tests of the program, so errors left by an earlier one are
        // drained here. Otherwise TearDown would blame this test for them.
        while (glGetError() != GL_NO_ERROR) {}
        // A picture whose every pixel is different, bottom row first as
        // OpenGL stores it, drawn as a frame is (into the back buffer) in a
        // viewport that neither starts at the corner nor has a width
        // divisible by four.
        picture_.resize(static_cast<std::size_t>(width) * height * 3);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                std::uint8_t* p = &picture_[(static_cast<std::size_t>(row) * width + col) * 3];
                // The largest values are 36 x 6 = 216, 20 x 12 = 240 and, at the lowest, 255 - 36
                // - 20 = 199, so nothing wraps. Red gives the column and green the row.
                p[0] = static_cast<std::uint8_t>(col * 6);
                p[1] = static_cast<std::uint8_t>(row * 12);
                p[2] = static_cast<std::uint8_t>(255 - col - row);
            }
        glDrawBuffer(GL_BACK);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(x, y, width, height);
        // With both matrices at identity, the raster position (-1, -1) is the lower left corner of
        // the viewport, here window pixel (3, 5).
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Texturing, blending and the depth test also act on the fragments of glDrawPixels and
        // could change or drop pixels.
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        // The rows of picture_ are packed. With the default alignment of 4, OpenGL would step 112
        // bytes per row instead of 111 and skew the picture.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glRasterPos2f(-1, -1);
        glDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, picture_.data());
        glFinish();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }

    void TearDown() override
    {
        glViewport(0, 0, 256, 256);
        // Catches any OpenGL error raised by the code under test, since SetUp started with an
        // empty error queue.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // The picture as a PPM stores it: top row first.
    bytes top_down() const
    {
        bytes out;
        for (int row = height - 1; row >= 0; --row) {
            const auto start = picture_.begin() + static_cast<long>(row) * width * 3;
            out.insert(out.end(), start, start + width * 3);
        }
        return out;
    }

    bytes picture_;
};

TEST_F(ScreenshotTest, ViewportIsWrittenTopRowFirstAndTheReadStateIsKept)
{
    temp_dir dir;
    // These two settings act as the caller's state. At alignment 8 a row would be read as 112
    // bytes, so the writer needs its own packing and must put this one back afterwards.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    // A null pointer means success. On failure the function returns a message, as the failure test
    // below shows.
    EXPECT_EQ(write_viewport_ppm(dir.file("v.ppm")), nullptr);

    const ppm_file file = read_ppm(dir.file("v.ppm"), width, height);
    EXPECT_EQ(file.header, ppm_header(width, height));
    EXPECT_EQ(file.pixels.size(), static_cast<std::size_t>(width) * height * 3);
    EXPECT_EQ(file.pixels, top_down());

    // Zero is neither GL_BACK nor a valid alignment, so a query that fails cannot pass for a kept
    // state.
    GLint read_buffer = 0, alignment = 0;
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(read_buffer, GL_BACK);
    EXPECT_EQ(alignment, 8);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// The tools read and write parts of a frame: a rectangle inside the
// viewport, away from its edges, comes back top row first, in memory and
// in a file alike.
TEST_F(ScreenshotTest, ARectangleOfTheFrameIsReadAndWrittenTopRowFirst)
{
    // Selects columns 2 to 6 and rows 6 down to 3. A row of 5 x 3 = 15 bytes again is not a
    // multiple of four.
    const int left = 2, bottom = 3, w = 5, h = 4;
    bytes expected;
    for (int row = bottom + h - 1; row >= bottom; --row) {
        const auto start = picture_.begin() + (static_cast<long>(row) * width + left) * 3;
        expected.insert(expected.end(), start, start + w * 3);
    }
    // The function takes window coordinates, so the origin of the viewport is added: the rectangle
    // starts at (5, 8).
    EXPECT_EQ(read_frame_rgb(x + left, y + bottom, w, h), expected);

    temp_dir dir;
    EXPECT_EQ(write_frame_ppm(dir.file("r.ppm"), x + left, y + bottom, w, h), nullptr);
    const ppm_file file = read_ppm(dir.file("r.ppm"), w, h);
    EXPECT_EQ(file.header, ppm_header(w, h));
    EXPECT_EQ(file.pixels, expected);
}

TEST_F(ScreenshotTest, FailuresAreReportedAndLeaveNoPartialFile)
{
    temp_dir dir;
    CaptureStderr();
    EXPECT_STREQ(write_viewport_ppm(dir.file("missing/v.ppm")), "Couldn't create ppm file.");
    EXPECT_NE(GetCapturedStderr().find("couldn't open file"), std::string::npos);

    // On Linux this device can be opened for writing, but writes to it fail as if the disk were
    // full. That reaches the path where creation succeeds and writing does not; systems without it
    // skip the check.
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_STREQ(write_viewport_ppm("/dev/full"), "Error writing ppm file.");
        // Clearing up after a failed write must not take away something that is not a regular
        // file.
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }
}

TEST_F(ScreenshotTest, NumberedScreenshotsNeverReplaceEarlierOnes)
{
    in_temp_cwd cwd;
    const std::string earlier = "a picture from an earlier run";
    // Number 2 is taken in advance, so three screenshots have to end up as 0, 1 and 3.
    write_file(cwd.dir().file("kiv_sshot_2.ppm"), earlier);

    for (int i = 0; i < 3; ++i) take_screenshot();

    for (const char* name : {"kiv_sshot_0.ppm", "kiv_sshot_1.ppm", "kiv_sshot_3.ppm"}) {
        const ppm_file file = read_ppm(cwd.dir().file(name), width, height);
        EXPECT_EQ(file.header, ppm_header(width, height)) << name;
        EXPECT_EQ(file.pixels, top_down()) << name;
    }
    EXPECT_EQ(read_file(cwd.dir().file("kiv_sshot_2.ppm")), earlier);
    // Skipping the taken number must not use up a further one or write a picture twice.
    EXPECT_FALSE(file_exists(cwd.dir().file("kiv_sshot_4.ppm")));
}

} // namespace
