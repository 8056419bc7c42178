// A file of the player's (the options, a saved game, a ghost) is replaced
// by writing a temporary file beside it ("noname.sav.Xy12Ab") and renaming
// it over the file. A game stopped between the two (a kill, a crash, a
// power cut) leaves the temporary file behind. At the next start, while
// the player's lock is held, each one is settled: a complete one (it reads
// whole as the format it was to replace) that is newer than the file is
// renamed over it, finishing the write; any other is removed.
#pragma once

#include <string>
#include <vector>

struct settled_write {
    std::string leftover;   // the temporary file
    std::string target;     // the file it was written to replace
    bool recovered;         // renamed over the target; otherwise removed
};

// Settles the leftovers of the per-user folder `user_dir` (options.txt and
// the saved games) and of its "ghosts" folder, each with a level-10
// warning. A leftover that cannot be read is left alone.
std::vector<settled_write> settle_interrupted_writes(const std::string& user_dir);

// Whether the text is a whole options file: a `set` of every parameter
// and nothing else but comments.
bool options_text_complete(const std::string& text);
