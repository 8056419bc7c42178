// One game per player: the game holds an advisory lock on a file in the
// per-user folder for as long as it runs, so a second game started on the
// same folder can tell and leave before it reads or writes anything there.
// The lock is the kernel's (flock), so a game that crashes or is killed
// never leaves it behind.
#pragma once

#include <string>

// The lock file in a per-user folder.
std::string player_lock_path(const std::string& user_dir);

enum class player_lock_result {
    taken,    // held by this process until it ends (or release_player_lock)
    held,     // another process holds it
    failed,   // the lock file could not be opened or locked (errno in `error`)
};

// Takes the lock of `user_dir`, creating the lock file when it is missing.
// Taking it again while held here changes nothing.
player_lock_result take_player_lock(const std::string& user_dir, int* error = nullptr);

// Gives the lock up (tests; the game keeps it to the end).
void release_player_lock();

// "Glissora is already running for this player (lock held on PATH)."
std::string already_running_message(const std::string& lock_path);

// Takes the lock of the game's per-user folder. When another game holds it,
// says so on the error stream and in a message window (when there is a
// display to show one on) and ends the process with exit code 2, writing
// nothing. A lock that cannot be taken at all is warned about and the game
// goes on: it must still start on a folder where locks do not work.
// True when the lock is held: then nothing else writes the folder.
bool lock_player_dir_or_exit();
