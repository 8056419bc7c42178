#include "screens/ghost.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config.h"
#include "course/course_load.h"
#include "course/trees.h"
#include "foundation/diag.h"
#include "foundation/file_read.h"
#include "foundation/file_replace.h"
#include "foundation/player_notice.h"
#include "model/player_model.h"
#include "render/hud.h"
#include "runtime/game_state.h"
#include "screens/game_logic_util.h"
#include "screens/ghost_replay.h"

namespace {

constexpr const char* ghost_folder_name = "ghosts";
// A split stays on the race display this long.
constexpr double split_display_seconds = 2;
// Kiv's colours turned icy blue, so that his white shows on snow, and
// how much of him shows.
constexpr colour4 ghost_tint = {0.55, 0.75, 1.0, 0.5};
// Room made at the start for this much of a race; a longer one grows it.
constexpr double reserved_seconds = 180;
constexpr int max_aside_copies = 100;
// The largest file a good ghost can be; anything bigger is not read in.
constexpr std::size_t max_ghost_file_size =
    ghost_header_size + max_ghost_course_name + 4 + max_ghost_frames * ghost_frame_size;

struct ghost_module {
    std::optional<std::string> folder_override;   // none: the per-user folder; empty: no ghosts
    bool shown = true;

    // The course hash, worked out once per loaded course.
    bool hash_known = false;
    unsigned hash_generation = 0;
    std::uint64_t course_hash = 0;

