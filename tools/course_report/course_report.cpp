// glissora_course_report: the layout figures of generated courses, measured
// from each course's course.tcl, terrain.rgb and trees.rgb alone (see
// course_layout.h). One line per course, in name order:
//
//   course=NAME swing_m=X swing_avg_m=X lane_m=X swing_ratio=X turns=N
//   straight_wall_m=X fork_m=X fork_at_m=X
//
//   glissora_course_report [--data DIR] [--course NAME]...
//
// Without --course every folder of DIR/courses is measured. A course that
// cannot be read is named on the error stream and skipped, and the report
// then exits with 1; a bad command line exits with 2.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "course_layout.h"

namespace {

constexpr tools::tool_usage usage{"glissora_course_report",
                                  "usage: glissora_course_report [--data DIR] [--course NAME]...\n"};

std::vector<std::string> course_folders(const std::filesystem::path& courses)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(courses, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory()) names.push_back(it->path().filename().string());
    }
    if (error) throw std::runtime_error("cannot list " + courses.string() + ": " + error.message());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    std::filesystem::path data = GLISSORA_BUILD_DATA_DIR;
    std::vector<std::string> names;
    tools::command_line args(argc, argv, usage);
    while (args.next()) {
        if (args.is("--data")) data = args.value();
        else if (args.is("--course")) names.push_back(args.value());
        else args.unknown();
    }

    const std::filesystem::path courses = data / "courses";
    try {
        if (names.empty()) names = course_folders(courses);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glissora_course_report: %s\n", e.what());
        return 1;
    }
    if (names.empty()) {
        std::fprintf(stderr, "glissora_course_report: no course folders in %s\n", courses.string().c_str());
        return 1;
    }

    int status = 0;
    for (const std::string& name : names) {
        try {
            if (!std::filesystem::is_directory(courses / name)) {
                throw std::runtime_error("no course folder " + (courses / name).string());
            }
            const course_layout::layout_figures f = course_layout::measure_layout(course_layout::read_course_files(courses / name));
            std::printf("%s\n", course_layout::report_line(name, f).c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "glissora_course_report: skipping %s: %s\n", name.c_str(), e.what());
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}
