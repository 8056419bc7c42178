/*
 * Keeps decoded sounds and music pieces in two name-keyed tables, with a usage count on each
 * record that other code raises and lowers. A load, whether from a script command or a direct
 * call, passes the device, file and playing checks before it decodes, and a successful one swaps
 * in the new record and raises a changed flag. Look-ups lend out raw mixer pointers while the
 * tables keep ownership, so a reload, flush or forget leaves earlier pointers dangling.
 * init_audio_data must run before the other public calls, apart from forget_audio_data and the
 * registration of commands; the script commands check for it themselves and answer 0.
 */
#include "audio/audio_data.h"

#include <memory>
#include <string>
#include <vector>

#include "foundation/containers.h"
#include "foundation/diag.h"
#include "foundation/file_read.h"
#include "foundation/script.h"

namespace {

struct chunk_deleter {
    void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};
struct music_deleter {
    void operator()(Mix_Music* music) const { Mix_FreeMusic(music); }
};
using chunk_ptr = std::unique_ptr<Mix_Chunk, chunk_deleter>;
using music_ptr = std::unique_ptr<Mix_Music, music_deleter>;

// Owns its chunk: erasing the record from the table frees the sound through the deleter. A fresh
// record starts with a count of 0, so a flush removes it unless something has counted it by then.
struct sound_record {
    chunk_ptr chunk;
    int ref_count = 0;
};

struct music_record {
    music_ptr music;
    int ref_count = 0;
    // Set from outside through set_music_playing; this code does not ask the mixer. While it is
    // true the piece can't be overwritten.
    bool playing = false;
};

struct audio_data_module {
    bool initialised = false;
    hash_table<sound_record> sounds;
    hash_table<music_record> music;
    // Stays true over any number of loads until clear_new_sounds_flag; music_changed works the
    // same way for pieces.
    bool sounds_changed = false;
    bool music_changed = false;
};

// Never destroyed: the mixer may already be shut down when static objects
// go, so the data is freed explicitly (forget_audio_data) before that.
audio_data_module& module()
{
    static audio_data_module* state = new audio_data_module;
    return *state;
}

audio_data_module& checked_module()
{
    audio_data_module& m = module();
    check_assertion(m.initialised, "audio_data module not initialized");
    return m;
}

bool device_open()
{
    // Mix_QuerySpec returns how many times the device has been opened, so 0 means closed; the
    // format outputs aren't needed here.
    return Mix_QuerySpec(nullptr, nullptr, nullptr) != 0;
}

const char* kind_name(bool is_music) { return is_music ? "music" : "sound"; }

// The record of a name that must be loaded.
template <class Record>
Record& known_entry(hash_table<Record>& table, std::string_view name, const char* message)
{
    Record* record = hash_get(table, name);
    check_assertion(record != nullptr, message);
    return *record;
}

// Each decrement must pair with an earlier increment, because flush_table drops records whose
// count is exactly 0.
template <class Record>
void change_ref_count(hash_table<Record>& table, std::string_view name, int by, const char* kind)
{
    Record& record = known_entry(table, name, "hashtable entry not found");
    record.ref_count += by;
    // A string_view need not end in a null character, hence the explicit length for %.*s.
    debug_message(DEBUG_SOUND, "%s reference counter of %s %.*s to %d", by > 0 ? "incremented" : "decremented",
                  kind, static_cast<int>(name.size()), name.data(), record.ref_count);
}

// Replaces or adds the record of `name`, keeping the count the contexts
// hold on it.
template <class Record>
void store(hash_table<Record>& table, std::string_view name, Record record)
{
    if (const Record* existing = hash_get(table, name)) {
        // The count must be copied before hash_remove destroys the record `existing` points to.
        // For example, a sound counted by two contexts is reloaded: the new record arrives with 0,
        // takes over 2, and the two later decrements bring it back to 0.
        record.ref_count = existing->ref_count;
        hash_remove(table, name);
    }
    hash_add(table, name, std::move(record));
    check_assertion(hash_get(table, name) != nullptr, "failed addition to hash table");
}

template <class Record>
int ref_count_of(hash_table<Record>& table, std::string_view name)
{
    const Record* record = hash_get(table, name);
    // -1 keeps a name that isn't loaded apart from a loaded one that nobody counts, which gives 0.
    return record == nullptr ? -1 : record->ref_count;
}

// Removes every record nobody counts; `check` vets each before it goes.
template <class Record, class Check>
void flush_table(hash_table<Record>& table, Check check)
{
    // Names are copied first and removed in a second pass, so the table isn't changed while it is
    // being iterated.
    std::vector<std::string> names;
    for (auto& [name, record] : table) {
        if (record.ref_count != 0) continue;
        check(record);
        names.push_back(name);
    }
    for (const std::string& name : names) {
        debug_message(DEBUG_SOUND, "flushing %s", name.c_str());
        check_assertion(hash_remove(table, name), "key disappeared!");
    }
}

int tcl_load(Tcl_Interp* interp, int argc, const char* argv[], bool is_music)
{
    if (argc != 3) return script_usage_error(interp, argv[0], " <name> <sound file>");
    // Tools that load the game's content without sound never start the
    // module; for them, as without a device, nothing loads.
    const int loaded = module().initialised ? load_sound_data(argv[1], argv[2], is_music) : 0;
    // A failed load is still TCL_OK with result 0, so the script carries on and may test the
    // result; only a wrong argument count is a script error.
    Tcl_SetObjResult(interp, Tcl_NewIntObj(loaded));
    return TCL_OK;
}

int tcl_load_sound(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    return tcl_load(interp, argc, argv, false);
}

int tcl_load_music(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    return tcl_load(interp, argc, argv, true);
}

}  // namespace

