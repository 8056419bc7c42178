/*
 * Turns one recipe file into a finished course folder. The recipe is read, parsed and generated in
 * memory before anything is written. The files then go into a hidden working folder beside the
 * final place, where the caller's hook may add more. Renames swap that folder in, and an exception
 * on the way removes it and is passed on.
 */
#include "player_course.h"

#include "courses.h"
#include "sgi_writer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace content {

namespace {

std::string read_recipe(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error("cannot read " + file.string());
    return text;
}

std::string listing(const course_recipe& r)
{
    std::string text = "-name " + tcl_word(r.title.empty() ? r.name : r.title);
    if (!r.description.empty()) text += " -description " + tcl_word(r.description);
    if (r.par_time > 0) {
        char par[32];
        std::snprintf(par, sizeof par, " -par_time %g", r.par_time);
        text += par;
    }
    return text + "\n";
}

// Removes a folder, saying nothing: used on the way out of a failure.
void remove_quietly(const fs::path& folder)
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Puts the finished folder in place of `target`, keeping the older course
// until the new one is there.
void put_in_place(const fs::path& made, const fs::path& target, const fs::path& old)
{
    // A directory cannot be renamed onto one that still has files, so a leftover backup must go
    // first.
    remove_quietly(old);
    const bool replacing = fs::exists(target);
    if (replacing) fs::rename(target, old);
    std::error_code error;
    // The error code form does not throw here, which leaves room to move the older course back
    // before reporting the failure.
    fs::rename(made, target, error);
    if (error) {
        if (replacing) fs::rename(old, target);
        throw fs::filesystem_error("cannot put the course in place", made, target, error);
    }
    remove_quietly(old);
}

} // namespace

std::string tcl_word(const std::string& text)
{
    bool plain = !text.empty();
    for (char c : text) {
        if (c == '{' || c == '}' || c == '\\' || c == '\n') plain = false;
    }
    // Inside braces Tcl substitutes nothing, so dollar signs and square brackets need no escaping:
    // Win $5 becomes {Win $5}.
    if (plain) return "{" + text + "}";
    if (text.empty()) return "{}";
    // Every character that means something to Tcl, escaped one by one.
    std::string word;
    for (char c : text) {
        // A backslash before a real line break would be read by Tcl as a continuation and become a
        // space, so the letter n is written instead.
        if (c == '\n') {
            word += "\\n";
            continue;
        }
        if (std::string_view("{}[]$\\\"; \t").find(c) != std::string_view::npos) word += '\\';
        word += c;
    }
    return word;
}

player_course_result make_player_course(const fs::path& recipe_file, const fs::path& out_dir,
                                        const std::function<void(const fs::path&, const std::string&)>& finish,
                                        const fs::path& game_data)
{
    const course_recipe recipe = parse_course_recipe(read_recipe(recipe_file), recipe_file.filename().string());
    if (!game_data.empty()) {
        const fs::path installed = game_data / "courses" / recipe.name;
        // With an error code, a folder that cannot be examined counts as not installed instead of
        // throwing.
        std::error_code ignored;
        if (fs::is_directory(installed, ignored))
            throw std::runtime_error(recipe_file.string() + ": the course `" + recipe.name +
                                     "' has the name of one of the game's own courses (" + installed.string() +
                                     "), which the game would race instead; give it another name");
    }
    const generated_course course = generate_course(recipe);

    fs::create_directories(out_dir);
    player_course_result result;
    result.name = recipe.name;
    result.folder = out_dir / recipe.name;
    const fs::path made = out_dir / ("." + recipe.name + ".new");
    const fs::path old = out_dir / ("." + recipe.name + ".old");
    // Only a course is replaced: a folder of anything else keeps what it holds.
    if (fs::exists(result.folder) && !fs::is_regular_file(result.folder / "course.tcl"))
        throw std::runtime_error(result.folder.string() + " is there and is not a course; it is left alone");
    // Clears what an interrupted run may have left, so stale files do not end up in the new
    // course.
    remove_quietly(made);
    try {
        fs::create_directories(made);
        const std::string prefix = "courses/" + recipe.name + "/";
        for (const output_file& f : course.files) {
            if (f.path.compare(0, prefix.size(), prefix) != 0)
                throw std::logic_error("course file outside its folder: " + f.path);
            // The prefix is cut off: for a recipe named hill, courses/hill/course.tcl is written
            // as course.tcl in the working folder.
            write_file(made / f.path.substr(prefix.size()), f.bytes);
            result.files++;
        }
        const std::string text = listing(recipe);
        write_file(made / "practice.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
        result.files++;
        // Runs before the swap, so the older course is still untouched if it throws. Files it adds
        // are not counted in the result.
        if (finish) finish(made, recipe.name);
        put_in_place(made, result.folder, old);
    } catch (...) {
        remove_quietly(made);
        throw;
    }
    return result;
}

} // namespace content
