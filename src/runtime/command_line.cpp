/*
 * Answers the command line before the game starts: the handler either prints help, the version or
 * an error and returns an exit code, or returns nothing, which lets the game start. The usage text
 * is built afresh on each call, because the folder it names depends on the environment. That
 * folder is neither created nor looked for here.
 */
#include "runtime/command_line.h"

#include <cstdlib>
#include <cstring>

#include "foundation/version.h"

std::string user_dir_for_help()
{
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // An empty variable counts as unset; otherwise the result would be "/Glissora", a folder at
    // the root.
    if (data_home != nullptr && data_home[0] != '\0') return std::string(data_home) + "/Glissora";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/Glissora";
    return {};
}

std::string command_line_usage()
{
    std::string dir = user_dir_for_help();
    // This `~` is only text for the reader; nothing expands it.
    if (dir.empty()) dir = "~/.local/share/Glissora";
    return "Usage: glissora [--help | --version]\n"
           "\n"
           "Glissora is a downhill racing game: Kiv the penguin slides on his belly down\n"
           "mountain courses of snow, ice and rock, collecting herring against the clock.\n"
           "It takes no other options; every setting is in the options file, and most can\n"
           "be changed on the Options screen of the main menu.\n"
           "\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Per-user folder: " + dir + "\n"
           "  (saved games, ghosts of the best runs, your own courses)\n"
           "Options file:    " + dir + "/options.txt\n"
           "\n"
           "The README (/usr/share/doc/glissora/README.md when installed) explains how\n"
           "to play and how to make courses of your own; see also glissora(6).\n";
}

std::optional<int> handle_command_line(int argc, const char* const argv[], std::FILE* out, std::FILE* err)
{
    if (argc <= 1) return std::nullopt;
    const char* arg = argv[1];
    if (argc == 2 && std::strcmp(arg, "--help") == 0) {
        std::fputs(command_line_usage().c_str(), out);
        return 0;
    }
    if (argc == 2 && std::strcmp(arg, "--version") == 0) {
        std::fputs("Glissora " GLISSORA_VERSION "\n", out);
        return 0;
    }
    // The first argument the game does not take, whatever follows.
    int bad = 1;
    // A known option on its own has returned above, so here it has something after it and argv[2]
    // exists. `--help foo` reports `foo` from argv[2]; `foo --help` reports it from argv[1].
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0) bad = 2;
    std::fprintf(err, "glissora: unexpected argument `%s'\n%s", argv[bad], command_line_usage().c_str());
    return 2;
}
