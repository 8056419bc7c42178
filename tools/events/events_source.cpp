/*
 * Turns the text of the events source into nested lists of events, cups and races, or throws at
 * the first mistake. The work has two passes. In the first, each entry is checked and added under
 * the event, cup or race written last, so the order of the lines alone decides the nesting. The
 * second walks the finished lists for what a single entry cannot show: an event or cup left empty,
 * and names used twice.
 */
#include "events_source.h"

#include "source_words.h"

#include <set>
#include <stdexcept>

namespace events {

namespace {

// Texts go into the script inside braces: none of these may appear.
void check_text(const std::string& text, const std::string& what, const std::string& where)
{
    if (text.find_first_of("{}\"\\$[]") != std::string::npos)
        throw std::runtime_error(where + ": the " + what + " `" + text + "' holds one of { } \" \\ $ [ ]");
}

void check_name(const std::string& name, const std::string& what, const std::string& where)
{
    if (name.empty()) throw std::runtime_error(where + ": the " + what + " name is empty");
    // The size counts bytes, not letters: in UTF-8 an accented letter uses up two of the 39. A
    // name of exactly 39 bytes passes.
    if (name.size() > max_name_length)
        throw std::runtime_error(where + ": the " + what + " name `" + name + "' is longer than " +
                                 std::to_string(max_name_length) + " characters");
    check_text(name, what + " name", where);
}

// Icons and courses are texture and folder names.
void check_word(const std::string& word, const std::string& what, const std::string& where)
{
    if (word.empty()) throw std::runtime_error(where + ": the " + what + " is empty");
    // These words are written into the script without braces and become parts of file paths, so a
    // blank, a dot or a slash must not get through. The cast is needed because isalnum is
    // undefined for a negative char.
    for (char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            throw std::runtime_error(where + ": the " + what + " `" + word + "' is not letters, digits and `_'");
}

} // namespace

std::vector<event_source> parse_events_source(const std::string& text, const std::string& origin)
{
    std::vector<event_source> out;
    tools::for_each_entry(text, origin, [&](const std::vector<std::string>& w, const std::string& where, int number) {
        const std::string& key = w[0];
        if (key == "event" || key == "cup") {
            if (w.size() != 3) throw std::runtime_error(where + ": `" + key + "' takes a name and an icon");
            check_name(w[1], key, where);
            check_word(w[2], key + " icon", where);
            if (key == "event") {
                // The new event becomes out.back(), where the next cups go. Adding it may move the
                // older ones in memory, so no reference into the list is kept from one entry to
                // the next.
                out.push_back({w[1], w[2], {}});
            } else {
                if (out.empty()) throw std::runtime_error(where + ": a cup before any event");
                out.back().cups.push_back({w[1], w[2], {}});
            }
        } else if (key == "race") {
            if (w.size() < 3) throw std::runtime_error(where + ": `race' takes a course, a name and its weather");
            // A new event has no cups yet, so a race straight after an `event' line is refused and
            // does not fall to the cup before it.
            if (out.empty() || out.back().cups.empty()) throw std::runtime_error(where + ": a race before any cup");
            race_source r;
            r.line = number;
            r.course = w[1];
            check_word(r.course, "course", where);
            r.name = w[2];
            check_name(r.name, "race", where);
            // Sunny is also the default, so the value in r.conditions cannot tell whether a
            // condition was written; without this flag `sunny night' would pass as night.
            bool conditions_given = false;
            for (std::size_t i = 3; i < w.size(); ++i) {
                const std::string& o = w[i];
                const int c = o == "sunny" ? 0 : o == "cloudy" ? 1 : o == "night" ? 2 : -1;
                if (c >= 0) {
                    if (conditions_given) throw std::runtime_error(where + ": the race's conditions are given twice");
                    conditions_given = true;
                    r.conditions = c;
                } else if (o == "mirrored") r.mirrored = true;
                else if (o == "windy") r.windy = true;
                else if (o == "snowing") r.snowing = true;
                else throw std::runtime_error(where + ": unknown race option `" + o + "'");
            }
            out.back().cups.back().races.push_back(r);
        } else if (key == "about") {
            if (w.size() != 2) throw std::runtime_error(where + ": `about' takes one text");
            if (out.empty() || out.back().cups.empty() || out.back().cups.back().races.empty())
                throw std::runtime_error(where + ": `about' before any race");
            check_text(w[1], "description", where);
            out.back().cups.back().races.back().description = w[1];
        } else {
            throw std::runtime_error(where + ": unknown entry `" + key + "'");
        }
    });
    // The screens expect every event to hold a cup and every cup a race;
    // events, cups and races are found (and their results saved) by name,
    // so names are unique where they are looked up.
    std::set<std::string> event_names;
    for (const event_source& e : out) {
        if (!event_names.insert(e.name).second) throw std::runtime_error(origin + ": two events named `" + e.name + "'");
        if (e.cups.empty()) throw std::runtime_error(origin + ": event `" + e.name + "' has no cups");
        // Starts empty for each event, so two events may each have a cup of the same name; race
        // names are likewise compared within one cup only.
        std::set<std::string> cup_names;
        for (const cup_source& c : e.cups) {
            if (!cup_names.insert(c.name).second)
                throw std::runtime_error(origin + ": two cups named `" + c.name + "' in event `" + e.name + "'");
            if (c.races.empty()) throw std::runtime_error(origin + ": cup `" + c.name + "' has no races");
            std::set<std::string> race_names;
            for (const race_source& r : c.races)
                if (!race_names.insert(r.name).second)
                    throw std::runtime_error(origin + ":" + std::to_string(r.line) + ": two races named `" + r.name +
                                             "' in cup `" + c.name + "'");
        }
    }
    return out;
}

} // namespace events
