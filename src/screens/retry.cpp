/*
 * Binds one fixed key in the racing, pause and end-of-race modes; a press books the race just run,
 * then restarts it or goes to the race selection.
 */
#include "screens/retry.h"

#include "runtime/keyboard.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/winsys.h"
#include "screens/loading.h"
#include "screens/race_select.h"

namespace {

void retry_key(int, int, int release, int, int)
{
    if (release == 0) retry_race();
}

}  // namespace

void retry_race()
{
    // Leaving a race under way is abandoning it, as the quit key does.
    if (game_state.mode == mode_racing || game_state.mode == mode_paused) game_state.race_aborted = 1;
    // The call itself books the race, so it must run exactly once per press.
    if (book_race_for_retry()) restart_race();
    else request_game_mode(mode_race_select);
    winsys_request_redisplay();
}

void register_retry_key()
{
    for (int mode : {mode_racing, mode_paused, mode_game_over}) {
        bind_keys(mode, keymap_fixed, retry_key_name, nullptr, retry_key);
    }
}
