/*
 * Turns the Tcl data scripts into the event tree and the open course list, then answers which cups
 * the player has completed and which comes next. A chain of parsers, event to cups to races, fills
 * local records, and each is moved into its parent list only once it has parsed without error. The
 * first error message travels back up through one shared string to the command. Progress questions
 * read player and difficulty through a function pointer that must be set beforehand.
 */
#include "race/course_mgr.h"

#include <algorithm>
#include <iterator>

#include "foundation/diag.h"
#include "foundation/script.h"
#include "foundation/script_options.h"
#include "render/textures.h"
#include "race/save.h"

namespace {

struct course_mgr_module {
    bool initialised = false;
    linked_list<event_data> events;
    linked_list<open_course_data> open_courses;
};

// The state is made on the first call and never deleted, so no destructor for it runs at exit, and
// code that runs during static initialisation can already call this.
course_mgr_module& module()
{
    static course_mgr_module* state = new course_mgr_module;
    return *state;
}

race_context_source context_source = nullptr;

// Asks the source anew on each call, so the answer follows the game as player, difficulty or race
// change.
race_context current_context()
{
    check_assertion(context_source != nullptr, "no race context source");
    return context_source();
}

void check_initialised()
{
    check_assertion(module().initialised, "course_mgr module not initialized");
}

// Indexed by the race_sunny to race_night values, and also the words that -conditions accepts, so
// the order here must follow those constants.
constexpr const char* condition_names[] = {"sunny", "cloudy", "night"};

// The fixed wording of one command's errors: prefix, message, newline, usage.
struct command_text {
    const char* prefix;
    const char* usage;
};

constexpr command_text events_text{"Error in call to kiv_events: ", "Usage: kiv_events { list of event data }"};
constexpr command_text open_courses_text{"Error in call to kiv_open_courses: ",
                                         "Usage: kiv_open_courses { list of open courses }"};
constexpr command_text conditions_text{"Error in call to kiv_get_race_conditions: ",
                                       "Usage: kiv_get_race_conditions"};

// Returns TCL_ERROR so that a callback can report and leave in one statement. The cast on the
// final null matters: the call is variadic, and Tcl looks for a null char pointer to find the end.
int command_error(Tcl_Interp* interp, const command_text& text, const std::string& message)
{
    Tcl_AppendResult(interp, text.prefix, message.c_str(), "\n", text.usage, (char*)nullptr);
    return TCL_ERROR;
}

// Parsing stops at the first error, whose message (without the command's
// prefix and usage) is left here.
using parse_error = std::string;

bool fail(parse_error& error, std::string message)
{
    error = std::move(message);
    return false;
}

std::string no_data(std::string_view option, const char* where)
{
    return "No data supplied for " + std::string(option) + " in " + where + " data";
}

constexpr option_choices condition_choices{condition_names, {}, true};

// Fills `race` as the options are read, so after a false return it may be half filled; parse_races
// then drops it. Name and description may be left out, while the course and the three requirements
// may not.
bool parse_race(Tcl_Interp* interp, const char* text, race_data& race, parse_error& error)
{
    const script_list words(text);
    if (!words.ok()) return fail(error, "race data is not a list");

    bool has_course = false, has_herring = false, has_time = false, has_score = false;
    const script_option options[] = {
        option_text("-course", race.course).marking(has_course),
        option_text("-name", race.name),
        option_text("-description", race.description),
        option_tuple("-herring", race.herring_req)
            .failing_with("Value for -herring is not a list or has the wrong number of elements")
            .marking(has_herring),
        option_tuple("-time", race.time_req)
            .failing_with("Value for -time is not a list or hsa the wrong number of elements")
            .marking(has_time),
        option_tuple("-score", race.score_req)
            .failing_with("Value for -score is not a list or has the wrong number of elements")
            .marking(has_score),
        option_yes_no("-mirrored", race.mirrored),
        option_choice("-conditions", race.conditions, condition_choices)
            .failing_with("Invalid value for -conditions in race data"),
        option_yes_no("-windy", race.windy),
        option_yes_no("-snowing", race.snowing),
    };
    const option_walk walk = walk_script_options(interp, words.elements(), options);
    if (walk.end == option_walk::unknown_option) {
        return fail(error, "unrecognized option `" + std::string(walk.option) + "' in race data");
    }
    if (walk.end == option_walk::missing_value) return fail(error, no_data(walk.option, "race"));
    if (!walk.ok()) return fail(error, walk.error);

    if (!has_course) return fail(error, "No course specified in race data");
    if (!(has_herring && has_time && has_score)) {
        return fail(error, "Must specify requirement for herring, time, and score.");
    }
    return true;
}

bool parse_races(Tcl_Interp* interp, const char* text, linked_list<race_data>& races, parse_error& error)
{
    const script_list elements(text);
    if (!elements.ok()) return fail(error, "Race data is not a list in event data");
    for (int i = 0; i < elements.size(); i++) {
        race_data race;
        if (!parse_race(interp, elements[i], race, error)) return false;
        list_append(&races, std::move(race));
    }
    return true;
}

bool parse_cup(Tcl_Interp* interp, const char* text, cup_data& cup, parse_error& error)
{
    const script_list words(text);
    if (!words.ok()) return fail(error, "cup data is not a list");

    // Starts as null and so doubles as the mark that -icon was given. Binding has to wait until
    // the walk is over, because the name it is bound under may come after -icon.
    const char* icon = nullptr;
    bool has_name = false, has_races = false;
    // Null tells the walk that the value was accepted, and a non-null string that it failed; that
    // string can be empty because parse_races has already stored the message. Emptying the list
    // first makes a repeated -races replace the earlier races.
    const auto races = [&](Tcl_Interp* in, const char* value) -> const char* {
        cup.races = linked_list<race_data>();
        return parse_races(in, value, cup.races, error) ? nullptr : "";   // the error is in `error`
    };
    const script_option options[] = {
        option_text("-name", cup.name).marking(has_name),
        option_text("-icon", icon),
        option_call("-races", races).marking(has_races),
    };
    const option_walk walk = walk_script_options(interp, words.elements(), options);
    if (walk.end == option_walk::unknown_option) {
        return fail(error, "Unrecognized argument `" + std::string(walk.option) + "'");
    }
    if (walk.end == option_walk::missing_value) return fail(error, no_data(walk.option, "cup"));
    // Copying walk.error here, as parse_race does, could replace the message that the nested
    // parser has already left in `error`.
    if (!walk.ok()) return false;

    if (!has_name) return fail(error, "Must specify a name in cup data");
    if (icon == nullptr) return fail(error, "Must specify an icon texture in cup data");
    if (!has_races) return fail(error, "Must specify a race list in cup data");
    bind_texture(cup.name, icon);  // a missing texture only leaves the cup without its icon
    return true;
}

bool parse_cups(Tcl_Interp* interp, const char* text, linked_list<cup_data>& cups, parse_error& error)
{
    const script_list elements(text);
    if (!elements.ok()) return fail(error, "Cup data is not a list in event data");
    for (int i = 0; i < elements.size(); i++) {
        cup_data cup;
        if (!parse_cup(interp, elements[i], cup, error)) return false;
        list_append(&cups, std::move(cup));
    }
    return true;
}

// Works as parse_cup does, one level up. The nested parsers all write to the same `error`, so a
// failure in a single race ends the whole event with that race's message.
bool parse_event(Tcl_Interp* interp, const char* text, event_data& event, parse_error& error)
{
    const script_list words(text);
    if (!words.ok()) return fail(error, "event data is not a list");

    const char* icon = nullptr;
    bool has_name = false, has_cups = false;
    const auto cups = [&](Tcl_Interp* in, const char* value) -> const char* {
        event.cups = linked_list<cup_data>();
        return parse_cups(in, value, event.cups, error) ? nullptr : "";   // the error is in `error`
    };
    const script_option options[] = {
        option_text("-name", event.name).marking(has_name),
        option_text("-icon", icon),
        option_call("-cups", cups).marking(has_cups),
    };
    const option_walk walk = walk_script_options(interp, words.elements(), options);
    if (walk.end == option_walk::unknown_option) {
        return fail(error, "Unrecognized argument `" + std::string(walk.option) + "'");
    }
    if (walk.end == option_walk::missing_value) return fail(error, no_data(walk.option, "event"));
    if (!walk.ok()) return false;

    if (!has_name) return fail(error, "Must specify a name in event data");
    if (icon == nullptr) return fail(error, "Must specify an icon texture in event data");
    if (!has_cups) return fail(error, "Must specify a cup list in event data");
    bind_texture(event.name, icon);
    return true;
}

// Serves both kiv_open_courses and parse_open_course_options. When -par_time is absent the record
// keeps the value it came with, which is 120 for a fresh one.
bool parse_open_course(Tcl_Interp* interp, const char* text, open_course_data& course, parse_error& error)
{
    const script_list words(text);
    if (!words.ok()) return fail(error, "open course data is not a list");

    bool has_course = false, has_name = false;
    const script_option options[] = {
        option_text("-course", course.course).marking(has_course),
        option_text("-name", course.name).marking(has_name),
        option_text("-description", course.description),
        option_number("-par_time", course.par_time).failing_with("Invalid value for -par_time in open course data"),
    };
    const option_walk walk = walk_script_options(interp, words.elements(), options);
    if (walk.end == option_walk::unknown_option) {
        return fail(error, "unrecognized option `" + std::string(walk.option) + "' in open course data");
    }
    // A -par_time at the very end with no value is forgiven. For `-course c -name n -par_time` the
    // walk stops with c and n already read, the warning names 120, and the required options are
    // still checked below.
    if (walk.end == option_walk::missing_value && std::string_view(walk.option) == "-par_time") {
        print_warning(100, "No data supplied for -par_time in open course data.  Using %g seconds.", course.par_time);
    } else if (walk.end == option_walk::missing_value) {
        return fail(error, no_data(walk.option, "open course"));
    } else if (!walk.ok()) {
        return fail(error, walk.error);
    }

    if (!has_course) return fail(error, "No course specified in open course data");
    if (!has_name) return fail(error, "No name specified in open course data");
    return true;
}

int events_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    check_initialised();
    linked_list<event_data>& events = module().events;
    if (argc != 2) return command_error(interp, events_text, "Incorrect number of arguments");
    const script_list elements(argv[1]);
    if (!elements.ok()) return command_error(interp, events_text, "Argument is not a list");

