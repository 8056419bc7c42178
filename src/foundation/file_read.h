// Reading data and per-user files safely. Only regular files are read: a
// FIFO would make an open or a read wait for a writer for ever, and a
// device or a directory is nothing the game wrote. Files are opened
// without waiting and checked after the open, so a file swapped for a
// FIFO between a check and the open cannot hang the game either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/file_replace.h"

// An open regular file, or why there is none.
struct regular_file {
    unique_fd fd{-1};
    int error = 0;             // errno of a failed open, 0 otherwise
    bool not_regular = false;  // the path names a FIFO, a device, a directory...
    bool ok() const { return fd.get() >= 0; }
};

// Opens `path` for reading without blocking on a FIFO. A path that is no
// regular file is not kept open and is warned about at level 1
// ("skipping PATH: not a regular file").
regular_file open_regular_file(const std::string& path);

// The whole of a regular file, at most `max_bytes` of it.
struct file_read {
    std::optional<std::vector<std::uint8_t>> bytes;  // none on any failure
    int error = 0;             // errno of the failure; EFBIG when larger than allowed
    bool opened = false;       // the failure, if any, came after the open
    bool not_regular = false;  // warned about already
};
file_read read_regular_file(const std::string& path, std::size_t max_bytes);

// The level-1 warning for a path that names no regular file.
void warn_not_regular_file(const std::string& path);

// Whether something other than a regular file is at `path` (a FIFO, a
// device, a directory, a socket), following symbolic links.
bool path_is_not_regular(const std::string& path);

// A copy of a damaged file kept before the file is replaced, or why none
// could be made.
struct file_aside {
    bool safe = false;         // the copy is made, or there is no file: it may be replaced
    std::string copy;          // the copy's path; empty when none was made
    int error = 0;             // errno of the failure when not safe
    bool not_regular = false;  // the path names no regular file (warned about already)
};

// Copies the regular file at `path`, its permission bits too, to the first
// free "<path>.broken", "<path>.broken.2", "<path>.broken.3" and so on (a
// hundred at the most), never over an earlier copy, and syncs the copy. A
// copy that fails half way is removed. Warns about nothing but a path that
// is no regular file; the caller says what the file was.
file_aside keep_file_aside(const std::string& path);
