/*
 * Installs new file contents through a temporary file that is written, given its mode, synced,
 * closed and only then renamed over the target. Until the rename the target is untouched, so a
 * failure at an earlier step only has the temporary to unlink. unique_fd owns the descriptor
 * throughout, and write_all supplies the complete write.
 */
#include "foundation/file_replace.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The permission bits for the new file: those of the file it replaces, or
// what creating it afresh would give.
mode_t new_file_mode(const struct stat* existing)
{
    if (existing != nullptr) return existing->st_mode & 07777;
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0666
    // & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

unique_fd::~unique_fd()
{
    if (fd_ >= 0) ::close(fd_);
}

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool unique_fd::close()
{
    // fd_ is cleared first so that the destructor cannot close the same number again.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

bool write_all(int fd, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<replace_failure> replace_file_contents(const std::string& path, std::string_view bytes)
{
    std::error_code ignored;
    std::string target = std::filesystem::canonical(path, ignored).string();
    // canonical yields an empty path on failure, as for a file that does not exist yet; the path
    // is then used as given.
    if (target.empty()) target = path;

    struct stat existing;
    const bool exists = stat(target.c_str(), &existing) == 0;
    // rename asks for write permission on the directory, not on the file, so a read-only file has
    // to be refused here.
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return replace_failure{replace_stage::open, errno};
    }
    std::string temp = target + ".XXXXXX";
    unique_fd fd(mkstemp(temp.data()));
    if (fd.get() < 0) return replace_failure{replace_stage::open, errno};

    bool written;
    int error;
    {
        file_size_signal_ignored guard;
        written = fchmod(fd.get(), new_file_mode(exists ? &existing : nullptr)) == 0 &&
                  write_all(fd.get(), bytes.data(), bytes.size()) && fsync(fd.get()) == 0;
        // Saved inside the block because the guard's destructor calls signal, which may change
        // errno.
        error = errno;
    }
    if (!fd.close() && written) {
        const int close_error = errno;
        unlink(temp.c_str());
        return replace_failure{replace_stage::close, close_error};
    }
    if (written && rename(temp.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temp.c_str());
        return replace_failure{replace_stage::write, error};
    }
    return std::nullopt;
}