void init_audio_data()
{
    module().initialised = true;
}

int load_sound_data(std::string_view name, const std::string& path, bool is_music)
{
    audio_data_module& m = checked_module();
    if (!device_open()) return 0;

    // The mixer's open of a FIFO would wait for a writer.
    if (path_is_not_regular(path)) {
        warn_not_regular_file(path);
        return 0;
    }
    const std::string name_text(name);
    const char* kind = kind_name(is_music);
    const bool exists = is_music ? hash_get(m.music, name) != nullptr : hash_get(m.sounds, name) != nullptr;
    if (exists) {
        debug_message(DEBUG_SOUND, "Overwriting %s name %s", kind, name_text.c_str());
        // `exists` guarantees the look-up finds a record here. The test comes before decoding, so
        // a refused overwrite leaves the table and the changed flag untouched.
        if (is_music && hash_get(m.music, name)->playing) {
            print_warning(10, "Can't overwrite %s name %s since it is playing", kind, name_text.c_str());
            return 0;
        }
    }

    // A failed load leaves an existing name as it was.
    if (is_music) {
        music_ptr music(Mix_LoadMUS(path.c_str()));
        if (!music) {
            print_warning(10, "FAILED to load %s file %s: %s", kind, path.c_str(), Mix_GetError());
            return 0;
        }
        // The new record's playing flag starts false, which fits because a playing piece was
        // turned away above. The old piece is freed inside store.
        store(m.music, name, music_record{std::move(music)});
        m.music_changed = true;
    } else {
        chunk_ptr chunk(Mix_LoadWAV(path.c_str()));
        if (!chunk) {
            print_warning(10, "FAILED to load %s file %s: %s", kind, path.c_str(), Mix_GetError());
            return 0;
        }
        store(m.sounds, name, sound_record{std::move(chunk)});
        m.sounds_changed = true;
    }
    debug_message(DEBUG_SOUND, "Successfully loaded %s file %s", kind, path.c_str());
    return 1;
}

int get_sound_data(std::string_view name, Mix_Chunk** out)
{
    const sound_record* record = hash_get(checked_module().sounds, name);
    if (record == nullptr) return 0;
    // The chunk is lent, not handed over: the caller must not free it. For an unknown name `out`
    // is left unwritten, so the return value has to be checked first.
    if (out != nullptr) *out = record->chunk.get();
    return 1;
}

int get_music_data(std::string_view name, Mix_Music** out)
{
    const music_record* record = hash_get(checked_module().music, name);
    if (record == nullptr) return 0;
    if (out != nullptr) *out = record->music.get();
    return 1;
}

void set_music_playing(std::string_view name, bool playing)
{
    known_entry(checked_module().music, name, "couldn't find music").playing = playing;
}

bool is_music_playing(std::string_view name)
{
    return known_entry(checked_module().music, name, "couldn't find music").playing;
}

void sound_ref_increment(std::string_view name) { change_ref_count(checked_module().sounds, name, +1, "sound"); }
void sound_ref_decrement(std::string_view name) { change_ref_count(checked_module().sounds, name, -1, "sound"); }
void music_ref_increment(std::string_view name) { change_ref_count(checked_module().music, name, +1, "music"); }
void music_ref_decrement(std::string_view name) { change_ref_count(checked_module().music, name, -1, "music"); }

int sound_ref_count(std::string_view name) { return ref_count_of(checked_module().sounds, name); }
int music_ref_count(std::string_view name) { return ref_count_of(checked_module().music, name); }

void flush_unreferenced_audio_data()
{
    audio_data_module& m = checked_module();
    flush_table(m.sounds, [](const sound_record&) {});
    flush_table(m.music, [](const music_record& record) {
        // Whoever plays a piece must hold a count on it for as long as the flag is set; otherwise
        // this flush would free music in use.
        check_assertion(!record.playing, "playing music with reference count of 0");
    });
}

void forget_audio_data()
{
    // Uses module() rather than checked_module(), so it may be called even if the module was never
    // started. The initialised flag stays set, and loading can resume once a device is open again.
    audio_data_module& m = module();
    m.sounds.entries().clear();
    m.music.entries().clear();
    // Raised although nothing was loaded, since pointers fetched earlier are now just as stale as
    // after a reload.
    m.sounds_changed = m.music_changed = true;
}

bool new_sounds_loaded() { return checked_module().sounds_changed; }
bool new_music_loaded() { return checked_module().music_changed; }
void clear_new_sounds_flag() { checked_module().sounds_changed = false; }
void clear_new_music_flag() { checked_module().music_changed = false; }

void register_audio_data_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_load_sound", tcl_load_sound);
    register_script_command(interp, "kiv_load_music", tcl_load_music);
}
