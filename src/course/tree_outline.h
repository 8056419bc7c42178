// The part of a tree's rectangle worth drawing. Most of a tree's picture
// is clear sky, and a software renderer pays for every pixel it paints,
// clear or not; so a tree is drawn as a strip of trapezoids that holds
// every texel its picture shows and as little else as a few triangles can.
#pragma once

#include <array>
#include <span>
#include <vector>

constexpr int max_outline_bands = 6;

// Bands of equal height from the foot of the picture (t = 0) to its top
// (t = 1); at each band edge k, the texture s of the left and right side.
struct tree_outline {
    int bands = 1;
    std::array<float, max_outline_bands + 1> left{}, right{};
};

// A tree's picture: RGBA texels, rows from the foot up.
struct tree_picture {
    std::span<const unsigned char> rgba;
    int width = 0, height = 0;
};

// The whole rectangle, for a picture with nothing clear to leave out.
tree_outline whole_tree_rectangle();

// The outline of at most `max_bands` bands that costs least, counting its
// area (in rectangles) and `triangle_cost` for each of its triangles:
// every texel with alpha of one half or more lies inside it, with a margin
// for the texels filtering and the smaller mipmaps spread around them.
tree_outline fit_tree_outline(const tree_picture& picture, int max_bands, double triangle_cost);

// The same for several cuts of one picture, each band count fitted once.
struct outline_cut {
    int max_bands;
    double triangle_cost;
};
std::vector<tree_outline> fit_tree_outlines(const tree_picture& picture, std::span<const outline_cut> cuts);

// Its area, in rectangles of the picture's size.
double outline_area(const tree_outline& outline);
