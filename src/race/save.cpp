/*
 * Holds players' progress in one in-memory save_module, filled from the saved-game files and
 * written back from there. init_saved_games empties the module first, then load_file decodes each
 * file and feeds its records through the same public setters that other code calls. Loading also
 * notes which paths were damaged or not regular files, and write_player relies on those notes to
 * decide whether it may replace a file. Names are cut to what a record can hold before they are
 * stored or compared, apart from the player's, which comes from the file name.
 */
#include "race/save.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "foundation/file_read.h"
#include "foundation/file_replace.h"
#include "foundation/player_notice.h"
#include "foundation/script.h"
#include "race/save_format.h"

namespace {

// Damaged records of one file that are each named in a warning.
constexpr std::size_t max_named_faults = 5;

// Applied to reading and writing alike, so a file skipped for its long path is not overwritten
// later.
constexpr std::size_t max_path_length = 511;
constexpr std::string_view save_suffix = ".sav";

struct event_completions {
    std::string event;
    std::array<std::optional<std::string>, save_levels> cups;  // by level; none: nothing completed
};

// A player's data keeps the order in which it was first stored, so a file
// that is read and written back unchanged comes back byte for byte.
struct player_saves {
    std::vector<event_completions> completions;
    std::array<std::vector<save_record>, save_levels> results;
    // Maps a race_key to a position in the results of the same level. Positions stay right when
    // the vector grows, where pointers would not, but erasing or reordering results would break
    // them.
    std::array<std::unordered_map<std::string, std::size_t>, save_levels> result_index;
};

struct save_module {
    std::map<std::string, player_saves> players;  // only players with data
    std::set<std::string> damaged_files;          // paths read only in part, not yet kept aside
    std::set<std::string> foreign_files;          // FIFOs, devices, folders named like a saved game
};

// Reached from the exit handler, so it is never destroyed.
save_module& module()
{
    static save_module* state = new save_module;
    return *state;
}

// The callers use the level as an array index afterwards, so this must come first.
void check_level(int level)
{
    check_assertion(level >= 0 && level < save_levels, "Invalid difficulty level");
}

std::string fitted(std::string_view name) { return std::string(fit_save_name(name)); }

// Joins the three names as a record would hold them, so a long name and its cut form find the same
// result. The zero byte between them keeps "ab" and "c" apart from "a" and "bc".
std::string race_key(std::string_view event, std::string_view cup, std::string_view race)
{
    std::string key = fitted(event);
    key += '\0';
    key += fit_save_name(cup);
    key += '\0';
    key += fit_save_name(race);
    return key;
}

// Looks up without creating: indexing the map here would add an empty player, who would then get a
// file at the next write.
player_saves* find_player(std::string_view player)
{
    auto it = module().players.find(std::string(player));
    return it == module().players.end() ? nullptr : &it->second;
}

// Searches in stored order, one by one. The pointer goes into the vector, so it is good only until
// the next event is added.
event_completions* find_event(player_saves& saves, std::string_view event)
{
    const std::string_view key = fit_save_name(event);
    for (event_completions& e : saves.completions) {
        if (e.event == key) return &e;
    }
    return nullptr;
}

// Expects a level already checked. The index gives the position, and the pointer returned holds
// until the next result is stored at that level.
const save_record* find_results(std::string_view player, std::string_view event, std::string_view cup,
                                std::string_view race, int level)
{
    player_saves* saves = find_player(player);
    if (saves == nullptr) return nullptr;
    const auto& index = saves->result_index[level];
    auto it = index.find(race_key(event, cup, race));
    return it == index.end() ? nullptr : &saves->results[level][it->second];
}

// ------------------------------------------------------------------ reading

void store_record(const std::string& entry, const std::string& player, const save_record& r)
{
    // A repeated record keeps the place of the first one but takes the later one's values.
    if (r.type == save_cup_completion) {
        set_saved_cup_completion(player, r.event, r.level, r.cup);
        debug_message(DEBUG_SAVE, "Read completed from `%s': name: %s, event: %s, difficulty: %d, cup: %s",
                      entry.c_str(), player.c_str(), r.event.c_str(), r.level, r.cup.c_str());
    } else {
        set_saved_race_results(player, r.event, r.cup, r.race, r.level, {r.time, r.herring, r.score});
        debug_message(DEBUG_SAVE,
                      "Read results from `%s': name: %s, event: %s, cup: %s, race: %s, difficulty: %d, "
                      "time: %g, herring: %d, score: %d",
                      entry.c_str(), player.c_str(), r.event.c_str(), r.cup.c_str(), r.race.c_str(), r.level,
                      r.time, r.herring, r.score);
    }
}

void warn_record_fault(const std::string& path, save_fault fault)
{
    switch (fault) {
    case save_fault::not_a_save_file: print_warning(10, "`%s' is not a valid saved game file", path.c_str()); break;
    case save_fault::unknown_type: print_warning(10, "Unrecognized data type in save file."); break;
    case save_fault::unterminated_name: print_warning(10, "Unterminated name in save file."); break;
    case save_fault::bad_level: print_warning(10, "Invalid difficulty level in save file."); break;
    case save_fault::bad_result: print_warning(10, "Invalid race result in save file."); break;
    case save_fault::truncated: break;  // only the file's summary below
    }
}

// Reads the whole file into `bytes`; on a read error returns its errno,
// keeping what came before it.
int read_whole_file(int fd, std::vector<std::uint8_t>& bytes)
{
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is not a fault of the file, so the read is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

void load_file(const std::string& dir, const std::string& entry)
{
    // The caller has checked the suffix; without it this length could wrap below zero. A file
    // named just ".sav" belongs to the player with the empty name.
    const std::string player = entry.substr(0, entry.size() - save_suffix.size());
    const std::string path = dir + "/" + entry;
    if (path.size() > max_path_length) {
        print_warning(10, "Couldn't read file `%s': %s", path.c_str(), strerror(ENAMETOOLONG));
        return;
    }

    const regular_file file = open_regular_file(path);
    if (file.not_regular) {
        // Warned about already; it holds no saved game and is never replaced.
        module().foreign_files.insert(path);
        return;
    }
    if (!file.ok()) {
        print_warning(10, "Couldn't read file `%s': %s", path.c_str(), strerror(file.error));
        // What it holds is unknown, so it must not be replaced unseen.
        if (file.error != ENOENT) module().damaged_files.insert(path);
        return;
    }
    std::vector<std::uint8_t> bytes;
    const int read_error = read_whole_file(file.fd.get(), bytes);

    // A read error does not end the load: the bytes that did arrive are decoded, and the records
    // found good are stored even when others are faulty.
    const decoded_save decoded = decode_save_file(bytes);
    for (const save_record& record : decoded.records) store_record(entry, player, record);
    // A large damaged file would otherwise say the same thing for every
    // record: the first few are named, the rest counted.
    const std::size_t named = std::min(decoded.faults.size(), max_named_faults);
    for (std::size_t k = 0; k < named; k++) warn_record_fault(path, decoded.faults[k].fault);
    if (decoded.faults.size() > named) {
        print_warning(10, "... and %zu more damaged records in `%s'", decoded.faults.size() - named, path.c_str());
    }

    // Only a file both read to its end and decoded without a fault may be replaced directly; any
    // other is marked for a copy first.
    if (read_error == 0 && decoded.faults.empty()) return;
    module().damaged_files.insert(path);
    if (read_error != 0) {
        print_warning(10,
                      "Saved game file `%s' could not be read whole (%s): the records read before the fault are "
                      "kept, and the file will be kept aside before it is written again",
                      path.c_str(), strerror(read_error));
    } else if (decoded.faults.front().fault != save_fault::not_a_save_file) {
        // Not reached for a file that is no saved game at all, which warn_record_fault has already
        // named. The list has a front to take, since without a read error it cannot be empty here.
        print_warning(10,
                      "Saved game file `%s' could not be read whole (%s at byte %zu): its readable records are "
                      "kept, and the file will be kept aside before it is written again",
                      path.c_str(), save_fault_text(decoded.faults.front().fault), decoded.faults.front().offset);
    }
}

// ------------------------------------------------------------------ writing

// Copies a damaged file to the first free "<path>.broken", "<path>.broken.2"
// and so on, never replacing an earlier copy. True when it is safe to
// replace the file: the copy is made, or the file is gone.
bool keep_damaged_file_aside(const std::string& path)
{
    const file_aside aside = keep_file_aside(path);
    if (!aside.copy.empty()) {
        print_warning(10, "Kept the damaged saved game file `%s' as `%s'", path.c_str(), aside.copy.c_str());
    } else if (!aside.safe) {
        print_warning(10, "Couldn't keep the damaged `%s' aside, so it is not replaced: %s", path.c_str(),
                      aside.not_regular ? "not a regular file" : strerror(aside.error));
    }
    return aside.safe;
}

// The player hears of it on screen too: a game started from the desktop
// shows no error stream.
void tell_not_saved(const std::string& path, const std::string& reason)
{
    tell_player("Your progress is not being saved: couldn't write " + path + " (" + reason + ").");
}

// Writes the file whole or not at all; a warning says why not.
bool replace_file(const std::string& path, const std::string& bytes)
{
    const std::optional<replace_failure> failure = replace_file_contents(path, bytes);
    if (!failure) return true;
    const char* reason = strerror(failure->error);
    tell_not_saved(path, reason);
    switch (failure->stage) {
    case replace_stage::open: print_warning(10, "Couldn't open `%s' for writing: %s", path.c_str(), reason); break;
    case replace_stage::close: print_warning(10, "Couldn't close `%s': %s", path.c_str(), reason); break;
    case replace_stage::write: print_warning(10, "Couldn't write `%s': %s", path.c_str(), reason); break;
    }
    return false;
}

// Cup completions first, event by event in level order, then the race
// results of level 0, 1, 2 and 3.
std::string file_contents(const player_saves& saves)
{
    std::string out(save_magic, sizeof save_magic);
    for (const event_completions& e : saves.completions) {
        for (int level = 0; level < save_levels; level++) {
            // A level without a completed cup writes no record, so reading the file back leaves it
            // empty again.
            if (!e.cups[level]) continue;
            save_record record;
            record.type = save_cup_completion;
            record.event = e.event;
            record.cup = *e.cups[level];
            record.level = level;
            append_save_record(out, record);
        }
    }
    for (const auto& level_results : saves.results) {
        for (const save_record& record : level_results) append_save_record(out, record);
    }
    return out;
}

void write_player(const std::string& dir, bool have_dir, const std::string& player, const player_saves& saves)
{
    // Spelled exactly as load_file spells it, since the damaged and foreign sets are searched by
    // this string.
    const std::string path = dir + "/" + player + std::string(save_suffix);
    if (!have_dir || path.size() > max_path_length) {
        print_warning(10, "Couldn't get save game file for player `%s'", player.c_str());
        tell_player("Your progress is not being saved: there is no folder to keep it in.");
        return;
    }
    if (module().foreign_files.count(path) != 0) {
        print_warning(10, "Couldn't write `%s': %s", path.c_str(), "not a regular file");
        tell_not_saved(path, "not a regular file");
        return;
    }
    auto& damaged = module().damaged_files;
    if (damaged.count(path) != 0) {
        if (!keep_damaged_file_aside(path)) {
            tell_not_saved(path, "the damaged file there couldn't be kept aside");
            return;
        }
        // The mark goes once the file is dealt with, so later writes do not copy it again. When
        // the copy fails the mark stays, and the next write tries once more.
        damaged.erase(path);
    }
    replace_file(path, file_contents(saves));
}

}  // namespace

void init_saved_games()
{
    // Dropping the old state also drops the damaged and foreign marks, which the load below
    // gathers anew. With no user directory or no listing, the module simply starts empty.
    module() = save_module{};
    std::string dir;
    if (!get_user_dir(dir)) return;
    const auto names = read_dir_names(dir);
    if (!names) return;
    for (const std::string& name : *names) {
        if (name.size() >= save_suffix.size() && name.ends_with(save_suffix)) load_file(dir, name);
    }
}

void write_saved_games()
{
    std::string dir;
    const bool have_dir = get_user_dir(dir);
    // Made on demand for the first save. The result is not tested here, because without the folder
    // each write below fails with its own warning.
    if (have_dir && !path_is_dir(dir)) mkdir(dir.c_str(), 0775);
    for (const auto& [player, saves] : module().players) write_player(dir, have_dir, player, saves);
}

bool get_saved_cup_completion(std::string_view player, std::string_view event, int level, std::string* cup)
{
    check_level(level);
    player_saves* saves = find_player(player);
    event_completions* e = saves == nullptr ? nullptr : find_event(*saves, event);
    // The caller's string is left as it was when there is nothing to report, and a null cup asks
    // only whether one was completed.
    if (e == nullptr || !e->cups[level]) return false;
    if (cup != nullptr) *cup = *e->cups[level];
    return true;
}

void set_saved_cup_completion(std::string_view player, std::string_view event, int level, std::string_view cup)
{
    check_level(level);
    // Unlike find_player this adds the player when new, which is what makes write_saved_games give
    // them a file.
    player_saves& saves = module().players[std::string(player)];
    event_completions* e = find_event(saves, event);
    if (e == nullptr) e = &saves.completions.emplace_back(event_completions{fitted(event), {}});
    // The last call wins, whichever cup it names; cups are not ranked here.
    e->cups[level] = fitted(cup);
}

std::optional<saved_race_results> get_saved_race_results(std::string_view player, std::string_view event,
                                                         std::string_view cup, std::string_view race, int level)
{
    check_level(level);
    const save_record* r = find_results(player, event, cup, race, level);
    if (r == nullptr) return std::nullopt;
    return saved_race_results{r->time, r->herring, r->score};
}

void set_saved_race_results(std::string_view player, std::string_view event, std::string_view cup,
                            std::string_view race, int level, const saved_race_results& results)
{
    check_level(level);
    player_saves& saves = module().players[std::string(player)];
    const std::string key = race_key(event, cup, race);
    // The position offered is the current size, the slot emplace_back fills next: with two results
    // stored, a new key gets 2. For a known key try_emplace ignores it and keeps the old position.
    auto [it, added] = saves.result_index[level].try_emplace(key, saves.results[level].size());
    if (added) {
        save_record& r = saves.results[level].emplace_back();
        r.type = save_race_results;
        r.event = fitted(event);
        r.cup = fitted(cup);
        r.race = fitted(race);
        r.level = level;
    }
    save_record& r = saves.results[level][it->second];
    // Written for new and known races alike, with no comparison, so a slower time replaces a
    // faster one; keeping the best is up to the caller.
    r.time = results.time;
    r.herring = results.herring;
    r.score = results.score;
}
