/*
 * Opens, reads and copies files, accepting only regular ones, so a directory, FIFO or device named
 * by a path is skipped with a warning. Both the bounded whole-file read and the set-aside copy go
 * through the same open, which hands back a descriptor or the reason there is none. Failures come
 * back as errno values in the result structs.
 */
#include "foundation/file_read.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/diag.h"

void warn_not_regular_file(const std::string& path)
{
    print_warning(1, "skipping %s: not a regular file", path.c_str());
}

// A path that stat cannot examine, such as a missing one, gives false, so false does not mean that
// a regular file exists.
bool path_is_not_regular(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

regular_file open_regular_file(const std::string& path)
{
    regular_file file;
    // O_NONBLOCK lets the open of a FIFO return at once; it changes nothing
    // for a regular file, whose reads never wait.
    unique_fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        file.error = errno;
        return file;
    }
    struct stat info;
    // Asking the descriptor rather than the path ties the check to the file actually opened, even
    // if the path is replaced meanwhile.
    if (fstat(fd.get(), &info) != 0) {
        file.error = errno;
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.not_regular = true;
        warn_not_regular_file(path);
        return file;
    }
    file.fd = std::move(fd);
    return file;
}

file_read read_regular_file(const std::string& path, std::size_t max_bytes)
{
    file_read result;
    regular_file file = open_regular_file(path);
    if (!file.ok()) {
        result.error = file.error;
        result.not_regular = file.not_regular;
        return result;
    }
    result.opened = true;
    struct stat info{};
    if (fstat(file.fd.get(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
        result.error = EFBIG;
        return result;
    }
    // The size is a hint only: the file may change while it is read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        // A full buffer must grow first, since a zero-length read returns 0 and would pass for end
        // of file. With a reported size of 0 the buffer goes from 1 byte to 4097.
        if (got == bytes.size()) bytes.resize(got + std::max<std::size_t>(got / 2, 4096));
        const ssize_t n = read(file.fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = errno;
            return result;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        // Catches a file that grew past the limit after the size check.
        if (got > max_bytes) {
            result.error = EFBIG;
            return result;
        }
    }
    bytes.resize(got);
    result.bytes = std::move(bytes);
    return result;
}

namespace {

constexpr int max_aside_copies = 100;

bool copy_all(int from, int to)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!write_all(to, buffer, static_cast<std::size_t>(n))) return false;
    }
}

}  // namespace

file_aside keep_file_aside(const std::string& path)
{
    file_aside result;
    const regular_file file = open_regular_file(path);
    if (!file.ok()) {
        // A missing file leaves nothing to preserve, so it counts as safe.
        result.safe = file.error == ENOENT;
        result.error = file.error;
        result.not_regular = file.not_regular;
        return result;
    }
    const unique_fd& from = file.fd;
    struct stat info;
    const mode_t mode = fstat(from.get(), &info) == 0 ? (info.st_mode & 0777) : 0600;

    int error = EEXIST;
    for (int n = 1; n <= max_aside_copies && error == EEXIST; n++) {
        // The names tried run from ".broken" through ".broken.2" to ".broken.100"; O_EXCL makes a
        // taken name fail with EEXIST, which alone moves the loop on.
        const std::string aside = path + ".broken" + (n == 1 ? "" : "." + std::to_string(n));
        unique_fd to(open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (to.get() < 0) {
            error = errno;
            continue;
        }
        file_size_signal_ignored guard;
        bool ok = copy_all(from.get(), to.get()) && fsync(to.get()) == 0;
        // Saved before close or unlink can overwrite errno.
        error = errno;
        if (!to.close() && ok) {
            ok = false;
            error = errno;
        }
        if (ok) {
            result.safe = true;
            result.copy = aside;
            return result;
        }
        // Removes the partial copy; no further name is tried.
        unlink(aside.c_str());
        break;
    }
    result.error = error;
    return result;
}
