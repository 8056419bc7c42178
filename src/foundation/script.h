// The bridge between the game and its Tcl interpreter: command
// registration, the error styles of the kiv_ commands, tuple parsing, and
// the small text and file-system helpers the loaders use.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tcl.h>

#include "foundation/math.h"


// The game's interpreter, in which the data scripts and the course scripts
// run: start-up sets it (a test may set its own); null until then.
Tcl_Interp* script_interp();
void set_script_interp(Tcl_Interp* interp);

using script_command = int (*)(ClientData, Tcl_Interp*, int argc, const char* argv[]);

// Registers a string-argument command without client data.
void register_script_command(Tcl_Interp* interp, const char* name, script_command proc);

// Appends "<cmd>: invalid number of arguments\nUsage: <cmd><synopsis>" and
// returns TCL_ERROR.
int script_usage_error(Tcl_Interp* interp, const char* command, const char* synopsis);

// Appends "<cmd><text>" (text as a rule begins with ": ") and returns
// TCL_ERROR.
int script_error(Tcl_Interp* interp, const char* command, const char* text);

// The error style of the option-list commands: a level-20 warning "error in
// call to <cmd>" and the usage text (beginning "\nUsage: ") as the result;
// returns TCL_ERROR.
int script_option_usage_error(Tcl_Interp* interp, const char* command, const char* usage);

// A script list split into its elements, released when it goes. A text
// that is not a list has none and is not ok() (Tcl's message is then left
// in the interpreter, when one is given).
class script_list {
public:
    explicit script_list(const char* text, Tcl_Interp* interp = nullptr);
    ~script_list();
    script_list(const script_list&) = delete;
    script_list& operator=(const script_list&) = delete;

    bool ok() const { return ok_; }
    int size() const { return count_; }
    const char* operator[](int i) const { return elements_[i]; }
    std::span<const char* const> elements() const { return {elements_, static_cast<std::size_t>(count_)}; }

private:
    bool ok_ = false;
    int count_ = 0;
    const char** elements_ = nullptr;
};

// Parse a list of exactly n numbers. On failure they append "Expected a
// tuple of <n> doubles.\n" (or "integers") and return TCL_ERROR.
int script_get_double_tuple(Tcl_Interp* interp, const char* list, double* out, int n);
int script_get_int_tuple(Tcl_Interp* interp, const char* list, int* out, int n);
// The double tuple stored as floats, for handing to OpenGL; `out` is left
// alone on failure.
int script_get_float_tuple(Tcl_Interp* interp, const char* list, float* out, int n);

// Three parsed numbers as a point, a vector, or an opaque colour (alpha 1).
constexpr point3 point_from_array(std::span<const double, 3> a) { return {a[0], a[1], a[2]}; }
constexpr vector3 vector_from_array(std::span<const double, 3> a) { return {a[0], a[1], a[2]}; }
constexpr colour4 colour_from_rgb_array(std::span<const double, 3> a) { return {a[0], a[1], a[2], 1.0}; }

std::string string_copy(const char* text);
int string_cmp_no_case(const char* a, const char* b);

// A regular file the game may read; a FIFO, a device or a directory is
// not one. Looks without opening, so it never waits.
bool path_is_file(const std::string& path);
// Changes the working directory only for the duration of the call.
bool path_is_dir(const std::string& path);
// Every entry of a directory in the order the system reports them ("." and
// ".." included), or nothing when the directory cannot be entered.
std::optional<std::vector<std::string>> read_dir_names(const std::string& path);

// The working directory; fatal "getcwd failed" when it cannot be read.
std::string current_directory();
