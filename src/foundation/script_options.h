// The options of a script command (kiv_fog -on -mode linear -start 5) as a
// table, and the one walk that reads a command's words with it from left to
// right:
//
//     const script_option options[] = {
//         option_flag("-on", fog.on, true),
//         option_number("-start", fog.start),
//         option_tuple({"-colour", "-color"}, fog.colour),
//     };
//     const option_walk walk = walk_script_options(interp, std::span(argv, argc).subspan(1), options,
//                                                  {.unknown_warning = "kiv_fog: unrecognized parameter `%s'"});
//
// A table lives on the stack beside what it sets, and neither it nor the
// walk allocates anything of its own. Each option applies as soon as it is
// read, so a walk that ends early leaves the options before it applied.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include <tcl.h>

// An option's name and another it answers to.
struct option_names {
    constexpr option_names(const char* name) : name(name) {}
    constexpr option_names(const char* name, const char* alias) : name(name), alias(alias) {}
    const char* name;
    const char* alias = nullptr;
};

// The words a choice accepts and the number each sets (its position when
// there are no numbers), compared exactly or ignoring case.
struct option_choices {
    std::span<const char* const> names;
    std::span<const int> values = {};
    bool ignore_case = false;
};

struct script_option;

// Applies an option: `value` is null for one that takes none. Returns null
// when it applied, else the text its failure hands back ("" for none).
using option_apply = const char* (*)(const script_option& option, Tcl_Interp* interp, const char* value);

// One entry of a table, made by the option_... functions below.
struct script_option {
    option_names names;
    bool takes_value = true;
    option_apply apply = nullptr;
    void* target = nullptr;                  // what a typed option sets
    const void* call = nullptr;              // what option_call runs
    int count = 0;                           // a tuple's length; the value a flag sets
    const option_choices* choices = nullptr;
    const char* error = "";                  // the text a bad value hands back
    bool* seen = nullptr;                    // made true when the option applies

    // The text a bad value of a typed option hands back to the walk's caller.
    constexpr script_option failing_with(const char* text) const
    {
        script_option o = *this;
        o.error = text;
        return o;
    }
    // `flag` becomes true whenever the option applies.
    constexpr script_option marking(bool& flag) const
    {
        script_option o = *this;
        o.seen = &flag;
        return o;
    }
};

// ------------------------------------------------------------- typed options
// Values are read by Tcl's parsers, which leave their message for a bad one
// in the interpreter given to the walk.

// Takes no value; sets the flag to `value`.
script_option option_flag(option_names names, bool& flag, bool value = true);
// A number (Tcl_GetDouble), stored as it is or as a float.
script_option option_number(option_names names, double& number);
script_option option_number(option_names names, float& number);
// A list of exactly n numbers (script_get_double_tuple, _float_, _int_);
// a bad one may leave the first elements changed, as those do.
script_option option_tuple(option_names names, double* out, int n);
script_option option_tuple(option_names names, float* out, int n);
script_option option_tuple(option_names names, int* out, int n);
template <class T, std::size_t N>
script_option option_tuple(option_names names, T (&out)[N])
{
    return option_tuple(names, out, static_cast<int>(N));
}
template <class T, std::size_t N>
script_option option_tuple(option_names names, std::array<T, N>& out)
{
    return option_tuple(names, out.data(), static_cast<int>(N));
}
// Any word, kept as it is.
script_option option_text(option_names names, const char*& text);
script_option option_text(option_names names, std::string& text);
// One of the choices' words; any other is a bad value.
script_option option_choice(option_names names, int& target, const option_choices& choices);
script_option option_choice(option_names, int&, const option_choices&&) = delete;   // kept by address
// 1 when the value is "yes" in any case, else 0.
script_option option_yes_no(option_names names, int& target);
// Takes a value and does nothing with it.
script_option option_ignored(option_names names);

// ------------------------------------------------------------ called options

// Runs call(interp, value), which returns like option_apply. The callable
// (a lambda, say) is kept by address: name it before the table.
template <class Call>
script_option option_call(option_names names, const Call& call)
{
    script_option o{names};
    o.call = &call;
    o.apply = [](const script_option& self, Tcl_Interp* interp, const char* value) -> const char* {
        return (*static_cast<const Call*>(self.call))(interp, value);
    };
    return o;
}
template <class Call>
script_option option_call(option_names, const Call&&) = delete;   // it would not outlive the table

// The same for an option that takes no value: call(interp, nullptr).
template <class Call>
script_option option_action(option_names names, const Call& call)
{
    script_option o = option_call(names, call);
    o.takes_value = false;
    return o;
}
template <class Call>
script_option option_action(option_names, const Call&&) = delete;

// ---------------------------------------------------------------- the walk

struct option_rules {
    // A printf format taking the word: an unknown word is warned about with
    // it at level 20 and skipped alone. Without one, it ends the walk.
    const char* unknown_warning = nullptr;
    // A last word with nothing after it ends the walk unread, whatever it is.
    bool lone_last_word_ignored = false;
    // The message of a bad value goes after what earlier options left in the
    // result, where Tcl's parsers would replace it.
    bool keep_result = false;
};

// How a walk ended.
struct option_walk {
    enum ending { done, unknown_option, missing_value, bad_value };
    ending end = done;
    const char* option = nullptr;   // the word it ended on, unless done
    const char* error = "";         // of a bad value: the text it handed back

    bool ok() const { return end == done; }
};

// Reads the words left to right: each names an option of the table, which
// takes the word after it as its value if it takes one.
option_walk walk_script_options(Tcl_Interp* interp, std::span<const char* const> words,
                                std::span<const script_option> options, const option_rules& rules = {});

// Runs parse, one of Tcl's parsers that replace the interpreter's result,
// and puts what the result held before in front of what it left (copying
// it only when there is something to keep).
template <class Parse>
auto keeping_result(Tcl_Interp* interp, Parse parse)
{
    if (interp == nullptr || *Tcl_GetStringResult(interp) == '\0') return parse();
    Tcl_Obj* earlier = Tcl_DuplicateObj(Tcl_GetObjResult(interp));
    Tcl_IncrRefCount(earlier);
    Tcl_ResetResult(interp);
    const auto status = parse();
    Tcl_AppendObjToObj(earlier, Tcl_GetObjResult(interp));
    Tcl_SetObjResult(interp, earlier);
    Tcl_DecrRefCount(earlier);
    return status;
}
