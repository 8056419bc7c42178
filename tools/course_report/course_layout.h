// The layout of a generated course measured from its files alone
// (course.tcl, terrain.rgb, trees.rgb): how far and how often the herring
// line swings, how wide the open lane around it is, how long the longest
// straight rock wall runs and how long the line is split around an island.
// The course report prints these for every course; the generator's tests
// and its engineer judge new courses by them.
//
// Positions are metres: x across (0 at the course's first grid column) and
// d = -z down the course (0 at the start row).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace course_layout {

enum class thing_kind { herring, reset_point, flag, tree };

struct thing {
    double x = 0, d = 0;
    thing_kind kind = thing_kind::tree;
};

struct course_files {
    double width = 0, length = 0;             // the whole course
    double play_width = 0, play_length = 0;   // centred across, from the top
    int nx = 0, ny = 0;                       // terrain grid points
    std::vector<unsigned char> rock;          // 1 where grid point i + j * nx is rock
    std::vector<thing> things;                // what trees.rgb places

    double grid_x(int i) const { return i * width / (nx - 1); }
    double grid_d(int j) const { return j * length / (ny - 1); }
    bool is_rock(int i, int j) const { return rock[static_cast<std::size_t>(j) * nx + i] != 0; }
};

// Reads the course folder. The colours of trees.rgb are those the course's
// kiv_tree_props and kiv_item_spec lines give (each pixel takes the kind
// nearest its colour, as the game places them); a course that declares
// none uses the generator's colours. Throws std::runtime_error naming the
// file and what is wrong: a missing or unreadable file, no kiv_course_dim
// line, a terrain or tree image too small to map onto the course.
course_files read_course_files(const std::filesystem::path& course_dir);

// Every figure is taken over the play length. The herring line is the
// herring of both kinds in order down the course.
//
// swing: max x - min x of the herring, leaving out the first and last 20 m;
//   swing_avg the same of each herring's moving average (the mean x of the
//   herring within 20 m of it in d), which a half-pipe's weave leaves flat.
// lane: in every grid row with a herring within 2 m in d, the open stretch
//   around the nearest such herring's x, up to the half cell of the first
//   rock grid point or 1 m of a tree standing within 1 m of the row in d
//   (the course's edges when nothing stops it); the median over rows.
// turns: direction changes of the moving average, each counted once it
//   has come back 4 m from the last extreme.
// straight_wall: each row's boundaries between rock and open grid points
//   are chained down the course (a boundary continues the nearest one of
//   the same side in the row above within 1.5 m). The longest stretch in d
//   of a chain whose points all lie within 2 m (perpendicular) of their
//   least-squares line, found by growing a window and dropping its first
//   point when it stops fitting: every stretch counted truly fits.
// fork: a row is split when, across the play area (widened to the lane
//   when the lane reaches past it), two open runs at least 4 m wide, each
//   holding herring or a reset point within 15 m in d, have a blocked run
//   at least 3 m wide between them. Blocked are rock half cells, 1 m
//   around each tree of the row and the snow between its trees at most
//   4 m apart. The longest run of split rows with lapses of at most 6 m,
//   from its first row to its last; fork_at is its first row.
struct layout_figures {
    double swing = 0;
    double swing_avg = 0;
    double lane = 0;
    double swing_ratio = 0;    // swing_avg / lane (0 without a lane)
    int turns = 0;
    double straight_wall = 0;
    double fork = 0;
    double fork_at = 0;        // 0 without a split
};

layout_figures measure_layout(const course_files& course);

// "course=NAME swing_m=.. swing_avg_m=.. lane_m=.. swing_ratio=.. turns=N
// straight_wall_m=.. fork_m=.. fork_at_m=.." with one decimal.
std::string report_line(const std::string& name, const layout_figures& figures);

}  // namespace course_layout
