/*
 * Parses the words of a script command by pairing each caller variable with a function that knows
 * its type. The option_... functions build the table entries, and walk_script_options finds the
 * entry for each word and calls its apply function with the entry itself, which leads back to the
 * variable. Entries hold addresses and own nothing, so targets and choices must outlive the walk.
 * Success is a null pointer all the way up; any text, even an empty one, is a failure.
 */
#include "foundation/script_options.h"

#include <cstring>

#include "foundation/diag.h"
#include "foundation/script.h"

namespace {

// The cast is unchecked: T must be the type whose address typed() stored, so an apply function and
// its target have to be paired correctly where the entry is made.
template <class T>
T& target_of(const script_option& option)
{
    return *static_cast<T*>(option.target);
}

bool matches(const char* word, const char* name, bool ignore_case)
{
    return (ignore_case ? string_cmp_no_case(word, name) : std::strcmp(word, name)) == 0;
}

// ------------------------------------------------ what the typed options do
// Each returns null when it applied, else the option's own text.

const char* apply_flag(const script_option& option, Tcl_Interp*, const char*)
{
    target_of<bool>(option) = option.count != 0;
    return nullptr;
}

template <class T>
const char* apply_number(const script_option& option, Tcl_Interp* interp, const char* value)
{
    double number;
    // Parsing goes into a local, so a bad word leaves the target as it was.
    if (Tcl_GetDouble(interp, value, &number) != TCL_OK) return option.error;
    target_of<T>(option) = static_cast<T>(number);
    return nullptr;
}

// The target is the first of option.count elements; the parser is a template argument so that one
// body serves all three element types.
template <class T, int (*get)(Tcl_Interp*, const char*, T*, int)>
const char* apply_tuple(const script_option& option, Tcl_Interp* interp, const char* value)
{
    return get(interp, value, &target_of<T>(option), option.count) == TCL_OK ? nullptr : option.error;
}

template <class Text>
const char* apply_text(const script_option& option, Tcl_Interp*, const char* value)
{
    // For const char* only the pointer is kept, so the command's words must outlive its use;
    // std::string takes a copy.
    target_of<Text>(option) = value;
    return nullptr;
}

const char* apply_choice(const script_option& option, Tcl_Interp*, const char* value)
{
    const option_choices& c = *option.choices;
    for (std::size_t k = 0; k < c.names.size(); k++) {
        if (matches(value, c.names[k], c.ignore_case)) {
            // With no values the third name sets 2; with values {4, 8, 16} it sets 16. A values
            // list must be at least as long as names.
            target_of<int>(option) = c.values.empty() ? static_cast<int>(k) : c.values[k];
            return nullptr;
        }
    }
    return option.error;
}

const char* apply_yes_no(const script_option& option, Tcl_Interp*, const char* value)
{
    // A misspelt word counts as 0 and is not reported as a bad value.
    target_of<int>(option) = string_cmp_no_case(value, "yes") == 0 ? 1 : 0;
    return nullptr;
}

const char* apply_nothing(const script_option&, Tcl_Interp*, const char*) { return nullptr; }

template <class T>
script_option typed(option_names names, T& target, option_apply apply, int count = 0)
{
    script_option o{names};
    o.apply = apply;
    o.target = &target;
    o.count = count;
    return o;
}

const script_option* find_option(std::span<const script_option> options, const char* word)
{
    for (const script_option& o : options) {
        // The first matching entry wins, and case counts. The alias is tested first because strcmp
        // can't take null.
        if (matches(word, o.names.name, false) || (o.names.alias && matches(word, o.names.alias, false))) return &o;
    }
    return nullptr;
}

}  // namespace

script_option option_flag(option_names names, bool& flag, bool value)
{
    script_option o = typed(names, flag, apply_flag, value ? 1 : 0);
    o.takes_value = false;
    return o;
}

script_option option_number(option_names names, double& number) { return typed(names, number, apply_number<double>); }
script_option option_number(option_names names, float& number) { return typed(names, number, apply_number<float>); }

script_option option_tuple(option_names names, double* out, int n)
{
    return typed(names, *out, apply_tuple<double, script_get_double_tuple>, n);
}

script_option option_tuple(option_names names, float* out, int n)
{
    return typed(names, *out, apply_tuple<float, script_get_float_tuple>, n);
}

script_option option_tuple(option_names names, int* out, int n)
{
    return typed(names, *out, apply_tuple<int, script_get_int_tuple>, n);
}

script_option option_text(option_names names, const char*& text) { return typed(names, text, apply_text<const char*>); }
script_option option_text(option_names names, std::string& text) { return typed(names, text, apply_text<std::string>); }

script_option option_choice(option_names names, int& target, const option_choices& choices)
{
    script_option o = typed(names, target, apply_choice);
    o.choices = &choices;
    return o;
}

script_option option_yes_no(option_names names, int& target) { return typed(names, target, apply_yes_no); }

script_option option_ignored(option_names names)
{
    script_option o{names};
    // takes_value stays true, so the walk also swallows the word after it.
    o.apply = apply_nothing;
    return o;
}

option_walk walk_script_options(Tcl_Interp* interp, std::span<const char* const> words,
                                std::span<const script_option> options, const option_rules& rules)
{
    for (std::size_t i = 0; i < words.size(); i++) {
        const char* word = words[i];
        const bool has_value = i + 1 < words.size();
        // This comes before the lookup, so under this rule even a final flag such as -on is not
        // applied, and the walk still ends as done.
        if (!has_value && rules.lone_last_word_ignored) break;

        const script_option* option = find_option(options, word);
        if (option == nullptr) {
            if (rules.unknown_warning == nullptr) return {option_walk::unknown_option, word};
            print_warning(20, rules.unknown_warning, word);
            // Only this word is skipped: in "-foo 5" the 5 is looked up as an option next.
            continue;
        }
        const char* value = nullptr;
        if (option->takes_value) {
            if (!has_value) return {option_walk::missing_value, word};
            // The next word is the value whatever it looks like: "-start -on" hands "-on" to
            // -start.
            value = words[++i];
        }
        const auto apply = [&] { return option->apply(*option, interp, value); };
        const char* failure = rules.keep_result ? keeping_result(interp, apply) : apply();
        if (failure != nullptr) return {option_walk::bad_value, word, failure};
        // Reached only on success, so a bad value leaves the mark unset.
        if (option->seen != nullptr) *option->seen = true;
    }
    return {};
}
