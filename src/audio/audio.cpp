/*
 * Plays sounds and music through SDL_mixer under context names, with one table per kind that maps
 * a context to loaded data. Binding a context takes reference counts on that data; playing one
 * looks it up, fetches the data on first use and hands it to the mixer. The pointers kept here are
 * borrowed, so a change flag raised by the loader makes this code drop them before their next use.
 * Init comes first, a per-frame update applies volumes and notices a piece that ended, and
 * shutdown clears contexts, then data, then the device.
 */
#include "audio/audio.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>

#include "audio/audio_data.h"
#include "config/config.h"
#include "foundation/containers.h"
#include "foundation/diag.h"
#include "foundation/script.h"

namespace {

// The two vectors run in parallel: chunks[i] is the data of sound_names[i]. bind_sounds stores no
// context without a name, so choose_sound can count on at least one.
struct sound_context {
    std::vector<std::string> sound_names;
    std::vector<Mix_Chunk*> chunks;  // cache, null until needed
    // Only an endless start sets this to -1; a single play or a finite repeat leaves it at 0.
    int loops = 0;                   // -1 while a looping start is active
    int channel = 0;                 // mixer channel of the last start
    int volume = MIX_MAX_VOLUME;
};

struct music_context {
    std::string music_name;
    Mix_Music* music = nullptr;  // cache, null until needed
    int loops = -1;
};

struct audio_module {
    bool initialised = false;
    // Kept apart from the state of the device because SDL's audio can be running although
    // Mix_OpenAudio failed, and shutdown_audio must then still end it.
    bool subsystem_started = false;
    hash_table<sound_context> sounds;
    hash_table<music_context> music;
    std::string current_music_name;  // empty while no music plays
    Mix_Music* current_music = nullptr;
};

audio_module& module()
{
    static audio_module* state = new audio_module;
    return *state;
}

audio_module& checked_module()
{
    audio_module& m = module();
    check_assertion(m.initialised, "audio module not initialized");
    return m;
}

int clamp_volume(int volume)
{
    return std::clamp(volume, 0, MIX_MAX_VOLUME);
}

// New sound data invalidates every cached chunk. A looping sound stops (its
// chunk may be gone) and its user starts it again when it next applies.
void refresh_sound_chunks(audio_module& m)
{
    // One flag serves the whole table, so a single pass has to empty the cache of every context
    // before the flag is cleared. A context skipped here would keep a pointer to freed data.
    if (!new_sounds_loaded()) return;
    for (auto& [name, context] : m.sounds) {
        std::fill(context.chunks.begin(), context.chunks.end(), nullptr);
        if (context.loops == -1) {
            Mix_HaltChannel(context.channel);
            context.loops = 0;
        }
    }
    clear_new_sounds_flag();
}

// Fetches the chunk on first use and keeps it. The bound name holds a reference count, which
// protects it from a flush, so a failed look-up is an internal error.
Mix_Chunk* chunk_of(sound_context& context, std::size_t i)
{
    if (context.chunks[i] == nullptr) {
        check_assertion(get_sound_data(context.sound_names[i], &context.chunks[i]), "sound name not found");
        check_assertion(context.chunks[i] != nullptr, "sound chunk not set");
    }
    return context.chunks[i];
}

// One of the context's sounds, each equally likely.
Mix_Chunk* choose_sound(audio_module& m, sound_context& context)
{
    refresh_sound_chunks(m);
    const std::size_t n = context.sound_names.size();
    // Dividing by RAND_MAX + 1.0 gives a fraction from 0 up to but not including 1, and the double
    // avoids an integer overflow. With two sounds a fraction of 0.75 becomes 1.5 and is cut to
    // index 1.
    const auto i = static_cast<std::size_t>(std::rand() / (RAND_MAX + 1.0) * static_cast<double>(n));
    return chunk_of(context, std::min(i, n - 1));
}

// Halts the current piece and forgets it.
void stop_current_music(audio_module& m)
{
    // The flag is cleared while the name is still known, since the name is the key to the record.
    // A piece left marked as playing could not be reloaded.
    if (!m.current_music_name.empty()) set_music_playing(m.current_music_name, false);
    Mix_HaltMusic();
    m.current_music_name.clear();
    m.current_music = nullptr;
}

// A mode outside 0 to 2 is written back as 1, so the stored option agrees with the 22050 Hz in
// use.
int frequency_for_mode()
{
    switch (config_get_audio_freq_mode()) {
    case 0: return 11025;
    case 1: return 22050;
    case 2: return 44100;
    default:
        config_set_audio_freq_mode(1);
        return 22050;
    }
}

Uint16 format_for_mode()
{
    switch (config_get_audio_format_mode()) {
    case 0: return AUDIO_U8;
    case 1: return AUDIO_S16LSB;
    default:
        config_set_audio_format_mode(1);
        return AUDIO_S16LSB;
    }
}

void open_device(audio_module& m)
{
    // A machine without any sound system cannot start SDL's audio; the
    // game then plays silent like one whose device failed to open.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        print_warning(1, "Couldn't initialize SDL audio: %s", SDL_GetError());
        return;
    }
    m.subsystem_started = true;
    Mix_Init(MIX_INIT_MOD | MIX_INIT_OGG);

