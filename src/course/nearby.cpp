/*
 * Answers radius queries over trees and items from two cached grids, one for each kind. A query
 * first checks that its grid still matches the current course and instance array and rebuilds it
 * if not. It then scans the cells that the largest instance could reach from, applies the exact
 * distance test to their members and sorts the hits. The grids are shared, unguarded state, so
 * calls must not overlap between threads.
 */
#include "course/nearby.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "course/course_load.h"
#include "course/trees.h"

namespace {

constexpr double cell_size = 4.0;   // metres

// Instances bucketed by the cell of their base point, stored compactly:
// the instances of cell c are members[first[c] .. first[c + 1]).
struct bucket_grid {
    // The zero count alone forces a build at the first query, as empty instance lists return
    // before the check.
    unsigned generation = ~0u;
    const void* source = nullptr;
    std::size_t count = 0;
    int columns = 0, rows = 0;
    double max_radius = 0;
    std::vector<int> first;
    std::vector<int> members;
};

struct nearby_state {
    bucket_grid trees;
    bucket_grid items;
};
nearby_state state;

int column_of(const bucket_grid& g, double x)
{
    // Positions off the course fall into the border cells. Queries clamp the same way, so such
    // instances are still found.
    return std::clamp(static_cast<int>(std::floor(x / cell_size)), 0, g.columns - 1);
}

int row_of(const bucket_grid& g, double z)
{
    // The course runs towards negative z, so z = -10 lies in row 2.
    return std::clamp(static_cast<int>(std::floor(-z / cell_size)), 0, g.rows - 1);
}

template <typename Instance>
void rebuild(bucket_grid& g, std::span<const Instance> instances)
{
    double width, length;
    get_course_dimensions(&width, &length);
    g.generation = get_course_generation();
    g.source = instances.data();
    g.count = instances.size();
    // At least one cell, or the clamps above would get an upper bound below 0.
    g.columns = std::max(1, static_cast<int>(std::ceil(width / cell_size)));
    g.rows = std::max(1, static_cast<int>(std::ceil(length / cell_size)));
    g.max_radius = 0;

    std::vector<int> cell_of(instances.size());
    g.first.assign(static_cast<std::size_t>(g.columns) * g.rows + 1, 0);
    for (std::size_t k = 0; k < instances.size(); k++) {
        const Instance& in = instances[k];
        cell_of[k] = column_of(g, in.position.x) + row_of(g, in.position.z) * g.columns;
        // Counted one place ahead, so that the running sum below turns counts into starts: cells
        // holding 2, 0 and 1 instances give first = 0, 2, 2, 3.
        g.first[cell_of[k] + 1]++;
        g.max_radius = std::max(g.max_radius, in.diameter / 2);
    }
    for (std::size_t c = 1; c < g.first.size(); c++) g.first[c] += g.first[c - 1];

    // Filling in instance order keeps every cell's members ascending.
    g.members.resize(instances.size());
    // A copy of the starts serves as write positions, as first itself must stay intact for the
    // queries.
    std::vector<int> next(g.first.begin(), g.first.end() - 1);
    for (std::size_t k = 0; k < instances.size(); k++) g.members[next[cell_of[k]]++] = static_cast<int>(k);
}

template <typename Instance>
void within_reach(bucket_grid& g, std::span<const Instance> instances, double x, double z, double reach,
                  std::vector<int>& out)
{
    out.clear();
    if (instances.empty()) return;
    // Instances moved in place are noticed only if the course generation changes too.
    if (g.generation != get_course_generation() || g.source != instances.data() || g.count != instances.size()) {
        rebuild(g, instances);
    }

    // Widened by the largest radius, since a big instance can reach the point from a cell farther
    // off than a small one.
    const double r = g.max_radius + reach;
    const int c0 = column_of(g, x - r), c1 = column_of(g, x + r);
    // Rows grow as z falls, so z + r gives the first row: z = -10 with r = 3 covers rows 1 to 3.
    const int r0 = row_of(g, z + r), r1 = row_of(g, z - r);
    for (int row = r0; row <= r1; row++) {
        for (int col = c0; col <= c1; col++) {
            const int cell = col + row * g.columns;
            for (int m = g.first[cell]; m < g.first[cell + 1]; m++) {
                const Instance& in = instances[g.members[m]];
                const double dx = x - in.position.x, dz = z - in.position.z;
                const double limit = in.diameter / 2 + reach;
                // Compares squares to avoid a root; an instance exactly at the limit counts as
                // within reach.
                if (dx * dx + dz * dz <= limit * limit) out.push_back(g.members[m]);
            }
        }
    }
    // Cells are visited row by row, so hits from different cells come out of instance order.
    std::sort(out.begin(), out.end());
}

}  // namespace

void trees_within_reach(double x, double z, double reach, std::vector<int>& out)
{
    const std::span<tree_instance> trees = get_trees();
    within_reach(state.trees, std::span<const tree_instance>(trees.data(), trees.size()), x, z, reach, out);
}

void items_within_reach(double x, double z, double reach, std::vector<int>& out)
{
    const std::span<item_instance> items = get_items();
    within_reach(state.items, std::span<const item_instance>(items.data(), items.size()), x, z, reach, out);
}