    // This race.
    bool recording = false;
    bool recording_full = false;
    std::string path;                 // the ghost file, empty when there is none to use
    bool stored_is_broken = false;    // keep the file aside before replacing it
    std::optional<ghost_run> best;    // the good stored run raced against
    std::vector<double> checkpoints;
    std::vector<double> best_splits;
    ghost_run current;
    split_clock splits;
    std::vector<ghost_split_row> rows;
};
ghost_module ghost;

std::optional<std::string> ghost_folder()
{
    if (ghost.folder_override) return *ghost.folder_override;
    std::string dir;
    if (!get_user_dir(dir)) return std::nullopt;
    return dir + "/" + ghost_folder_name;
}

std::uint64_t loaded_course_hash()
{
    if (!ghost.hash_known || ghost.hash_generation != get_course_generation()) {
        int nx = 0, ny = 0;
        double width = 0, length = 0;
        get_course_divisions(&nx, &ny);
        get_course_dimensions(&width, &length);
        ghost.course_hash = course_identity_hash(nx, ny, width, length, get_course_elevations());
        ghost.hash_generation = get_course_generation();
        ghost.hash_known = true;
    }
    return ghost.course_hash;
}

// The z of the reset points: the items of the first item type marked as
// one, as the reset mode finds them.
std::vector<double> reset_point_z()
{
    std::vector<double> z;
    const std::span<const item_type> types = get_item_types();
    for (std::size_t k = 0; k < types.size(); k++) {
        if (!types[k].reset_point) continue;
        for (const item_instance& item : get_items()) {
            if (item.item_type == static_cast<int>(k)) z.push_back(item.position.z);
        }
        break;
    }
    return z;
}

std::vector<double> loaded_course_checkpoints()
{
    double start_x = 0, start_z = 0, play_width = 0, play_length = 0;
    get_start_pt(&start_x, &start_z);
    get_play_dimensions(&play_width, &play_length);
    return race_checkpoints(reset_point_z(), start_z, -play_length);
}

// The whole file, or nothing (with the errno) when it cannot be read or is
// larger than any ghost; `not_regular` when it is no regular file.
std::optional<std::vector<std::uint8_t>> read_ghost_file(const std::string& path, int* error, bool* not_regular)
{
    file_read read = read_regular_file(path, max_ghost_file_size);
    *not_regular = read.not_regular;
    if (!read.bytes) {
        *error = read.error;
        return std::nullopt;
    }
    return std::move(read.bytes);
}

// Reads the race's stored ghost into ghost.best when it is good for this
// course; says why not otherwise.
void load_stored_ghost(const race_data& race)
{
    int error = 0;
    bool not_regular = false;
    const std::optional<std::vector<std::uint8_t>> bytes = read_ghost_file(ghost.path, &error, &not_regular);
    if (not_regular) {
        // Warned about already. Not a ghost the game wrote, so no run
        // replaces it either.
        ghost.path.clear();
        return;
    }
    if (!bytes) {
        if (error == ENOENT) return;
        print_warning(10, "Couldn't read the ghost file `%s': %s; it is ignored, and kept aside when a finished run "
                      "replaces it", ghost.path.c_str(), strerror(error));
        ghost.stored_is_broken = true;
        return;
    }
    decoded_ghost decoded = decode_ghost_file(*bytes);
    if (!decoded.run) {
        print_warning(10, "The ghost file `%s' is broken (%s at byte %zu): it is ignored, and kept aside when a "
                      "finished run replaces it", ghost.path.c_str(), ghost_fault_text(decoded.fault), decoded.offset);
        ghost.stored_is_broken = true;
        return;
    }
    const ghost_run& run = *decoded.run;
    if (run.course != race.course || run.conditions != race.conditions || run.mirrored != (race.mirrored != 0) ||
        run.course_hash != ghost.current.course_hash) {
        print_warning(10, "The ghost file `%s' was made on another course or another version of `%s': it is "
                      "ignored, and a finished run replaces it", ghost.path.c_str(), race.course.c_str());
        return;
    }
    ghost.best = std::move(decoded.run);
}

// Links the broken file to the first free "<path>.broken", ".broken.2" and
// so on, never over an earlier copy; the link keeps the old contents when
// the file is replaced. True when it is safe to replace the file.
bool keep_broken_ghost_aside(const std::string& path)
{
    int error = EEXIST;
    for (int n = 1; n <= max_aside_copies && error == EEXIST; n++) {
        const std::string aside = path + ".broken" + (n == 1 ? "" : "." + std::to_string(n));
        if (linkat(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            print_warning(10, "Kept the broken ghost file `%s' as `%s'", path.c_str(), aside.c_str());
            return true;
        }
        error = errno;
        if (error == ENOENT) return true;   // gone: nothing to keep
    }
    print_warning(10, "Couldn't keep the broken ghost file `%s' aside, so it is not replaced: %s", path.c_str(),
                  strerror(error));
    return false;
}

void tell_ghost_not_kept(const std::string& path, const std::string& reason)
{
    tell_player("Your best runs are not being kept as ghosts: couldn't write " + path + " (" + reason + ").");
}

bool write_ghost(const ghost_run& run)
{
    const std::optional<std::string> folder = ghost_folder();
    if (!folder || folder->empty()) return false;
    if (mkdir(folder->c_str(), 0775) != 0 && errno != EEXIST) {
        const int error = errno;
        print_warning(10, "Couldn't make the ghost folder `%s': %s", folder->c_str(), strerror(error));
        tell_ghost_not_kept(*folder, strerror(error));
        return false;
    }
    if (ghost.stored_is_broken) {
        if (!keep_broken_ghost_aside(ghost.path)) {
            tell_ghost_not_kept(ghost.path, "the broken file there couldn't be kept aside");
            return false;
        }
        ghost.stored_is_broken = false;
    }
    const std::optional<replace_failure> failure = replace_file_contents(ghost.path, encode_ghost_file(run));
    if (failure) {
        print_warning(10, "Couldn't write the ghost file `%s': %s", ghost.path.c_str(), strerror(failure->error));
        tell_ghost_not_kept(ghost.path, strerror(failure->error));
        return false;
    }
    return true;
}

void show_split(std::size_t k, double time)
{
    if (k >= ghost.best_splits.size()) return;
    const split_difference d = format_split_difference(time - ghost.best_splits[k]);
    const hud_split_lead lead = d.lead < 0 ? hud_split_lead::ahead : d.lead > 0 ? hud_split_lead::behind
                                                                                 : hud_split_lead::even;
    show_hud_split(d.text, lead, time + split_display_seconds);
}

}  // namespace

void set_ghost_folder(std::optional<std::string> folder) { ghost.folder_override = std::move(folder); }


void start_ghost_race()
{
    const race_data& race = game_state.current_race;
    hide_hud_split();
    ghost.recording = false;
    ghost.recording_full = false;
    ghost.path.clear();
    ghost.stored_is_broken = false;
    ghost.best.reset();
    ghost.best_splits.clear();
    ghost.rows.clear();
    ghost.checkpoints = loaded_course_checkpoints();
    ghost.splits.start(ghost.checkpoints);

    ghost.current = ghost_run{race.course, race.conditions, race.mirrored != 0, loaded_course_hash(), 0, {}};
    ghost.current.frames.reserve(static_cast<std::size_t>(reserved_seconds * ghost_samples_per_second));
    ghost.recording = true;

    // A race the file cannot describe has no ghost.
    const std::optional<std::string> folder = ghost_folder();
    if (!folder || folder->empty() || race.course.empty() || race.course.size() > max_ghost_course_name ||
        race.conditions < 0 || race.conditions > race_night) {
        return;
    }
    ghost.path = *folder + "/" + ghost_file_name(race.course, race.conditions, race.mirrored != 0);
    load_stored_ghost(race);
    if (ghost.best) ghost.best_splits = ghost_split_times(ghost.best->frames, ghost.checkpoints);
}

void track_ghost_race(const player_state& player, double z_before, double t0, double t1)
{
    if (!ghost.recording) return;
    std::vector<ghost_frame>& frames = ghost.current.frames;
    const bool due = frames.empty() || t1 - frames.back().time >= (1 - 1e-6) / ghost_samples_per_second;
    if (due && !ghost.recording_full) {
        if (frames.size() < max_ghost_frames && t1 <= max_ghost_seconds) {
            frames.push_back(ghost_frame_of(t1, get_player_model_pose()));
        } else {
            ghost.recording_full = true;
        }
    }
    const std::size_t before = ghost.splits.times().size();
    if (ghost.splits.advance(z_before, t0, player.position.z, t1) > 0) {
        const std::size_t last = ghost.splits.times().size() - 1;
        if (last >= before) show_split(last, ghost.splits.times()[last]);
    }
}

void draw_ghost(double race_time)
{
    if (!ghost.shown || !ghost.best || ghost.best->frames.empty() || !player_model_ready()) return;
    const kiv_pose racer = get_player_model_pose();
    set_player_model_pose(ghost_pose_at(ghost.best->frames, race_time));
    draw_player_model_tinted(ghost_tint);
    set_player_model_pose(racer);
}

bool end_ghost_race(bool finished, double race_time)
{
    if (!ghost.recording) return false;
    ghost.recording = false;
    hide_hud_split();   // the list takes over

    ghost.rows.clear();
    const std::span<const double> times = ghost.splits.times();
    for (std::size_t k = 0; k < ghost.checkpoints.size(); k++) {
        ghost.rows.push_back({k < times.size() ? times[k] : -1,
                              k < ghost.best_splits.size() ? ghost.best_splits[k] : -1});
    }
    ghost.rows.push_back({finished ? race_time : -1, ghost.best ? ghost.best->finish_time : -1});

    // Better as the player sees it: faster by at least a hundredth.
    const bool better = !ghost.best || std::llround(race_time * 100) < std::llround(ghost.best->finish_time * 100);
    if (!finished || ghost.recording_full || ghost.current.frames.empty() || !better || ghost.path.empty() ||
        !(race_time > 0 && race_time <= max_ghost_seconds)) {
        return false;
    }
    ghost.current.finish_time = race_time;
    return write_ghost(ghost.current);
}

void toggle_ghost() { ghost.shown = !ghost.shown; }

bool ghost_shown() { return ghost.shown; }

bool race_has_ghost() { return ghost.best.has_value(); }

std::span<const ghost_split_row> get_ghost_split_rows() { return ghost.rows; }
