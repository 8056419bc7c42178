/*
 * Lets Tcl scripts ask for the current race's conditions, read from game_state at the moment of
 * the call and returned as a lower-case word.
 */
#include "screens/course_mgr.h"

#include "foundation/diag.h"
#include "foundation/script.h"
#include "runtime/game_state.h"

namespace {

// Indexed directly by the conditions value, so the order must follow race_sunny to race_night.
constexpr const char* condition_names[] = {"sunny", "cloudy", "night"};

// Sets the result to the name of the current race's conditions.
int get_race_conditions_cb(ClientData, Tcl_Interp* interp, int argc, const char*[])
{
    // argc counts the command's own name, so 1 means no arguments.
    if (argc != 1) {
        Tcl_AppendResult(interp, "Error in call to kiv_get_race_conditions: ", "Incorrect number of arguments", "\n",
                         "Usage: kiv_get_race_conditions", (char*)nullptr);
        return TCL_ERROR;
    }
    const int conditions = game_state.current_race.conditions;
    check_assertion(conditions >= race_sunny && conditions <= race_night, "invalid race conditions");
    Tcl_SetObjResult(interp, Tcl_NewStringObj(condition_names[conditions], -1));
    return TCL_OK;
}

}  // namespace

void register_course_manager_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_get_race_conditions", get_race_conditions_cb);
}
