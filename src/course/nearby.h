// Trees and items near a point, for the racer's collision and collection
// tests: a grid of cells over the course, filled from the placed instances
// the first time it is asked after a course was loaded or mirrored. The
// answers are exactly those of a scan over every instance, in instance
// order, at the cost of the few cells around the point.
#pragma once

#include <vector>

// Indices (into get_trees() / get_items()) of the instances whose base lies
// within their own diameter / 2 + reach of (x, z), horizontally, in
// ascending order. `out` is cleared first; reusing one vector keeps the
// calls free of allocation.
void trees_within_reach(double x, double z, double reach, std::vector<int>& out);
void items_within_reach(double x, double z, double reach, std::vector<int>& out);
