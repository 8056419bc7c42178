// What the player races: the event tree (events hold cups in order, cups
// hold races in order) and the courses open for practice, both filled by
// the data scripts and fixed from then on; the script commands that fill
// and query them; and the position queries progression rests on.
//
//   kiv_open_courses { {-course c -name n [-description d] [-par_time s]} ... }
//   kiv_events { {-name e -icon tex -cups { {-name c -icon tex -races {
//       {-course c -name n -herring {4 ints} -time {4 doubles} -score {4 ints}
//        [-description d] [-mirrored yes] [-conditions sunny|cloudy|night]
//        [-windy yes] [-snowing yes]} ... }} ... }} ... }
//   kiv_get_race_conditions   ;# "sunny", "cloudy" or "night" of the race being loaded
//
// kiv_events may be called once (an empty list does not count); any error
// leaves no events at all. kiv_open_courses appends and may be called
// again; an error keeps the courses appended before the bad one. Each
// event's and cup's icon texture is bound under its own name.
//
// Start-up registers the commands, then calls init_course_manager before
// the data scripts run; the two list commands fail the internal check
// "course_mgr module not initialized" before it. kiv_get_race_conditions
// reads only the current race, so the tools may load courses without it.
#pragma once

#include <string>
#include <string_view>

#include <tcl.h>

#include "foundation/containers.h"
#include "race/race_data.h"

struct cup_data {
    std::string name;  // also the binding name of its icon
    linked_list<race_data> races;
};

struct event_data {
    std::string name;  // also the binding name of its icon
    linked_list<cup_data> cups;
};

struct open_course_data {
    std::string course;
    std::string name;         // shown in the practice list; the key of saved practice results
    std::string description;  // may be empty
    double par_time = 120;    // seconds
};

// What the cup questions and kiv_get_race_conditions read of the game being
// played: whose saved progress, at which difficulty, and the conditions of
// the race being loaded. Start-up points it at the game's record.
struct race_context {
    const std::string* player_name;
    int difficulty;
    int conditions;
};
using race_context_source = race_context (*)();
void set_race_context_source(race_context_source source);

using event_node = list_elem<event_data>;
using cup_node = list_elem<cup_data>;
using race_node = list_elem<race_data>;

// Creates the two empty lists; a second call fails the internal check.
void init_course_manager();
// Forgets every event and open course, so that init_course_manager may run
// again (tests and tools that reload content).
void reset_course_manager();

// Reads one open course written as kiv_open_courses takes each element
// ("-course c -name n ..."); false with the command's message otherwise.
bool parse_open_course_options(Tcl_Interp* interp, const std::string& options, open_course_data* course,
                               std::string* error);

// Registers kiv_open_courses, kiv_events and kiv_get_race_conditions.
void register_course_manager_commands(Tcl_Interp* interp);

linked_list<event_data>* get_event_list();
linked_list<open_course_data>* get_open_course_list();

// The first event or cup of that name (exact comparison), or null.
event_node* find_event(std::string_view name);
cup_node* find_cup(event_data* event, std::string_view name);

// Icons are bound under the event's or cup's own name.
inline const std::string& event_icon_binding(const event_data& event) { return event.name; }
inline const std::string& cup_icon_binding(const cup_data& cup) { return cup.name; }

// The cup the local player last completed in the event at the current
// difficulty, or null. A saved cup the event no longer has is ignored with
// the warning "Couldn't find saved cup `%s'".
cup_node* get_last_completed_cup(event_data* event);

// True when a completed cup exists and `cup` is it or stands before it.
bool is_cup_complete(event_data* event, cup_node* cup);

// True for the cup to be played next: the first cup when none is complete,
// else the one directly after the last completed (none after the last cup).
bool is_cup_next(event_data* event, cup_node* cup);

// The position of race2 minus that of race1 in the cup's races: 0 for the
// same race, 1 when race2 directly follows race1, negative when before.
int compare_race_positions(cup_data* cup, race_node* race1, race_node* race2);