    const int frequency = frequency_for_mode();
    const Uint16 format = format_for_mode();
    const int bits = format == AUDIO_U8 ? 8 : 16;
    const int channels = config_get_audio_stereo() ? 2 : 1;
    if (Mix_OpenAudio(frequency, format, channels, config_get_audio_buffer_size()) < 0) {
        print_warning(1, "Warning: Couldn't set %d Hz %d-bit audio\n  Reason: %s\n", frequency, bits, Mix_GetError());
        return;
    }
    debug_message(DEBUG_SOUND, "Opened audio device at %d Hz %d-bit audio", frequency, bits);
}

// ------------------------------------------------------------ script commands

int tcl_bind_sounds(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    // With only a context name argc is 2, so bind_sounds gets a count of 0 and the context is
    // removed.
    if (argc < 2) return script_usage_error(interp, argv[0], " <sound context> <sound name> [<sound name> ...]");
    // Without the module started nothing was loaded, so there is nothing
    // to bind (tools that load content without sound).
    if (module().initialised) bind_sounds(argv[1], argv + 2, argc - 2);
    return TCL_OK;
}

int tcl_bind_music(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 4) return script_usage_error(interp, argv[0], " <music context> <music name> <loops>");
    int loops = 0;
    if (Tcl_GetInt(nullptr, argv[3], &loops) != TCL_OK) {
        Tcl_AppendResult(interp, "invalid value for loops parameter", (char*)nullptr);
        return TCL_ERROR;
    }
    if (module().initialised) bind_music(argv[1], argv[2], loops);
    return TCL_OK;
}

}  // namespace

void init_audio()
{
    audio_module& m = module();
    check_assertion(!m.initialised, "init_audio called twice");
    // Set ahead of the no_audio return, so that binding and playing calls still pass
    // checked_module in a silent game.
    m.initialised = true;
    if (config_get_no_audio()) return;
    open_device(m);
}

bool audio_is_open()
{
    checked_module();
    return Mix_QuerySpec(nullptr, nullptr, nullptr) != 0;
}

void bind_sounds(std::string_view context, const char* const* names, int count)
{
    audio_module& m = checked_module();
    check_assertion(count >= 0, "num_sounds isn't > 0 ");

    sound_context old;
    // The old binding goes before the new names are looked at, so a context whose new names all
    // turn out not to be loaded ends up unbound instead of keeping its old sounds.
    if (hash_remove(m.sounds, context, &old)) {
        // Nobody could halt the old loop once its context is replaced.
        if (old.loops == -1) Mix_HaltChannel(old.channel);
        // Released once per entry, just as they were counted. Rebinding the same sound takes its
        // count from 1 to 0 and back to 1, which loses nothing because reaching 0 does not free
        // the data.
        for (const std::string& name : old.sound_names) sound_ref_decrement(name);
    }
    if (count == 0) return;

    sound_context fresh;
    for (int i = 0; i < count; i++) {
        if (!get_sound_data(names[i])) {
            // With no device nothing loads; that is no news.
            if (audio_is_open()) {
                print_warning(10, "Sound %s is not loaded; sound context %.*s leaves it out", names[i],
                              static_cast<int>(context.size()), context.data());
            }
            continue;
        }
        // A name given twice is kept twice: with snow1 snow1 snow2 the first sound is picked about
        // two times in three and holds two counts.
        fresh.sound_names.emplace_back(names[i]);
    }
    if (fresh.sound_names.empty()) return;
    for (const std::string& name : fresh.sound_names) sound_ref_increment(name);
    fresh.chunks.assign(fresh.sound_names.size(), nullptr);
    hash_add(m.sounds, context, std::move(fresh));
}

void bind_music(std::string_view context, std::string_view music_name, int loops)
{
    audio_module& m = checked_module();

    music_context old;
    if (hash_remove(m.music, context, &old)) {
        // The comparison is by piece, not by context, so the music also stops when another context
        // bound to the same piece started it.
        if (old.music_name == m.current_music_name) {
            check_assertion(is_music_playing(old.music_name), "inconsistent music playing status info");
            stop_current_music(m);
        }
        music_ref_decrement(old.music_name);
    }
    if (music_name.empty()) return;
    if (!get_music_data(music_name)) {
        if (audio_is_open()) {
            print_warning(10, "Music %.*s is not loaded; music context %.*s stays unbound",
                          static_cast<int>(music_name.size()), music_name.data(), static_cast<int>(context.size()),
                          context.data());
        }
        return;
    }
    music_ref_increment(music_name);
    hash_add(m.music, context, music_context{std::string(music_name), nullptr, loops});
}

