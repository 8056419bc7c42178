// glissora_content: writes the generated part of the data directory.
//
//   glissora_content --out DIR --font-dir DIR [--recipes DIR] [--only TEXT]
//                    [--threads N] [--stamp FILE] [--quiet]
#include "content.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <thread>

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: glissora_content --out DIR --font-dir DIR [--recipes DIR] [--only TEXT]\n"
                 "                        [--threads N] [--stamp FILE] [--quiet]\n"
                 "Writes the generated textures and fonts under DIR, and a course for each\n"
                 "*.recipe file of the --recipes directory. --only makes just the jobs whose\n"
                 "name contains TEXT; --stamp touches FILE after a complete run.\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path out_dir, stamp;
    content::content_options options;
    std::string only;
    unsigned threads = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "glissora_content: %s needs a value\n", arg.c_str());
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--out") out_dir = value();
        else if (arg == "--font-dir") options.font_dir = value();
        else if (arg == "--recipes") options.recipe_dir = value();
        else if (arg == "--only") only = value();
        else if (arg == "--threads") threads = static_cast<unsigned>(std::max(1, std::atoi(value().c_str())));
        else if (arg == "--stamp") stamp = value();
        else if (arg == "--quiet") quiet = true;
        else {
            std::fprintf(stderr, "glissora_content: unknown argument `%s'\n", arg.c_str());
            usage();
            return 2;
        }
    }
    if (out_dir.empty()) {
        usage();
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    try {
        const content::generation_report report = content::generate_content(out_dir, options, threads, only);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!quiet) {
            for (const std::string& f : report.files) std::printf("  %s\n", f.c_str());
        }
        std::printf("glissora_content: wrote %zu files (%.1f MB) to %s in %.2f s\n", report.files.size(),
                    report.bytes / 1048576.0, out_dir.string().c_str(), seconds);
        if (!stamp.empty()) {
            std::ofstream s(stamp, std::ios::trunc);
            s << "generated " << report.files.size() << " files\n";
            if (!s) {
                std::fprintf(stderr, "glissora_content: cannot write stamp %s\n", stamp.string().c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glissora_content: %s\n", e.what());
        return 1;
    }
    return 0;
}
