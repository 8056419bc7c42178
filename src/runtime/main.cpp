// The entry point: brings the game up and enters the event loop, which
// never returns. Every orderly exit goes through winsys_quit and the exit
// handler that start-up registers.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ctime>

#include <tcl.h>

#include "foundation/diag.h"
#include "runtime/command_line.h"
#include "runtime/startup.h"
#include "runtime/winsys.h"

int main(int argc, char* argv[])
{
    if (const std::optional<int> code = handle_command_line(argc, argv, stdout, stderr)) {
        std::fflush(stdout);
        return std::ferror(stdout) ? 1 : *code;
    }
    tune_memory_allocator();
    set_fatal_exit(winsys_quit);
    print_banner();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Tcl_FindExecutable(argv[0]);

    game_start start;
    start.player_lock = true;
    start.options_file = true;
    start.saved_games = true;
    start.window = game_window::shown;
    start.audio = true;
    start.player_courses = true;
    start.modes = true;
    start_game(start);

    winsys_run_event_loop();
}
