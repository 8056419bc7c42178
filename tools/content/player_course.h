// A course of the player's own from a recipe (glissora_content --course):
// the course folder the game finds in the per-user "courses" folder, with
// the listing practice shows ("practice.txt": its title, description and
// par time). The folder is made beside its final place under a hidden name
// and put in place whole, replacing an older course of that name, so a
// failure never leaves half a course nor loses the one there was. A folder
// of that name that is not a course (no course.tcl) is never replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace content {

struct player_course_result {
    std::string name;                  // the course's folder name
    std::filesystem::path folder;      // where it now is
    int files = 0;
};

// Makes the course of the recipe file in `out_dir`/<name>. Before the
// folder is put in place, `finish` (when given) may add to it (the course's
// pictures); an exception from it is a failure like any other. Throws std::runtime_error for an unreadable or bad recipe ("<file>:<line>:
// ...") or a failed write, leaving `out_dir` as it was. With `game_data`
// (the game's data folder) a course named like one the game has installed,
// which the game would pass over, is refused before anything is written.
player_course_result make_player_course(const std::filesystem::path& recipe_file,
                                        const std::filesystem::path& out_dir,
                                        const std::function<void(const std::filesystem::path& folder,
                                                                 const std::string& name)>& finish = {},
                                        const std::filesystem::path& game_data = {});

// A text as one Tcl word, for the listing.
std::string tcl_word(const std::string& text);

} // namespace content