int play_sound(const char* context, int loops)
{
    audio_module& m = checked_module();
    check_assertion(context != nullptr, "sound_context is null");
    if (!config_get_sound_enabled() || !audio_is_open()) return 0;
    sound_context* c = hash_get(m.sounds, context);
    if (c == nullptr) return 0;

    // The chunk is chosen before the loop test because choosing may refresh the chunks, which
    // halts a loop and resets loops to 0. With the test first, a sound whose data was reloaded
    // would be refused as still looping.
    Mix_Chunk* chunk = choose_sound(m, *c);
    if (c->loops == -1) return 0;

    const int mixer_loops = loops < 0 ? -1 : loops;
    // The volume belongs to the chunk, and contexts may share a chunk, so it is set again before
    // each start.
    Mix_VolumeChunk(chunk, c->volume);
    const int channel = Mix_PlayChannel(-1, chunk, mixer_loops);
    // Every channel busy: nothing started, and nothing to halt later.
    if (channel < 0) {
        debug_message(DEBUG_SOUND, "no free channel for sound context %s: %s", context, Mix_GetError());
        return 0;
    }
    c->channel = channel;
    c->loops = mixer_loops == -1 ? -1 : 0;
    return 1;
}

int halt_sound(const char* context)
{
    audio_module& m = checked_module();
    check_assertion(context != nullptr, "sound_context is null");
    // Stopping works whatever sound_enabled says: a loop started before
    // sound was switched off must still end.
    if (!audio_is_open()) return 0;
    sound_context* c = hash_get(m.sounds, context);
    if (c == nullptr) return 0;

    refresh_sound_chunks(m);
    if (c->loops == -1) Mix_HaltChannel(c->channel);
    c->loops = 0;
    c->channel = 0;
    return 1;
}

int set_sound_volume(const char* context, int volume)
{
    audio_module& m = module();
    sound_context* c = context == nullptr ? nullptr : hash_get(m.sounds, context);
    if (c == nullptr) return 0;

    refresh_sound_chunks(m);
    c->volume = clamp_volume(volume);
    for (std::size_t i = 0; i < c->sound_names.size(); i++) Mix_VolumeChunk(chunk_of(*c, i), c->volume);
    return 1;
}

int play_music(const char* context)
{
    audio_module& m = checked_module();
    if (!config_get_music_enabled() || !audio_is_open()) return 0;
    if (context == nullptr) {
        stop_current_music(m);
        return 0;
    }
    // No music has to stop here: a playing piece cannot be replaced, so its data is unchanged. The
    // cached pointers are dropped all the same and looked up again when needed.
    if (new_music_loaded()) {
        for (auto& [name, c] : m.music) c.music = nullptr;
        clear_new_music_flag();
    }
    music_context* c = hash_get(m.music, context);
    if (c == nullptr) return 0;
    if (c->music == nullptr) {
        check_assertion(get_music_data(c->music_name, &c->music), "music name not found");
        check_assertion(c->music != nullptr, "music data not set");
    }

    // Comparing names lets two contexts share a piece without a restart: switching between them
    // finds the mixer still playing and goes straight on to return 1.
    if (c->music_name != m.current_music_name) stop_current_music(m);
    if (!Mix_PlayingMusic()) {
        if (Mix_PlayMusic(c->music, c->loops) < 0) {
            print_warning(10, "Couldn't play music %s: %s", c->music_name.c_str(), Mix_GetError());
            stop_current_music(m);
            return 0;
        }
        set_music_playing(c->music_name, true);
    }
    m.current_music_name = c->music_name;
    m.current_music = c->music;
    return 1;
}

void update_audio()
{
    audio_module& m = checked_module();
    if (!audio_is_open()) return;
    // Comes before the check at the end, which then finds the mixer silent and clears the playing
    // mark in the same call.
    if (!config_get_music_enabled()) Mix_HaltMusic();

    const int sound_volume = clamp_volume(config_get_sound_volume());
    // Written back only when out of range, so a setting of 200 becomes 128 once and later frames
    // leave the option alone.
    if (sound_volume != config_get_sound_volume()) config_set_sound_volume(sound_volume);
    Mix_Volume(-1, sound_volume);
    const int music_volume = clamp_volume(config_get_music_volume());
    if (music_volume != config_get_music_volume()) config_set_music_volume(music_volume);
    Mix_VolumeMusic(music_volume);

    if (!m.current_music_name.empty() && !Mix_PlayingMusic()) {
        set_music_playing(m.current_music_name, false);
        m.current_music_name.clear();
        m.current_music = nullptr;
    }
}

void shutdown_audio()
{
    audio_module& m = module();
    if (!m.initialised) return;
    const bool open = Mix_QuerySpec(nullptr, nullptr, nullptr) != 0;
    if (open) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    // The contexts go without releasing their counts, since forget_audio_data drops the counted
    // records whole.
    m.sounds.entries().clear();
    m.music.entries().clear();
    m.current_music_name.clear();
    m.current_music = nullptr;
    // The data goes while the mixer that made it still exists.
    forget_audio_data();
    if (open) Mix_CloseAudio();
    if (m.subsystem_started) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m.subsystem_started = false;
    }
    m.initialised = false;
}

void register_audio_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_bind_sounds", tcl_bind_sounds);
    register_script_command(interp, "kiv_bind_music", tcl_bind_music);
    register_audio_data_commands(interp);
}
