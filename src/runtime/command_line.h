// The game's command line: it takes no options but --help and --version,
// which answer without starting anything.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

// The per-user folder as SDL will make it ($XDG_DATA_HOME/Glissora, else
// ~/.local/share/Glissora), found without creating it; empty when neither
// variable names a folder.
std::string user_dir_for_help();

// The usage text --help prints.
std::string command_line_usage();

// Handles the arguments: --help prints the usage and --version the
// version line to `out` (exit code 0); any other argument prints a
// one-line error and the usage to `err` (exit code 2). No arguments give
// nothing: the game starts.
std::optional<int> handle_command_line(int argc, const char* const argv[], std::FILE* out, std::FILE* err);