    parse_error error;
    // Tests for stored events, not for an earlier call, so an empty list may be followed by
    // another call. A call after a filled one goes on to the clear below and drops the first
    // call's events too.
    if (events.count != 0) {
        error = "kiv_events has already been called; it can only be called once.";
    } else {
        // An empty `error` means no failure so far, so a parser that returns false must leave some
        // text in it, or the loop would carry on.
        for (int i = 0; i < elements.size() && error.empty(); i++) {
            event_data event;
            if (parse_event(interp, elements[i], event, error)) list_append(&events, std::move(event));
        }
    }
    if (error.empty()) return TCL_OK;
    events.clear();  // a broken event tree is never half used
    return command_error(interp, events_text, error);
}

// Each element gets a fresh record, so a par time does not carry over to the next course. With
// three courses of which the second is bad, the first stays listed and the third is never parsed.
int open_courses_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    check_initialised();
    if (argc != 2) return command_error(interp, open_courses_text, "Wrong number of arguments");
    const script_list elements(argv[1]);
    if (!elements.ok()) return command_error(interp, open_courses_text, "Argument is not a list");

    for (int i = 0; i < elements.size(); i++) {
        open_course_data course;
        parse_error error;
        if (!parse_open_course(interp, elements[i], course, error)) {
            return command_error(interp, open_courses_text, error);
        }
        list_append(&module().open_courses, std::move(course));
    }
    return TCL_OK;
}

