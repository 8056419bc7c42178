/*
 * Turns the course folders of one directory into entries of the practice list. add_player_courses
 * takes the folders in sorted order and hands each to add_player_course, which answers with an
 * empty string or with the reason that goes into the warning. There the cheap checks on the folder
 * and its script come first, then the listing is read as a Tcl list and parsed, and the resulting
 * name is compared with the list so far. Pictures are bound and the entry appended only after the
 * last refusal, so a skipped folder leaves neither behind.
 */
#include "screens/player_courses.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <tcl.h>

#include "config/config.h"
#include "course/course_load.h"
#include "foundation/diag.h"
#include "foundation/file_read.h"
#include "foundation/script.h"
#include "render/textures.h"
#include "runtime/game_state.h"
#include "race/course_mgr.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* listing_file = "practice.txt";
// A listing is a line or two; anything bigger is not one.
constexpr std::uintmax_t max_listing_bytes = 64 * 1024;
constexpr const char* light_names[] = {"sunny", "cloudy", "night"};

// Why a folder is not listed; empty when it is.
using skip_reason = std::string;

std::vector<std::string> course_folders(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms keep file errors from throwing: a directory that cannot be opened gives
    // no names, and an error on the way ends the loop with the names found so far.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::error_code type_error;
        // Hidden folders are not courses (the content tool writes a course
        // in one before putting it in place).
        const std::string name = it->path().filename().string();
        if (name[0] != '.' && it->is_directory(type_error)) names.push_back(name);
    }
    // Directory order is unspecified. Sorting fixes the order of the list and decides which of two
    // folders with the same shown name wins: the first. The comparison is by byte, so "Zoo" comes
    // before "alp".
    std::sort(names.begin(), names.end());
    return names;
}

bool read_listing(const std::string& path, std::string* text, skip_reason* why)
{
    // On failure only the reason is set; the text is left as it was.
    const file_read read = read_regular_file(path, max_listing_bytes);
    if (!read.bytes) {
        *why = std::string(listing_file) + (read.not_regular  ? " is not a regular file"
                                            : read.error == EFBIG ? " is too large"
                                                                  : " cannot be read");
        return false;
    }
    text->assign(read.bytes->begin(), read.bytes->end());
    return true;
}

// The listing's options with the folder as the course: the folder names
// the course whatever the listing says.
bool listing_options(const std::string& folder, const std::string& course_dir, std::string* options,
                     skip_reason* why)
{
    const std::string path = course_dir + "/" + listing_file;
    std::string text;
    // A FIFO or a folder by that name is refused rather than taken for a
    // missing listing.
    const bool listed = path_is_file(path) || path_is_not_regular(path);
    if (listed && !read_listing(path, &text, why)) return false;

    // A new Tcl object has no references. The one taken here keeps the list alive, and as the only
    // one it leaves the list unshared, which Tcl_ListObjAppendElement requires.
    Tcl_Obj* list = Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
    Tcl_IncrRefCount(list);
    int count = 0;
    // This fails on text that is no list, such as an unclosed brace in "-name {Hill". With no
    // interpreter given, the error message is not kept.
    bool ok = Tcl_ListObjLength(nullptr, list, &count) == TCL_OK;
    if (ok) {
        // Without a listing the text is empty, which is a list of no elements, so a folder "hill"
        // yields "-name hill -course hill". A listing that is there but gives no name gets none
        // here.
        if (!listed) {
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj("-name", -1));
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(folder.c_str(), -1));
        }
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj("-course", -1));
        // Appending the folder as an element lets Tcl do the quoting: "my hill" becomes {my hill}
        // and stays one value.
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(folder.c_str(), -1));
        *options = Tcl_GetString(list);
    } else {
        *why = std::string(listing_file) + " is not a list of options";
    }
    // Frees the list together with the elements appended to it; the options string holds its own
    // copy by now.
    Tcl_DecrRefCount(list);
    return ok;
}

bool name_is_listed(std::string_view name)
{
    // The scan sees folders added earlier in the same run as well, since add_player_course appends
    // to this very list.
    const linked_list<open_course_data>* courses = get_open_course_list();
    for (const list_elem<open_course_data>* c = courses->head; c != nullptr; c = c->next) {
        if (c->data.name == name) return true;
    }
    return false;
}

bool texture_name_taken(const std::string& name)
{
    texture_record* record = nullptr;
    texture_object id = 0;
    // A name counts as taken when it is either a texture or a binding; what was found does not
    // matter.
    return get_texture(name, &record) || get_texture_binding(name, &id);
}

// The course's pictures, under the names the race selection looks for.
void load_previews(const std::string& folder, const std::string& course_dir)
{
    for (const char* light : light_names) {
        const std::string file = course_dir + "/preview_" + light + ".rgb";
        // A missing picture is passed over without a word, and no trouble with a picture keeps the
        // course off the list.
        if (!path_is_file(file)) {
            if (path_is_not_regular(file)) warn_not_regular_file(file);
            continue;
        }
        const std::string name = folder + "_" + light;
        if (texture_name_taken(name)) {
            print_warning(1, "Player course `%s': its picture is not shown, the name %s is taken", folder.c_str(),
                          name.c_str());
            continue;
        }
        if (!defer_texture(name, file, 0) || !bind_texture(name, name)) continue;
        // The plain folder name is the one find_preview_binding in race_select.cpp tries when a
        // light has no picture of its own.
        if (std::string_view(light) == "sunny" && !texture_name_taken(folder)) bind_texture(folder, name);
    }
}

skip_reason add_player_course(const std::string& dir, const std::string& folder)
{
    if (path_is_dir(installed_course_dir(folder))) return "an installed course has that name";
    const std::string course_dir = dir + "/" + folder;
    const std::string script = course_dir + "/course.tcl";
    if (path_is_not_regular(script)) {
        warn_not_regular_file(script);
        return "its course.tcl is not a regular file";
    }
    if (!path_is_file(script)) return "it has no course.tcl";

    skip_reason why;
    std::string options;
    if (!listing_options(folder, course_dir, &options, &why)) return why;
    open_course_data course;
    if (!parse_open_course_options(script_interp(), options, &course, &why)) {
        return std::string(listing_file) + ": " + why;
    }
    if (name_is_listed(course.name)) return "a course called `" + course.name + "' is listed already";

    load_previews(folder, course_dir);
    list_append(get_open_course_list(), std::move(course));
    return {};
}

}  // namespace

std::string default_player_courses_dir()
{
    std::string dir;
    // The empty result can go straight to add_player_courses, which adds nothing for it.
    if (!get_user_dir(dir)) return {};
    return dir + "/courses";
}

int add_player_courses(const std::string& dir)
{
    // Set before the test below, so the loader is told of the folder even when it is empty or
    // missing.
    set_player_courses_dir(dir);
    if (dir.empty() || !path_is_dir(dir)) return 0;
    int added = 0;
    for (const std::string& folder : course_folders(dir)) {
        const skip_reason why = add_player_course(dir, folder);
        if (why.empty()) {
            added++;
        } else {
            print_warning(1, "Player course `%s' (%s/%s) skipped: %s", folder.c_str(), dir.c_str(), folder.c_str(),
                          why.c_str());
        }
    }
    return added;
}
