// The events the player competes in, as the team writes them
// (tools/events/events.txt): events of cups of races, each race naming
// its course and the weather it is run in, but no requirements. The
// events tool races every one of them and writes data/events.tcl with the
// requirements those races justify.
//
// Source syntax: one entry per line, `#` starts a comment, words are
// separated by blanks, a text with blanks is written in double quotes.
//
//   event "<name>" <icon>            a new event; its icon texture
//   cup "<name>" <icon>              a new cup of the last event
//   race <course> "<name>" [sunny|cloudy|night] [mirrored] [windy] [snowing]
//                                    a new race of the last cup (sunny
//                                    unless said otherwise)
//   about "<text>"                   the last race's description
//
// Names are what the player reads and what saved games store, so they are
// at most 39 characters; names and texts may not hold the characters
// { } " \ $ [ ], which the script would read as its own.
#pragma once

#include <string>
#include <vector>

namespace events {

struct race_source {
    std::string course, name, description;
    int conditions = 0;   // 0 sunny, 1 cloudy, 2 night
    bool mirrored = false, windy = false, snowing = false;
    int line = 0;         // where it was written, for messages
};

struct cup_source {
    std::string name, icon;
    std::vector<race_source> races;
};

struct event_source {
    std::string name, icon;
    std::vector<cup_source> cups;
};

constexpr std::size_t max_name_length = 39;

// Parses a source; throws std::runtime_error with "<origin>:<line>: ..."
// for an unknown entry, a missing or bad word, a cup before any event or
// a race before any cup, a name too long or with a character the script
// cannot hold, an event without cups, a cup without races, or two events,
// two cups of an event or two races of a cup of one name.
std::vector<event_source> parse_events_source(const std::string& text, const std::string& origin);

} // namespace events