// Sets the result to the name of the current race's conditions.
int get_race_conditions_cb(ClientData, Tcl_Interp* interp, int argc, const char*[])
{
    if (argc != 1) return command_error(interp, conditions_text, "Incorrect number of arguments");
    const int conditions = current_context().conditions;
    check_assertion(conditions >= race_sunny && conditions <= race_night, "invalid race conditions");
    Tcl_SetObjResult(interp, Tcl_NewStringObj(condition_names[conditions], -1));
    return TCL_OK;
}

// Returns the first match from the head, so of two entries with equal names the later one is not
// found. The node still belongs to the list and must not be used after a clear.
template <class T, class Match>
list_elem<T>* find_node(const linked_list<T>& list, Match match)
{
    for (list_elem<T>* node = list_head(&list); node != nullptr; node = list_next(node)) {
        if (match(node->data)) return node;
    }
    return nullptr;
}

// The position of a node in its list, or -1.
template <class T>
int position_of(const linked_list<T>& list, const list_elem<T>* wanted)
{
    // Nodes are compared by address, so entries with equal names keep separate positions. A null
    // or a node from another list is never met, which gives -1.
    int position = 0;
    for (list_elem<T>* node = list_head(&list); node != nullptr; node = list_next(node), position++) {
        if (node == wanted) return position;
    }
    return -1;
}

}  // namespace

