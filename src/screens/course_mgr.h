// The course manager's script commands. For now only
// kiv_get_race_conditions, which course scripts use to pick their lighting
// and fog for the race being loaded.
#pragma once

#include <tcl.h>

// Registers kiv_get_race_conditions.
void register_course_manager_commands(Tcl_Interp* interp);
