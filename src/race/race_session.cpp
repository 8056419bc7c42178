/*
 * Runs a race in three stages: load_race prepares the course, start_race resets the items and the
 * racer, and step_race advances one frame. The order matters, because the start point, the items
 * and the ground heights all come from the loaded course. The caller keeps race_step_state between
 * steps.
 */
#include "race/race_session.h"

#include <cmath>

#include "course/course_load.h"
#include "course/surface.h"
#include "course/trees.h"
#include "sim/forces.h"
#include "sim/key_frames.h"
#include "sim/physics.h"
#include "sim/player_state.h"

namespace {

constexpr double airborne_height = 0.3;   // above the ground

}  // namespace

bool load_race(const race_data& race, std::string* error)
{
    if (!try_load_course(race.course, error)) return false;
    set_course_mirroring(race.mirrored != 0);
    return true;
}

void start_race(player_state& player)
{
    for (item_instance& item : get_items()) {
        // An item at -1 keeps that mark and is not made collectable.
        if (item.collectable != -1) item.collectable = 1;
    }
    player.position = {0, 0, 0};
    place_at_race_start(player);
    player.herring = player.score = 0;
    player.view.initialised = 0;
    player.controls = {};
    reset_wind();
    init_physics(player);
}

void place_at_race_start(player_state& player)
{
    get_start_pt(&player.position.x, &player.position.z);
    // Runs second so that the end of a start animation can replace the start point just read.
    place_at_key_frames_end(player);
}

surface_sound_levels step_race(player_state& player, const held_controls& held, double t, double dt,
                               race_step_state& state)
{
    const double speed = std::sqrt(dot_product(player.velocity, player.velocity));
    const surface_sample ground = surface_sample_at(player.position.x, player.position.z);
    const bool airborne = player.position.y > ground.height + airborne_height;
    apply_held_controls(player, held, airborne, t, dt, state.charge_start_time);
    const surface_sound_levels sounds = surface_sounds_for(player, airborne, speed, ground.terrain_weights);
    // The physics moves the racer last, so the sounds and the airborne test belong to the position
    // and speed at the frame's start.
    advance_player(player, dt);
    return sounds;
}

int count_race_herring()
{
    int n = 0;
    for (const item_instance& item : get_items()) {
        const item_type& type = get_item_types()[item.item_type];
        if (item.collectable == 1 && !type.reset_point && !type.nocollect) ++n;
    }
    return n;
}