void init_course_manager()
{
    check_assertion(!module().initialised, "Attempt to initialize course manager twice");
    module().initialised = true;
}

void reset_course_manager()
{
    module().events.clear();
    module().open_courses.clear();
    module().initialised = false;
}

// Needs neither init_course_manager nor the stored lists: the record goes to the caller's
// `course`, which is reset first so that old values cannot survive.
bool parse_open_course_options(Tcl_Interp* interp, const std::string& options, open_course_data* course,
                               std::string* error)
{
    *course = {};
    parse_error message;
    if (parse_open_course(interp, options.c_str(), *course, message)) return true;
    *error = message;
    return false;
}

void register_course_manager_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_open_courses", open_courses_cb);
    register_script_command(interp, "kiv_events", events_cb);
    register_script_command(interp, "kiv_get_race_conditions", get_race_conditions_cb);
}

linked_list<event_data>* get_event_list() { return &module().events; }

linked_list<open_course_data>* get_open_course_list() { return &module().open_courses; }

event_node* find_event(std::string_view name)
{
    return find_node(module().events, [&](const event_data& e) { return e.name == name; });
}

cup_node* find_cup(event_data* event, std::string_view name)
{
    check_assertion(event != nullptr, "null event");
    return find_node(event->cups, [&](const cup_data& c) { return c.name == name; });
}

void set_race_context_source(race_context_source source) { context_source = source; }

// Looks up the saved cup name for the current player, event and difficulty among the event's cups.
// Null has two causes, no saved entry or a saved name the event does not hold, and the callers
// below treat both as nothing completed.
cup_node* get_last_completed_cup(event_data* event)
{
    check_assertion(event != nullptr, "null event");
    std::string saved;
    const race_context context = current_context();
    if (!get_saved_cup_completion(*context.player_name, event->name, context.difficulty, &saved)) {
        return nullptr;
    }
    cup_node* cup = find_cup(event, saved);
    if (cup == nullptr) print_warning(10, "Couldn't find saved cup `%s'", saved.c_str());
    return cup;
}

// With cups A, B, C and B saved as the last, A gives 0 <= 1 and B gives 1 <= 1, both true, while C
// gives 2 <= 1, false. A cup from outside the event has position -1 and is refused.
bool is_cup_complete(event_data* event, cup_node* cup)
{
    const cup_node* last = get_last_completed_cup(event);
    if (last == nullptr) return false;
    const int position = position_of(event->cups, cup);
    return position >= 0 && position <= position_of(event->cups, last);
}

bool is_cup_next(event_data* event, cup_node* cup)
{
    cup_node* last = get_last_completed_cup(event);
    const cup_node* next = last == nullptr ? list_head(&event->cups) : list_next(last);
    // `next` is null for an event without cups or once the last cup is done; without the null test
    // a null `cup` would then count as next.
    return next != nullptr && cup == next;
}

// Races at positions 0 and 2 give 2, and the same two swapped give -2. Both must belong to the
// cup, as a -1 in the subtraction would look like a real distance.
int compare_race_positions(cup_data* cup, race_node* race1, race_node* race2)
{
    check_assertion(race1 != nullptr && race2 != nullptr, "race is null");
    check_assertion(cup != nullptr, "null data");
    const int first = position_of(cup->races, race1);
    const int second = position_of(cup->races, race2);
    check_assertion(first >= 0 && second >= 0, "race1 or race2 aren't races in the cup");
    return second - first;
}
