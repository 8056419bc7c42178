// Reading only regular files: a FIFO, a device or a directory is refused
// at once with a warning naming it, never waited on.
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file_read.h"
#include "foundation/script.h"
#include "test_support.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

TEST(FileRead, OnlyRegularFilesAreReadAndTheRestIsRefusedAtOnce)
{
    temp_dir dir;
    write_file(dir.file("plain"), "four");
    // With no writer on the other end, a plain blocking open of a FIFO for reading would wait, so
    // this is the case that could hang.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    // The link is judged by what it points to, so its row below expects the same answers as the
    // FIFO's own.
    ASSERT_EQ(symlink(dir.file("fifo").c_str(), dir.file("link_to_fifo").c_str()), 0);

    struct read_case {
        std::string path;
        bool is_file;       // path_is_file
        bool refused;       // not regular: warned about
        int error;          // of a failed open otherwise
    };
    for (const read_case& c : {read_case{dir.file("plain"), true, false, 0},
                               read_case{dir.file("fifo"), false, true, 0},
                               read_case{dir.file("link_to_fifo"), false, true, 0},
                               read_case{dir.file("folder"), false, true, 0},
                               read_case{"/dev/null", false, true, 0},
                               read_case{dir.file("missing"), false, false, ENOENT}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path_is_file(c.path), c.is_file);
        EXPECT_EQ(path_is_not_regular(c.path), c.refused);
        // Declared outside the lambda, which fills it by reference, so the checks after the call
        // can look at it.
        file_read read;
        // The capture is closed before the ASSERT below, because a failing ASSERT leaves the test
        // function at once and stderr would stay redirected.
        CaptureStderr();
        const bool returned = returns_without_a_writer([&] { read = read_regular_file(c.path, 100); }, c.path);
        const std::string warnings = GetCapturedStderr();
        ASSERT_TRUE(returned) << "the read waited for a writer";
        EXPECT_EQ(read.not_regular, c.refused);
        EXPECT_EQ(read.error, c.error);
        if (c.is_file) {
            ASSERT_TRUE(read.bytes);
            EXPECT_EQ(std::string(read.bytes->begin(), read.bytes->end()), "four");
            EXPECT_EQ(warnings, "");
        } else {
            EXPECT_FALSE(read.bytes);
            // A missing file is not warned about; ENOENT in `error` carries the reason instead.
            EXPECT_EQ(warnings, c.refused ? "%%% glissora warning: skipping " + c.path + ": not a regular file\n" : "");
        }
    }
}

TEST(FileRead, AFileLargerThanAllowedIsRefusedAfterItsOpen)
{
    temp_dir dir;
    write_file(dir.file("big"), std::string(101, 'x'));
    const file_read read = read_regular_file(dir.file("big"), 100);
    EXPECT_FALSE(read.bytes);
    // `error` is set for a failed open too, so `opened` is what tells this refusal apart from one.
    EXPECT_TRUE(read.opened);
    EXPECT_EQ(read.error, EFBIG);
    // The limit is inclusive: the same 101 bytes pass with a limit of 101 and fail with 100.
    const file_read exact = read_regular_file(dir.file("big"), 101);
    ASSERT_TRUE(exact.bytes);
    EXPECT_EQ(exact.bytes->size(), 101u);
}

}  // namespace
