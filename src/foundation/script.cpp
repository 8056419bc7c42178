/*
 * Connects Tcl commands to C++ and holds the small path helpers that go with them. The tuple
 * parsers share one template, which splits the text with script_list and converts element by
 * element, adding its own message after whatever Tcl left in the interpreter. The error helpers
 * append to the result and return TCL_ERROR, so a command can return their value directly.
 * Directory queries work by entering the directory and coming back, so they briefly change the
 * working directory of the whole process.
 */
#include "foundation/script.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/diag.h"

namespace {

// Runs `body` inside `path` and always returns to the directory it started in.
template <class Body>
bool with_directory(const std::string& path, Body body)
{
    const std::string saved = current_directory();
    if (chdir(path.c_str()) != 0) return false;
    body();
    // Going on in the wrong directory would make later relative paths name other files, so failing
    // to return is fatal.
    if (chdir(saved.c_str()) != 0) {
        fatal_system_error(1, "Couldn't access directory %s", saved.c_str());
    }
    return true;
}

// Succeeds only on exactly n elements: "1 2" with n = 3 fails before anything is converted. When a
// later element does not convert, the earlier ones are already stored in `out`.
template <class T, class Convert>
int get_tuple(Tcl_Interp* interp, const char* list, T* out, int n, const char* kind, Convert convert)
{
    const auto fail = [&] {
        char count_text[32];
        snprintf(count_text, sizeof count_text, "%d", n);
        Tcl_AppendResult(interp, "Expected a tuple of ", count_text, " ", kind, ".\n", (char*)nullptr);
        return TCL_ERROR;
    };

    const script_list elements(list, interp);
    if (!elements.ok() || elements.size() != n) return fail();
    for (int i = 0; i < n; i++) {
        if (convert(interp, elements[i], &out[i]) != TCL_OK) return fail();
    }
    return TCL_OK;
}

Tcl_Interp* game_interp = nullptr;

}  // namespace

Tcl_Interp* script_interp() { return game_interp; }

void set_script_interp(Tcl_Interp* interp) { game_interp = interp; }

script_list::script_list(const char* text, Tcl_Interp* interp)
{
    ok_ = Tcl_SplitList(interp, text, &count_, &elements_) == TCL_OK;
    if (!ok_) {
        count_ = 0;
        elements_ = nullptr;
    }
}

script_list::~script_list()
{
    // Tcl_SplitList puts the pointer array and the strings in one block, so a single free releases
    // both. Element pointers must therefore not outlive the list.
    if (ok_) Tcl_Free(reinterpret_cast<char*>(elements_));
}

void register_script_command(Tcl_Interp* interp, const char* name, script_command proc)
{
    Tcl_CreateCommand(interp, name, proc, nullptr, nullptr);
}

int script_usage_error(Tcl_Interp* interp, const char* command, const char* synopsis)
{
    // The synopsis follows the command name with nothing between, so it has to bring its own
    // leading space.
    Tcl_AppendResult(interp, command, ": invalid number of arguments\n", "Usage: ", command, synopsis,
                     (char*)nullptr);
    return TCL_ERROR;
}

int script_error(Tcl_Interp* interp, const char* command, const char* text)
{
    Tcl_AppendResult(interp, command, text, (char*)nullptr);
    return TCL_ERROR;
}

int script_option_usage_error(Tcl_Interp* interp, const char* command, const char* usage)
{
    // The command's name goes only into the warning; the Tcl result receives just the usage text.
    print_warning(20, "error in call to %s", command);
    Tcl_AppendResult(interp, usage, (char*)nullptr);
    return TCL_ERROR;
}

int script_get_double_tuple(Tcl_Interp* interp, const char* list, double* out, int n)
{
    return get_tuple(interp, list, out, n, "doubles", Tcl_GetDouble);
}

int script_get_int_tuple(Tcl_Interp* interp, const char* list, int* out, int n)
{
    return get_tuple(interp, list, out, n, "integers", Tcl_GetInt);
}

int script_get_float_tuple(Tcl_Interp* interp, const char* list, float* out, int n)
{
    // Parsing into a temporary keeps `out` unchanged when a later element fails.
    std::vector<double> values(static_cast<std::size_t>(n));
    if (script_get_double_tuple(interp, list, values.data(), n) != TCL_OK) return TCL_ERROR;
    for (int i = 0; i < n; i++) out[i] = static_cast<float>(values[i]);
    return TCL_OK;
}

std::string string_copy(const char* text)
{
    check_assertion(text != nullptr, "string NULL in string_copy");
    return text;
}

int string_cmp_no_case(const char* a, const char* b)
{
    check_assertion(a != nullptr && b != nullptr, "string NULL in string_cmp_no_case");
    for (;; a++, b++) {
        // tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        // A shorter string differs at its terminator: "ab" against "ABC" gives 0 - 'c', which is
        // negative. Equal strings stop when both reach 0.
        if (ca != cb || ca == 0) return ca - cb;
    }
}

std::string current_directory()
{
    char buf[512];
    // A path that does not fit in 512 bytes with its terminator also ends here.
    if (getcwd(buf, sizeof buf) == nullptr) fatal_system_error(1, "getcwd failed");
    return buf;
}

bool path_is_file(const std::string& path)
{
    // Only looks: opening a FIFO to find out would wait for a writer.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool path_is_dir(const std::string& path)
{
    return with_directory(path, [] {});
}

std::optional<std::vector<std::string>> read_dir_names(const std::string& path)
{
    std::vector<std::string> names;
    const bool entered = with_directory(path, [&] {
        DIR* dir = opendir(".");
        // A directory that can be entered but not read gives an empty list, not nullopt.
        if (dir == nullptr) return;
        while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
        if (closedir(dir) != 0) fatal_system_error(1, "Couldn't close directory %s", path.c_str());
    });
    if (!entered) return std::nullopt;
    return names;
}
