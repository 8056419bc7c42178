// Courses from recipes. A recipe is a short text file (one per course,
// tools/content/courses/<name>.recipe) giving the seed, the size and slope
// and, section by section down the course, its character: where the line
// swings, where it runs over ice or through rock, where rolls and kickers
// throw the racer into the air, where trees close in. The generator turns
// it into the course's elevation, terrain and tree images and the
// course.tcl that loads them.
//
// Recipe syntax: one setting per line, `#` starts a comment, words are
// separated by blanks, a value with blanks is written in double quotes.
//
//   name <dir>                 course directory under courses/
//   title "<text>"             shown to the player (kiv_course_name)
//   author "<text>"
//   description "<text>"       a line for race lists (written as a comment)
//   seed <n>
//   size <width> <length>      metres: the play area; the course around it
//                              is `margin` wider on each side and
//                              `runout` longer at the bottom
//   margin <m>   runout <m>    (defaults 8 and 60)
//   cell <across> <along>      target metres per grid cell (default 1 1.5)
//   angle <degrees>            mean slope of the line
//   corridor <m>               half width of the smooth lane the line runs in
//   lane_varies <fraction>     how much the lane narrows and widens along the
//                              course (default 0.25; 0 keeps it even)
//   bank <height> <run>        banks rising beside the lane (metres, metres)
//   bank_turns <factor>        banks the lane in the turns, its outside
//                              higher the tighter the turn (default 0)
//   wall <height>              walls at the course's sides; their foot
//                              wanders with the mountain
//   swing <m> <wavelength>     how far and how often the line swings across
//                              the mountain: most turns are S-bends of about
//                              that size, some long sweepers
//   min_radius <m>             tightest bend (the line is eased to keep it)
//   rockiness <0..1>           outcrops on the banks and beyond (default 0.5)
//   treeline <m>               trees thin out above this distance from the
//                              top (default 0: no tree line)
//   herring <spacing>          metres between herring on the line
//   resets <spacing>           metres between reset points
//   trees <density> <spacing>  0..1 and the spacing of the tree lattice
//   mix <type> <weight> ...    tree species: spruce snowy_fir pine bare_tree
//   conditions <c> ...         sunny cloudy night: the ones it suits
//   par <seconds>              the time a good run takes (for race lists)
//   intro waddle|look|hop      Kiv's start animation (default waddle)
//   jump_flags yes|no          red flags either side of every jump's lip
//                              (default no)
//
// Sections, from and to in metres down the play area:
//
//   roll <from> <to> <height>          a hump across the course
//   kicker <from> <to> <height>        a ramp ending in a drop: air time
//   pitch <from> <to> <degrees>        steeper (or flatter, negative)
//   ice <from> <to>                    the lane turns to ice
//   rock <from> <to> <gap>             a rock band across the course,
//                                      with a gap of that half width on
//                                      the line (0: no gap)
//   gate <from> <to> <half width>      trees close in to a narrow gate
//   slalom <from> <to> <wavelength>    tighter swings, flags on the turns
//   forest <from> <to> <density>       denser trees
//   open <from> <to> <half width>      a wide open bowl, trees kept back
//   moguls <from> <to> <height>        a field of bumps over the whole width
//   halfpipe <from> <to> <depth>       the lane curves up into walls that
//                                      deep; the herring weave wall to wall
//   crest <from> <to> <depth>          the lane runs along a ridge top, its
//                                      sides falling that deep into gullies
//   table <from> <to> <height>         a table-top: ramp, flat deck, landing
//   drop <from> <to> <height>          a step down: the slope falls away
//                                      that far at once and stays lower
//   crevasse <from> <to> <depth>       a flat-bottomed trench across the
//                                      course, rock at its floor
//   icefield <from> <to> <width>       ice beyond the lane too, that many
//                                      metres past its edge
//   fork <from> <to> <width> [rock|forest]
//                                      the lane splits round an island of
//                                      rock (the default) or forest: a long
//                                      line bulging that far towards the
//                                      course's middle, with every herring,
//                                      and a short, narrower line with one
//                                      in three; they part over the first
//                                      25 m and meet over the last
//   straight <from> <to>               the line runs straight; the turn
//                                      after it is a tight one
//   boulders <from> <to> <density>     boulders strewn beside the line
//   outcrops <from> <to> <rockiness>   more (or less) rock than the course's
//                                      rockiness
//
// Snow courses need about 31 degrees to run well once they wind: a turn
// lengthens the path, so the slope along it is less than the course's.
#pragma once

#include "content.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace content {

struct course_section {
    std::string kind;
    double from = 0, to = 0;
    double value = 0;
    std::string word;   // a fork's island: rock or forest
};

struct course_recipe {
    std::string name, title, author, description;
    std::uint32_t seed = 1;
    double play_width = 50, play_length = 400;
    double margin = 8, runout = 60;
    double cell_across = 1.0, cell_along = 1.5;
    double angle = 29;
    double corridor = 6;
    double bank_height = 2.5, bank_run = 10;
    double wall_height = 6;
    double swing = 6, wavelength = 150;
    double min_radius = 45;
    double herring_spacing = 6;
    double reset_spacing = 70;
    double tree_density = 0.5, tree_spacing = 4;
    std::vector<std::pair<std::string, double>> tree_mix;
    std::vector<std::string> conditions;
    double par_time = 0;
    std::string intro = "waddle";   // the start animation: waddle, look or hop
    bool jump_flags = false;
    double lane_varies = 0.25;      // how much the lane narrows and widens
    double bank_turns = 0;          // banking in the turns
    double treeline = 0;            // metres from the top where trees thin out
    double rockiness = 0.5;         // outcrops beside the lane, 0..1
    std::vector<course_section> sections;
};

// Parses a recipe; throws std::runtime_error with "<origin>:<line>: ..."
// for an unknown setting, a missing or bad value, or a section outside the
// play area.
course_recipe parse_course_recipe(const std::string& text, const std::string& origin);

// What the generator measured on its own course, for the header of
// course.tcl and for the tests: a point mass sliding down the line.
struct jump_report {
    double distance = 0;   // metres down the course where it left the ground
    double air_time = 0;   // seconds
    double height = 0;     // highest point above the ground, metres
    double speed = 0;      // at take-off, m/s
};

struct course_report {
    int nx = 0, ny = 0;
    double width = 0, length = 0;     // the whole course
    double elevation_scale = 0;
    int base_height = 0;
    double angle = 0;                 // as written for kiv_angle
    int herring = 0, resets = 0, trees = 0, flags = 0;
    double line_time = 0;             // seconds down the line
    double min_speed = 0, max_speed = 0, mean_speed = 0;
    std::vector<jump_report> jumps;
};

struct generated_course {
    std::vector<output_file> files;   // courses/<name>/{elev,terrain,trees}.rgb, course.tcl
    course_report report;
};

generated_course generate_course(const course_recipe& recipe);

// One job per *.recipe file in `recipe_dir`, in name order (none when the
// directory is empty or not given).
std::vector<content_job> course_jobs(const std::filesystem::path& recipe_dir);

} // namespace content
