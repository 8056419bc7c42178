// glissora_content: writes the generated part of the data directory.
//
//   glissora_content --out DIR --font-dir DIR [--recipes DIR] [--only TEXT]
//                    [--threads N] [--stamp FILE] [--quiet]
//   glissora_content --course RECIPE [--out DIR] [--data DIR] [--no-pictures]
#include "content.h"
#include "player_course.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Goes to the error stream. Where main calls this, exit status 2 follows, which keeps a wrong
// command line apart from the 1 of a failed run.
void usage()
{
    std::fprintf(stderr,
                 "usage: glissora_content --out DIR --font-dir DIR [--recipes DIR] [--only TEXT]\n"
                 "                        [--threads N] [--stamp FILE] [--quiet]\n"
                 "Writes the generated textures and fonts under DIR, and a course for each\n"
                 "*.recipe file of the --recipes directory. --only makes just the jobs whose\n"
                 "name contains TEXT; --stamp touches FILE after a complete run.\n"
                 "\n"
                 "usage: glissora_content --course RECIPE [--out DIR] [--data DIR] [--no-pictures]\n"
                 "Makes the course of RECIPE in DIR/<name>, with its pictures drawn by\n"
                 "glissora_course_preview from the game's data directory (--data, else the one\n"
                 "found beside this program or in ../share/glissora). DIR is by default the\n"
                 "`courses' folder of your Glissora directory (~/.local/share/Glissora/courses),\n"
                 "where the game finds it. A course named like one of the game's own courses\n"
                 "(in that data directory) is refused.\n");
}

namespace fs = std::filesystem;

