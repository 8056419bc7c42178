// The game's music: eight loops at 44100 Hz stereo, one per screen, all
// built on one theme (a sliding, hopping eight-bar tune) in a different
// key, mode, tempo and dress for each mood. Each piece's length is a whole
// number of bars and its notes and echoes wrap around, so it loops
// without a seam.
#pragma once

#include "synth.h"

namespace content {

constexpr int music_rate = 44100;

loop_buffer make_splash_music();   // wonder: bells over a wide pad
loop_buffer make_menu_music();     // cheerful: marimba, bouncing bass, light drums
loop_buffer make_loading_music();  // waiting: ticking arpeggio, the theme's head
loop_buffer make_intro_music();    // heroic: brass fanfare over timpani
loop_buffer make_racing_music();   // driving: minor key, fast beat, synth lead
loop_buffer make_paused_music();   // floating: slow electric piano and echoes
loop_buffer make_game_over_music();// reflective: music box in a minor key
loop_buffer make_credits_music();  // warm: the whole band, relaxed

} // namespace content
