// Sound effects and music pieces by name. Scripts load files under names
// (kiv_load_sound, kiv_load_music); the sound and music contexts of
// audio.h hold reference counts on the names they use, and
// flush_unreferenced_audio_data frees what no context names any more.
//
// Nothing loads while the audio device is closed: every load then returns
// 0 and leaves the name undefined, so a silent game simply has no sounds.
// A file that cannot be read or decoded warns at level 10 and returns 0.
//
// Reloading a name keeps its reference count. The old data is freed; the
// contexts notice through new_sounds_loaded / new_music_loaded and fetch
// the new data before they next touch a chunk or a piece.
#pragma once

#include <string>
#include <string_view>

#include <SDL_mixer.h>
#include <tcl.h>

// Creates the two tables; later calls do nothing.
void init_audio_data();

// Loads a sound (WAV and the other formats the mixer decodes) or, with
// is_music, a music piece (Ogg Vorbis, tracker modules, ...) under `name`.
// A playing piece cannot be replaced: warns and returns 0.
int load_sound_data(std::string_view name, const std::string& path, bool is_music);

// Look-ups: 1 and the data through `out` (when given) if the name is loaded.
int get_sound_data(std::string_view name, Mix_Chunk** out = nullptr);
int get_music_data(std::string_view name, Mix_Music** out = nullptr);

// The `playing` flag of a loaded piece; an unknown name is an internal check.
void set_music_playing(std::string_view name, bool playing);
bool is_music_playing(std::string_view name);

// Reference counts held by the contexts; an unknown name is an internal
// check. The counts themselves, or -1 for a name that is not loaded.
void sound_ref_increment(std::string_view name);
void sound_ref_decrement(std::string_view name);
void music_ref_increment(std::string_view name);
void music_ref_decrement(std::string_view name);
int sound_ref_count(std::string_view name);
int music_ref_count(std::string_view name);

// Frees every sound and piece with a reference count of 0 (done when a new
// course is loaded). A playing piece always has a count.
void flush_unreferenced_audio_data();

// Frees everything, counted or not, before the device closes.
void forget_audio_data();

// Set by every successful load until the contexts have dropped their
// cached pointers.
bool new_sounds_loaded();
bool new_music_loaded();
void clear_new_sounds_flag();
void clear_new_music_flag();

// kiv_load_sound and kiv_load_music.
void register_audio_data_commands(Tcl_Interp* interp);
