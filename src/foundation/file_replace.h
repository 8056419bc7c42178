// Files the player's progress lives in (the options, the saved games) are
// replaced whole or not at all: the new contents go to a file beside the
// old one, synced, and are renamed over it.
#pragma once

#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// An open file descriptor, closed when it goes.
class unique_fd {
public:
    explicit unique_fd(int fd) : fd_(fd) {}
    ~unique_fd();
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    unique_fd(unique_fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    unique_fd& operator=(unique_fd&& other) noexcept;
    int get() const { return fd_; }
    // Closes now, reporting the result.
    bool close();

private:
    int fd_;
};

// While one lives, a write past a file-size limit fails with an error
// instead of killing the process.
class file_size_signal_ignored {
public:
    file_size_signal_ignored() : old_(std::signal(SIGXFSZ, SIG_IGN)) {}
    ~file_size_signal_ignored() { std::signal(SIGXFSZ, old_); }
    file_size_signal_ignored(const file_size_signal_ignored&) = delete;
    file_size_signal_ignored& operator=(const file_size_signal_ignored&) = delete;

private:
    void (*old_)(int);
};

// Writes every byte, through short writes and interruptions.
bool write_all(int fd, const char* data, std::size_t size);

// Where replacing a file failed, with the errno of the failure.
enum class replace_stage { open, write, close };
struct replace_failure {
    replace_stage stage;
    int error;
};

// Replaces the file at `path` with `bytes`. Does no more than writing into
// the file would: a file the user may not write is left alone (an open
// failure), its permission bits are kept, and a symbolic link keeps
// pointing where it did (the file it names is replaced). On any failure
// the old file is as it was and nothing is left beside it.
std::optional<replace_failure> replace_file_contents(const std::string& path, std::string_view bytes);
