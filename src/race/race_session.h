// A race as the racing mode, the race bench and the events tool all run
// it: the course loaded for the race's conditions and mirrored as it
// says, the racer put on the start line, then one step a frame, the held
// controls applied at the race clock's time and the physics advanced.
//
//   std::string error;
//   if (!load_race(race, &error)) ...;
//   start_race(player);                       // herring back, racer at the start
//   race_step_state step;
//   each frame: step_race(player, held, t, dt, step); t += dt;
#pragma once

#include <string>

#include "race/race_controls.h"
#include "race/race_data.h"

struct player_state;

// Loads the race's course (its script reads the race's conditions through
// the race context) and mirrors it if the race says so. False, with the
// course loader's message, when it cannot be loaded.
bool load_race(const race_data& race, std::string* error);

// Every herring of the loaded course collectable again, and the racer on
// the start line (where the course's start animation ends): no herring,
// no score, still, the camera to be placed afresh, the physics started.
void start_race(player_state& player);

// The racer's x and z where a race starts: the course's start point, or
// the end of its start animation when it has one, however the intro went.
void place_at_race_start(player_state& player);

// What the racing mode keeps from frame to frame.
struct race_step_state {
    double charge_start_time = 0;   // when the current jump charge began
};

// One frame at race time t: whether the racer is in the air (more than
// 0.3 m above the ground), the held controls applied over dt, then the
// physics advanced by dt. Returns the surface sounds for the frame, from
// the controls as they were applied.
surface_sound_levels step_race(player_state& player, const held_controls& held, double t, double dt,
                               race_step_state& state);

// The herring still to be caught on the loaded course.
int count_race_herring();