// This program's folder, and the ones above it (a build tree keeps the
// tools one or two folders below the game).
std::vector<fs::path> program_folders()
{
    // The error_code overload keeps an unreadable /proc from throwing. The empty list returned
    // then lets both searches below fall through: find_game_data gives an empty path and
    // find_picture_tool the bare program name.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    std::vector<fs::path> folders;
    fs::path dir = self.parent_path();
    // A tool at /a/b/c/tool gives /a/b/c, /a/b and /a, nearest first, and the searches take the
    // first match. The root folder is its own parent, so the break stops it from being listed
    // twice.
    for (int k = 0; k < 3 && !dir.empty(); ++k) {
        folders.push_back(dir);
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return folders;
}

// Where the game looks for the player's courses: "courses" in its per-user
// directory, which SDL keeps under the XDG data home.
fs::path player_courses_dir()
{
    // A relative or empty XDG_DATA_HOME is passed over, as the XDG rules ask, and HOME is tried.
    // When that is unset or empty too, the empty path returned makes main ask for --out.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/') return fs::path(data_home) / "Glissora" / "courses";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return {};
    return fs::path(home) / ".local" / "share" / "Glissora" / "courses";
}

// The game's data: a build tree's "data" folder, or an installed game's
// share/glissora beside its bin folder.
fs::path find_game_data()
{
    for (const fs::path& dir : program_folders()) {
        // For an installed /usr/bin/glissora_content the first folder, /usr/bin, normally has
        // neither, and the second leads to /usr/share/glissora. The script tested for marks a real
        // data folder, so an unrelated one called data is not taken.
        for (const fs::path& data : {dir / "data", dir / "share" / "glissora"}) {
            if (fs::is_regular_file(data / "glissora_init.tcl")) return data;
        }
    }
    return {};
}

// The picture tool beside this program, else on the PATH.
std::string find_picture_tool()
{
    for (const fs::path& dir : program_folders()) {
        const fs::path tool = dir / "glissora_course_preview";
        // A name with a slash in it is run as it stands by posix_spawnp; the bare name returned at
        // the end is what makes it search the PATH.
        if (access(tool.c_str(), X_OK) == 0) return tool.string();
    }
    return "glissora_course_preview";
}

// Runs the picture tool on the course folder; its own messages go to the
// error stream. Throws when it cannot run or fails.
void draw_pictures(const fs::path& data, const fs::path& folder)
{
    const std::string tool = find_picture_tool();
    std::array<std::string, 8> args{tool, "--data", data.string(), "--scripts", data.string(), "--course-dir",
                                    folder.string()};
    // Seven of the eight strings are set and the loop copies seven pointers, so the last entry
    // stays null, the end mark the spawn needs. Another argument means a larger size for both
    // arrays.
    std::array<char*, 8> argv{};
    for (std::size_t k = 0; k + 1 < args.size(); ++k) argv[k] = args[k].data();
    pid_t pid = 0;
    // Failure comes back as the return value, not through errno. A child that finds out later that
    // it cannot run the program exits with 127, which the status check at the end catches.
    if (posix_spawnp(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run " + tool);
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR means waiting again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("lost " + tool);
    }
    // A child killed by a signal has no exit status to read, so WIFEXITED comes first and such an
    // end counts as failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(tool + " failed");
}

// Gives main its exit status: 0 for a made course, even one left without pictures, and 1 when
// make_player_course throws.
int make_course(const fs::path& recipe, const fs::path& out_dir, fs::path data, bool pictures)
{
    // The data is wanted for the pictures and to check the name against
    // the game's own courses.
    if (data.empty()) data = find_game_data();
    if (data.empty()) {
        if (pictures) {
            std::fprintf(stderr, "glissora_content: warning: the game's data directory was not found (give it "
                                 "with --data DIR); the course gets no pictures\n");
        }
        std::fprintf(stderr, "glissora_content: warning: the game's data directory was not found (give it with "
                             "--data DIR); the course's name is not checked against the game's own courses\n");
        // Makes the callback below return before it hands an empty data path to draw_pictures.
        pictures = false;
    }
    // Set inside the callback, which holds it by reference, and read for the message after
    // make_player_course has returned.
    bool drawn = false;
    try {
        const content::player_course_result made = content::make_player_course(
            recipe, out_dir, [&](const fs::path& folder, const std::string&) {
                if (!pictures) return;
                // Without pictures the game shows its "no picture" one: a
                // warning, not a reason to lose the course.
                try {
                    draw_pictures(fs::absolute(data), fs::absolute(folder));
                    drawn = true;
                } catch (const std::exception& e) {
                    // Handled here, the failure does not travel through make_player_course to the
                    // outer catch, which would end the run with status 1.
                    std::fprintf(stderr, "glissora_content: warning: %s; the course gets no pictures\n", e.what());
                }
            },
            data.empty() ? data : fs::absolute(data));
        std::printf("glissora_content: made the course `%s' in %s (%d files%s)\n", made.name.c_str(),
                    made.folder.string().c_str(), made.files, drawn ? " and its pictures" : ", no pictures");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glissora_content: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path out_dir, stamp;
    content::content_options options;
    std::string only;
    // hardware_concurrency may answer 0 when it does not know, hence the lower bound: 0 gives 1
    // thread, 8 gives 2. --threads can ask for more.
    unsigned threads = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
    bool quiet = false;
    fs::path recipe, data;
    bool pictures = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument by moving i on, so the loop does not read it as an option. It is
        // taken whatever it looks like, even with leading dashes.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "glissora_content: %s needs a value\n", arg.c_str());
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // Where an option is repeated the last value counts. For --threads, atoi turns text that
        // is no number into 0, and 0 or a negative count becomes 1.
        if (arg == "--out") out_dir = value();
        else if (arg == "--font-dir") options.font_dir = value();
        else if (arg == "--recipes") options.recipe_dir = value();
        else if (arg == "--only") only = value();
        else if (arg == "--threads") threads = static_cast<unsigned>(std::max(1, std::atoi(value().c_str())));
        else if (arg == "--stamp") stamp = value();
        else if (arg == "--quiet") quiet = true;
        else if (arg == "--course") recipe = value();
        else if (arg == "--data") data = value();
        else if (arg == "--no-pictures") pictures = false;
        else {
            std::fprintf(stderr, "glissora_content: unknown argument `%s'\n", arg.c_str());
            usage();
            return 2;
        }
    }
    if (!recipe.empty()) {
        if (out_dir.empty()) out_dir = player_courses_dir();
        if (out_dir.empty()) {
            std::fprintf(stderr, "glissora_content: no home directory: give the folder with --out DIR\n");
            return 2;
        }
        return make_course(recipe, out_dir, data, pictures);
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
        // Reached only when generate_content has returned, so a run that throws leaves an old
        // stamp, and its time, as it was.
        if (!stamp.empty()) {
            std::ofstream s(stamp, std::ios::trunc);
            s << "generated " << report.files.size() << " files\n";
            // A stream that could not be opened ignores the write and tests false here.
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
