// The catalogue of generated content and the driver that writes it. Every
// job makes one or more files from nothing but its own code (and, for
// fonts, the system font files), so generation is deterministic: the same
// sources give byte-identical files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace content {

struct output_file {
    std::string path;                 // relative to the data directory, '/' separated
    std::vector<std::uint8_t> bytes;
};

struct content_options {
    std::filesystem::path font_dir;   // holds DejaVuSans.ttf and DejaVuSans-Bold.ttf
    std::filesystem::path recipe_dir; // course recipes (*.recipe); no courses when empty
};

struct content_job {
    std::string name;
    std::function<std::vector<output_file>(const content_options&)> make;
};

// All jobs, in the fixed order in which their files are written: the
// textures and fonts, then one course per recipe in `options.recipe_dir`.
std::vector<content_job> content_catalogue(const content_options& options);

struct generation_report {
    std::vector<std::string> files;   // relative paths, in catalogue order
    std::uint64_t bytes = 0;
};

// Runs the jobs whose names contain `filter` (all when empty) on up to
// `threads` threads and writes their files under `out_dir`. Files are
// written in catalogue order whatever the thread count. Throws
// std::runtime_error when a job or a write fails.
generation_report generate_content(const std::filesystem::path& out_dir, const content_options& options,
                                   unsigned threads, const std::string& filter = {});

} // namespace content
