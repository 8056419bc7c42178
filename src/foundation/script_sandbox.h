// Scripts the game did not write itself (a course's course.tcl, installed
// or copied from a friend) run in a sandbox: a safe child of the game's
// interpreter with Tcl's safe core, `file join` and `file split`, every
// kiv_ command of the game (kiv_set_param refuses the settings that choose
// what the game runs outside the sandbox), and copies of the glissora_
// procedures and variables the data scripts share with courses; nothing
// that reaches files, processes or the network. The script runs with
// limits on time and commands, and what it renames, deletes or defines
// goes with the child when it ends.
#pragma once

#include <string>

// How long a sandboxed script may run, in wall-clock seconds and in
// commands run inside the sandbox.
inline constexpr int sandbox_seconds = 5;
inline constexpr int sandbox_commands = 10'000'000;

// Evaluates `file` (a path from the working directory) in a new sandbox.
// On failure `error` holds the reason: the interpreter's message, why the
// file could not be read, or which limit the script ran into.
bool eval_file_in_sandbox(const std::string& file, std::string* error);
