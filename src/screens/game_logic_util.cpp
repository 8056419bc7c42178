/*
 * Judges the race just run from what game_state holds: whether it met the race's demands, where it
 * stands in its cup and whether its score is a new best. The cup questions look up the current
 * event and cup by name on each call, so nothing is cached here. Call update_player_score before
 * asking about a win or a best score, because both read the score stored in the player.
 */
#include "screens/game_logic_util.h"

#include <algorithm>
#include <climits>

#include "foundation/diag.h"
#include "runtime/game_state.h"
#include "race/course_mgr.h"
#include "race/save.h"

namespace {

player_state& local_player() { return game_state.players[0]; }

int difficulty()
{
    // The level indexes the requirement arrays, so a value outside 0 to 3 must stop here.
    check_assertion(game_state.difficulty >= 0 && game_state.difficulty < 4, "invalid difficulty");
    return game_state.difficulty;
}

// The current event and cup, which event play always has.
struct current_cup_nodes {
    event_node* event;
    cup_node* cup;
};

current_cup_nodes find_current_cup()
{
    check_assertion(!game_state.current_event.empty(), "current event is null");
    check_assertion(!game_state.current_cup.empty(), "current cup is null");
    event_node* event = find_event(game_state.current_event);
    check_assertion(event != nullptr, "couldn't find event");
    cup_node* cup = find_cup(&event->data, game_state.current_cup);
    check_assertion(cup != nullptr, "couldn't find cup");
    return {event, cup};
}

}  // namespace

bool was_current_race_won()
{
    check_assertion(!game_state.practice_mode, "was_current_race_won() called in practice mode");
    if (game_state.race_aborted) return false;

    const int d = difficulty();
    const race_data& race = game_state.current_race;
    const player_state& player = local_player();
    const bool won = race.time_req[d] >= game_state.time && player.herring >= race.herring_req[d] &&
                     player.score >= race.score_req[d];
    debug_message(DEBUG_GAME_LOGIC, won ? "won race" : "lost race");
    return won;
}

bool is_current_race_last_race_in_cup()
{
    check_assertion(!game_state.practice_mode, "is_current_race_last_race_in_cup called in practice mode");
    const current_cup_nodes current = find_current_cup();
    const race_node* last = list_tail(&current.cup->data.races);
    check_assertion(last != nullptr, "race list is empty");
    return last->data.name == game_state.current_race.name;
}

bool is_current_cup_complete()
{
    check_assertion(!game_state.practice_mode, "is_current_cup_complete called in practice mode");
    const current_cup_nodes current = find_current_cup();
    return is_cup_complete(&current.event->data, current.cup);
}

bool did_player_beat_best_score()
{
    const player_state& player = local_player();
    const auto saved = get_saved_race_results(player.name, game_state.current_event, game_state.current_cup,
                                              game_state.current_race.name, difficulty());
    // An equal score does not count as beating the saved one.
    return saved && saved->score < player.score;
}

int update_player_score(player_state& player)
{
    // The limit is the one of level 0 whatever the difficulty: with a limit of 60 s, a time of
    // 45.5 s and 3 herring this gives 1450 + 600 = 2050.
    const double score = 100 * (game_state.current_race.time_req[0] - game_state.time) + 200.0 * player.herring;
    // Truncated towards zero; a limit far beyond any race must not overflow.
    if (!(score > 0)) player.score = 0;
    else player.score = score >= INT_MAX ? INT_MAX : static_cast<int>(score);
    return player.score;
}

time_components get_time_components(double seconds)
{
    // Rounded once, so that 59.996 s reads 01:00.00 and not 00:59.00, as
    // the race clock on screen does.
    if (!(seconds > 0)) return {0, 0, 0};
    // The cap of 1e9 seconds keeps the minutes within an int.
    const auto hundredths = static_cast<long long>(std::min(seconds, 1e9) * 100 + 0.5);
    // For 83.456 s there are 8346 hundredths, which split into 1 minute, 23 seconds and 46
    // hundredths.
    return {static_cast<int>(hundredths / 6000), static_cast<int>(hundredths / 100 % 60),
            static_cast<int>(hundredths % 100)};
}
