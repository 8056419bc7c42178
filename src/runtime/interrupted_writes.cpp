#include "runtime/interrupted_writes.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "config/config.h"
#include "config/options_reader.h"
#include "foundation/diag.h"
#include "foundation/file_read.h"
#include "foundation/script.h"
#include "race/ghost_format.h"
#include "race/save_format.h"

namespace {

constexpr const char* ghost_folder_name = "ghosts";
constexpr const char* options_file_name = "options.txt";
// What mkstemp puts after the '.': six letters and digits.
constexpr std::size_t temp_suffix_length = 6;
// The damaged files kept aside end the same way; they are no leftovers.
constexpr std::string_view aside_suffix = "broken";
// Larger than any file of the kind; a bigger leftover is not read.
constexpr std::size_t max_options_bytes = std::size_t{1} << 20;
constexpr std::size_t max_save_bytes = std::size_t{256} << 20;
constexpr std::size_t max_ghost_bytes =
    ghost_header_size + max_ghost_course_name + 4 + max_ghost_frames * ghost_frame_size;

enum class file_format { options, saved_game, ghost };

// The file a temporary name was made for, or empty when it is none.
std::string target_name(std::string_view name)
{
    if (name.size() < temp_suffix_length + 2) return {};
    const std::string_view suffix = name.substr(name.size() - temp_suffix_length);
    if (name[name.size() - temp_suffix_length - 1] != '.' || suffix == aside_suffix) return {};
    for (const char c : suffix) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    }
    return std::string(name.substr(0, name.size() - temp_suffix_length - 1));
}

bool has_stem(std::string_view name, std::string_view extension)
{
    return name.size() > extension.size() && name.ends_with(extension);
}

bool complete(file_format format, const std::vector<std::uint8_t>& bytes)
{
    switch (format) {
    case file_format::options: return options_text_complete(std::string(bytes.begin(), bytes.end()));
    case file_format::saved_game: return decode_save_file(bytes).faults.empty();
    case file_format::ghost: return decode_ghost_file(bytes).run.has_value();
    }
    return false;
}

std::size_t max_bytes(file_format format)
{
    switch (format) {
    case file_format::options: return max_options_bytes;
    case file_format::saved_game: return max_save_bytes;
    case file_format::ghost: return max_ghost_bytes;
    }
    return 0;
}

bool newer(const struct stat& a, const struct stat& b)
{
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// Whether the leftover should finish its write: it is whole, and the file
// it replaces is older or missing. A saved game's records are never
// dropped, so a leftover shorter than the file it replaces lost some on
// the way (a write cut at a record's end still reads whole).
bool recoverable(file_format format, const std::vector<std::uint8_t>& bytes, const struct stat& leftover,
                 const std::string& target)
{
    if (!complete(format, bytes)) return false;
    // The writer puts its file beside the one a link names, never beside
    // the link, so only a plain file (or none) is replaced here.
    struct stat current;
    if (lstat(target.c_str(), &current) != 0) return errno == ENOENT;
    if (!S_ISREG(current.st_mode) || !newer(leftover, current)) return false;
    return format != file_format::saved_game || leftover.st_size >= current.st_size;
}

void settle(const std::string& dir, const std::string& name, const std::string& target_file, file_format format,
            std::vector<settled_write>& settled)
{
    const std::string path = dir + "/" + name;
    const std::string target = dir + "/" + target_file;
    struct stat info;
    // Only a regular file can be what the writer left; a link is followed
    // nowhere and a FIFO is never opened.
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    const file_read read = read_regular_file(path, max_bytes(format));
    if (!read.bytes) {
        print_warning(10, "Couldn't read `%s', left by an interrupted write: %s; it is left as it is", path.c_str(),
                      strerror(read.error));
        return;
    }
    if (recoverable(format, *read.bytes, info, target)) {
        if (rename(path.c_str(), target.c_str()) == 0) {
            print_warning(10, "Recovered `%s' from `%s', which an interrupted write left complete", target.c_str(),
                          path.c_str());
            settled.push_back({path, target, true});
            return;
        }
        print_warning(10, "Couldn't rename `%s' over `%s': %s", path.c_str(), target.c_str(), strerror(errno));
        return;
    }
    if (unlink(path.c_str()) == 0) {
        print_warning(10, "Removed `%s', left by an interrupted write", path.c_str());
        settled.push_back({path, target, false});
    } else {
        print_warning(10, "Couldn't remove `%s', left by an interrupted write: %s", path.c_str(), strerror(errno));
    }
}

void settle_folder(const std::string& dir, bool ghosts, std::vector<settled_write>& settled)
{
    const auto names = read_dir_names(dir);
    if (!names) return;
    for (const std::string& name : *names) {
        const std::string target = target_name(name);
        if (target.empty()) continue;
        if (ghosts) {
            if (has_stem(target, ".ghost")) settle(dir, name, target, file_format::ghost, settled);
        } else if (target == options_file_name) {
            settle(dir, name, target, file_format::options, settled);
        } else if (has_stem(target, ".sav")) {
            settle(dir, name, target, file_format::saved_game, settled);
        }
    }
}

// The parameters' names, as the options file sets them.
const std::set<std::string, std::less<>>& parameter_names()
{
    static const std::set<std::string, std::less<>> names = {
#define GLISSORA_PARAM_NAME(name, type, def, comment) #name,
        GLISSORA_CONFIG_PARAMS(GLISSORA_PARAM_NAME)
#undef GLISSORA_PARAM_NAME
    };
    return names;
}

}  // namespace

bool options_text_complete(const std::string& text)
{
    // The writer ends every line, the last one included, with a newline,
    // and sets every parameter and nothing else.
    if (text.empty() || text.back() != '\n') return false;
    const options_reading reading = read_options_text(text, options_file_name);
    if (reading.syntax_error || !reading.warnings.empty()) return false;
    std::set<std::string, std::less<>> seen;
    for (const option_setting& setting : reading.settings) {
        if (parameter_names().count(setting.name) == 0) return false;
        seen.insert(setting.name);
    }
    return seen.size() == parameter_names().size();
}

std::vector<settled_write> settle_interrupted_writes(const std::string& user_dir)
{
    std::vector<settled_write> settled;
    settle_folder(user_dir, false, settled);
    const std::string ghosts = user_dir + "/" + ghost_folder_name;
    if (path_is_dir(ghosts)) settle_folder(ghosts, true, settled);
    return settled;
}
