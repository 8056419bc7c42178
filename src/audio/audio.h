// Sound and music contexts and the audio device. The game never plays a
// file: scripts bind contexts ("snow_sound", "racing", ...) to loaded
// sounds and music (audio_data.h) and the screens play contexts.
//
//   init_audio_data(); init_audio();           // start-up, device from the options
//   kiv_bind_sounds snow_sound snow1 snow2     // a script: one of two, at random
//   play_sound("snow_sound", -1);              // a screen: loop until halted
//   set_sound_volume("snow_sound", 64);
//   halt_sound("snow_sound");
//   play_music("racing");                      // restarts only when the piece changes
//   update_audio();                            // every frame: volumes, on/off
//
// A sound context plays on a channel of its own, once or looping; a
// looping context is never started twice. There is one current music
// piece: playing a context whose piece is already playing leaves it
// running. With no device (no_audio, or none could be opened) every
// playing operation returns 0 and does nothing, and the game runs silent.
#pragma once

#include <string_view>

#include <tcl.h>

// Opens the device from audio_freq_mode, audio_format_mode, audio_stereo
// and audio_buffer_size unless no_audio is set. A device that cannot be
// opened warns at level 1 and leaves the game silent. Called once.
void init_audio();

// True when the mixer has an open device.
bool audio_is_open();

// Binds a sound context to the loaded sounds among `names` (count 0, or
// none loaded, removes the context). Rebinding releases the old sounds.
void bind_sounds(std::string_view context, const char* const* names, int count);

// Binds a music context to a loaded piece with a loop count (-1: forever);
// an empty or unloaded name removes the context. Rebinding a context whose
// piece is playing stops the music.
void bind_music(std::string_view context, std::string_view music_name, int loops);

// Starts one of the context's sounds, chosen at random, at the context's
// volume; loops -1 loops until halt_sound. 0 when sound is off, the
// context is unknown, it is already looping, or no channel was free.
int play_sound(const char* context, int loops);

// Stops a looping context (a single play is left to finish); it can then
// be started again. 0 when there is no device or no such context.
int halt_sound(const char* context);

// The context's volume, 0 to 128, applied to its sounds now and on every
// later start. 0 when the context is unknown.
int set_sound_volume(const char* context, int volume);

// Makes the context's piece the current music, starting it only when it is
// not the piece already playing. A null context stops the music. 0 when
// music is off or the context is unknown.
int play_music(const char* context);

// Once per frame: halts the music when music_enabled is false, clamps
// sound_volume and music_volume to 0..128 (stored back) and applies them,
// and forgets a current piece that has ended.
void update_audio();

// Stops everything, frees the contexts and the loaded data and closes the
// device; init_audio may run again afterwards.
void shutdown_audio();

// kiv_bind_sounds and kiv_bind_music, and the loading commands of
// audio_data.h (kiv_load_sound, kiv_load_music). The commands also serve
// tools that load the game's content without starting sound: until the
// modules are started every load answers 0 and binds bind nothing.
void register_audio_commands(Tcl_Interp* interp);
