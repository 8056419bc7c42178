#include "course/quadtree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/diag.h"

namespace {

// Positions of a node, children, edges and corners. A node of level L has
// half-side h = 2^L and covers (xorg .. xorg + 2h) x (zorg .. zorg + 2h)
// in grid units: x a column, z a row, east +x, south +z.
enum position { centre = 0, east_pos, north_east, north_pos, north_west, west_pos, south_west, south_pos, south_east };
enum edge { east = 0, north = 1, west = 2, south = 3 };
// Children and corners: 0 north-east, 1 north-west, 2 south-west, 3 south-east.

constexpr int position_offset[9][2] = {{1, 1}, {2, 1}, {2, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}};

constexpr float terrain_boost_factor = 0.15f;    // times side squared
constexpr float terrain_edge_error = 0.1f;       // times side squared
constexpr double forced_vertex_range = 100;      // metres
constexpr double near_range = 20;                // metres, where errors count triple
constexpr float prune_threshold = 25;
constexpr int settling_updates = 10;
constexpr int max_levels = 32;

// Heights: centre, then the east, north, west and south edge midpoints.
constexpr int height_of_edge(int e) { return 1 + e; }

// The two edge vertices a node owns; its north and west vertices are its
// neighbours' south and east ones under other names.
struct owned_edge {
    int edge;
    int slot;            // in errors, dependants and forced
    int pos;             // its position in the node
    int children[2];     // the node's children beside it
    int across[2];       // the neighbour's children beside it
    int corners[2];      // its ends
};
constexpr owned_edge owned_edges[2] = {
    {east, 0, east_pos, {0, 3}, {1, 2}, {0, 3}},
    {south, 1, south_pos, {2, 3}, {0, 1}, {2, 3}},
};

struct quad_node {
    std::array<std::unique_ptr<quad_node>, 4> children;
    std::array<float, 5> heights{};
    // 0: east vertex, 1: south vertex, 2..5: children 0..3.
    std::array<float, 6> errors{};
    float min_y = 0, max_y = 0;
    // Bits 0..3 edge vertices east, north, west, south; bits 4..7 children.
    std::uint8_t enabled = 0;
    // Enabled children (here or next door) that need the east (0) and the
    // south (1) vertex.
    std::array<int, 2> dependants{};
    bool is_static = false;
    // A new node gets the terrain rules of compute_errors at its first use.
    bool dirty = true;
    // The east (0) or south (1) vertex stays near the eye because the
    // terrain changes there.
    std::array<bool, 2> forced{};

    bool edge_enabled(int e) const { return (enabled & (1u << e)) != 0; }
    bool child_enabled(int i) const { return (enabled & (16u << i)) != 0; }
};

// Where a node sits; built on the way down, never stored.
struct node_context {
    const node_context* parent = nullptr;
    quad_node* node = nullptr;
    int child_index = 0;
    int level = 0;
    int xorg = 0, zorg = 0;
    std::array<float, 4> corners{};   // NE, NW, SW, SE

    int half() const { return 1 << level; }
};

struct quadtree_module {
    std::unique_ptr<quad_node> root;
    node_context root_context;
    quadtree_grid grid;
    float threshold = 100;
    point3 view{};                    // grid units for x and z, world y
    const view_frustum* frustum = nullptr;
    std::vector<std::uint32_t> indices;
    std::size_t index_count = 0;
    index_range range;
};

quadtree_module tree;

// ------------------------------------------------------------ contexts

node_context child_context(const node_context& parent, int i)
{
    const int h = parent.half();
    const std::array<float, 5>& ht = parent.node->heights;
    const std::array<float, 4>& c = parent.corners;
    node_context child;
    child.parent = &parent;
    child.node = parent.node->children[i].get();
    child.child_index = i;
    child.level = parent.level - 1;
    switch (i) {
    case 0:
        child.xorg = parent.xorg + h, child.zorg = parent.zorg;
        child.corners = {c[0], ht[2], ht[0], ht[1]};
        break;
    case 1:
        child.xorg = parent.xorg, child.zorg = parent.zorg;
        child.corners = {ht[2], c[1], ht[3], ht[0]};
        break;
    case 2:
        child.xorg = parent.xorg, child.zorg = parent.zorg + h;
        child.corners = {ht[0], ht[3], c[2], ht[4]};
        break;
    default:
        child.xorg = parent.xorg + h, child.zorg = parent.zorg + h;
        child.corners = {ht[1], ht[0], ht[4], c[3]};
        break;
    }
    return child;
}

// The error of leaving out the child in quadrant i, from the node's own
// heights: how far the centre and corner stray from the two edges beside
// the corner.
float quadrant_error(const quad_node& n, const std::array<float, 4>& c, int i)
{
    return std::abs(n.heights[0] + c[i] - (n.heights[height_of_edge(i)] + n.heights[height_of_edge((i + 1) % 4)])) / 4;
}

// A new node whose heights are interpolated from the context's corners;
// the context now points at it.
std::unique_ptr<quad_node> make_node(node_context& ctx)
{
    auto n = std::make_unique<quad_node>();
    const std::array<float, 4>& c = ctx.corners;
    n->heights = {(c[0] + c[1] + c[2] + c[3]) / 4, (c[0] + c[3]) / 2, (c[0] + c[1]) / 2, (c[1] + c[2]) / 2,
                  (c[2] + c[3]) / 2};
    for (int i = 0; i < 4; i++) n->errors[2 + i] = quadrant_error(*n, c, i);
    n->min_y = std::min({c[0], c[1], c[2], c[3]});
    n->max_y = std::max({c[0], c[1], c[2], c[3]});
    ctx.node = n.get();
    return n;
}

void create_child(node_context& parent, int i)
{
    node_context child = child_context(parent, i);
    parent.node->children[i] = make_node(child);
}

// ------------------------------------------------------------ neighbours

// Child index of the neighbour across `e` at the same level, and whether
// that neighbour is a sibling (same parent).
int neighbour_child_index(int e, int own) { return own ^ 1 ^ (2 * (e & 1)); }
bool neighbour_is_sibling(int e, int own) { return ((e - own) & 2) != 0; }

quad_node* find_neighbour(int e, const node_context& ctx)
{
    if (ctx.parent == nullptr) return nullptr;
    const int index = neighbour_child_index(e, ctx.child_index);
    if (neighbour_is_sibling(e, ctx.child_index)) return ctx.parent->node->children[index].get();
    quad_node* across = find_neighbour(e, *ctx.parent);
    return across != nullptr ? across->children[index].get() : nullptr;
}

void activate_child(const node_context& ctx, int i);

// Enables the vertex on edge e of the node and, through its neighbour, the
// same vertex under its other name there. With `count`, the enabling child
// is counted among the vertex's dependants.
void activate_edge_vertex(const node_context& ctx, int e, bool count)
{
    quad_node& n = *ctx.node;
    if (n.edge_enabled(e) && !count) return;
    n.enabled |= static_cast<std::uint8_t>(1u << e);
    if (count && e == east) n.dependants[0]++;
    if (count && e == south) n.dependants[1]++;

    // Up to the common ancestor, remembering the way down on the other side.
    std::array<int, max_levels> path;
    int depth = 0;
    const node_context* up = &ctx;
    while (true) {
        if (up->parent == nullptr) return;   // the edge of the whole tree
        path[depth++] = neighbour_child_index(e, up->child_index);
        if (neighbour_is_sibling(e, up->child_index)) break;
        up = up->parent;
    }

    // Down again, making sure the path exists.
    std::array<node_context, max_levels> chain;
    const node_context* at = up->parent;
    for (int k = depth - 1; k >= 0; k--) {
        activate_child(*at, path[k]);
        chain[k] = child_context(*at, path[k]);
        at = &chain[k];
    }
    quad_node& alias = *at->node;
    alias.enabled |= static_cast<std::uint8_t>(1u << (e ^ 2));
    if (count && e == north) alias.dependants[1]++;
    if (count && e == west) alias.dependants[0]++;
}

void activate_child(const node_context& ctx, int i)
{
    quad_node& n = *ctx.node;
    if (n.child_enabled(i)) return;
    n.enabled |= static_cast<std::uint8_t>(16u << i);
    activate_edge_vertex(ctx, i, true);
    activate_edge_vertex(ctx, (i + 1) % 4, true);
    if (!n.children[i]) {
        node_context child = child_context(ctx, i);
        n.children[i] = make_node(child);
    }
}

void on_child_deactivated(const node_context& ctx, int i)
{
    quad_node& n = *ctx.node;
    n.enabled &= static_cast<std::uint8_t>(~(16u << i));
    if (i == 2 || i == 3) {
        n.dependants[1]--;
    } else if (quad_node* north_node = find_neighbour(north, ctx)) {
        north_node->dependants[1]--;
    }
    if (i == 0 || i == 3) {
        n.dependants[0]--;
    } else if (quad_node* west_node = find_neighbour(west, ctx)) {
        west_node->dependants[0]--;
    }
}

// ------------------------------------------------------------ grid access

bool inside_grid(int x, int z) { return x >= 0 && x < tree.grid.nx && z >= 0 && z < tree.grid.ny; }

int terrain_at(int x, int z)
{
    const int t = tree.grid.terrains[static_cast<std::size_t>(x) + static_cast<std::size_t>(z) * tree.grid.nx];
    check_assertion(t >= 0 && t <= 2, "Invalid terrain type");
    return t;
}

// Whether the positions differ in terrain, counting only pairs inside the grid.
bool terrain_changes(int x0, int z0, int x1, int z1)
{
    return inside_grid(x1, z1) && terrain_at(x0, z0) != terrain_at(x1, z1);
}

double grid_height(int x, int z)
{
    const int i = std::min(x, tree.grid.nx - 1), j = std::min(z, tree.grid.ny - 1);
    return tree.grid.elevations[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * tree.grid.nx];
}

// ------------------------------------------------------------ building

void build_from_heights(node_context& ctx)
{
    quad_node& n = *ctx.node;
    const int h = ctx.half();
    const int nx = tree.grid.nx, ny = tree.grid.ny;
    if (ctx.xorg > nx + 2 || ctx.xorg + 2 * h < -1 || ctx.zorg > ny + 2 || ctx.zorg + 2 * h < -1) return;
    if (ctx.parent != nullptr) activate_child(*ctx.parent, ctx.child_index);

    bool child_dirty = false;
    for (int i = 0; i < 4; i++) {
        if (!n.children[i] && ctx.level > 0) create_child(ctx, i);
        if (!n.children[i]) continue;
        node_context child = child_context(ctx, i);
        build_from_heights(child);
        child_dirty = child_dirty || child.node->dirty;
    }

    // The exact elevations at the five positions of the node.
    bool changed = false;
    for (int k = 0; k < 5; k++) {
        const int p = k == 0 ? centre : 2 * k - 1;   // centre, east, north, west, south
        const auto sample = static_cast<float>(
            grid_height(ctx.xorg + position_offset[p][0] * h, ctx.zorg + position_offset[p][1] * h));
        if (sample != n.heights[k]) {
            n.heights[k] = sample;
            changed = true;
        }
    }
    n.dirty = changed || child_dirty;
    if (n.dirty) {
        for (const node_context* c = &ctx; c != nullptr && !c->node->is_static; c = c->parent) {
            c->node->is_static = true;
        }
    }
}

float compute_errors(const node_context& ctx)
{
    quad_node& n = *ctx.node;
    const int h = ctx.half(), s = 2 * h;
    const std::array<float, 4>& c = ctx.corners;
    const auto side_squared = static_cast<float>(s) * static_cast<float>(s);

    const float diagonal = (ctx.child_index & 1) != 0 ? c[1] + c[3] : c[0] + c[2];
    float result = std::abs(n.heights[0] - diagonal / 2);
    n.min_y = n.max_y = n.heights[0];
    for (float y : c) n.min_y = std::min(n.min_y, y), n.max_y = std::max(n.max_y, y);

    n.errors[0] = std::abs(n.heights[1] - (c[0] + c[3]) / 2);
    n.errors[1] = std::abs(n.heights[4] - (c[2] + c[3]) / 2);

    // Terrain changes along a cell keep the vertices there.
    const int x = ctx.xorg, z = ctx.zorg;
    if (ctx.level == 0 && x < tree.grid.nx && z < tree.grid.ny) {
        check_assertion(x >= 0, "x coordinate is negative");
        check_assertion(z >= 0, "z coordinate is negative");
        const float edge_error = terrain_edge_error * side_squared;
        if (inside_grid(x + 1, z + 2)) {
            n.forced[1] = terrain_changes(x + 1, z + 2, x + 2, z + 2) ||
                          (inside_grid(x + 1, z + 1) && terrain_changes(x + 1, z + 1, x + 2, z + 1));
            if (n.forced[1]) n.errors[0] = std::max(n.errors[0], edge_error);
        }
        if (inside_grid(x + 2, z + 1)) {
            n.forced[0] = terrain_changes(x + 2, z + 1, x + 2, z) ||
                          (inside_grid(x + 3, z + 1) && terrain_changes(x + 3, z + 1, x + 3, z));
            if (n.forced[0]) n.errors[1] = std::max(n.errors[1], edge_error);
        }
    }
    result = std::max({result, n.errors[0], n.errors[1]});
    for (int k = 1; k < 5; k++) n.min_y = std::min(n.min_y, n.heights[k]), n.max_y = std::max(n.max_y, n.heights[k]);

    for (int i = 0; i < 4; i++) {
        if (n.children[i]) {
            const node_context child = child_context(ctx, i);
            n.errors[2 + i] = compute_errors(child);
            n.min_y = std::min(n.min_y, n.children[i]->min_y);
            n.max_y = std::max(n.max_y, n.children[i]->max_y);
        } else {
            n.errors[2 + i] = quadrant_error(n, c, i);
        }
        result = std::max(result, n.errors[2 + i]);
    }

    // A node spanning more than one terrain type keeps its edge vertices.
    bool seen[3] = {false, false, false};
    const int x_end = std::min(x + s, tree.grid.nx - 1), z_end = std::min(z + s, tree.grid.ny - 1);
    int kinds = 0;
    for (int zz = std::max(z, 0); zz <= z_end && kinds < 2; zz++) {
        for (int xx = std::max(x, 0); xx <= x_end && kinds < 2; xx++) {
            const int t = terrain_at(xx, zz);
            if (!seen[t]) seen[t] = true, kinds++;
        }
    }
    if (kinds > 1) {
        const float boost = terrain_boost_factor * side_squared;
        n.errors[0] = std::max(n.errors[0], boost);
        n.errors[1] = std::max(n.errors[1], boost);
        result = std::max(result, boost);
    }
    n.dirty = false;
    return result;
}

// ------------------------------------------------------------ pruning

void clear_dynamic(quad_node& n)
{
    for (auto& child : n.children) {
        if (!child) continue;
        clear_dynamic(*child);
        if (!child->is_static) child.reset();
    }
    n.enabled = 0;
    n.dependants = {0, 0};
    n.dirty = true;
}

bool near_mean(float value, float a, float b) { return std::abs(value - (a + b) / 2) <= 1e-5f; }

// Flattens edges and drops childless nodes of level t whose detail the
// threshold does not need. True when the node itself is to be deleted.
bool prune_level(const node_context& ctx, int t, float threshold)
{
    quad_node& n = *ctx.node;
    if (ctx.level > t) {
        for (int i : {1, 0, 2, 3}) {
            if (!n.children[i]) continue;
            const node_context child = child_context(ctx, i);
            if (prune_level(child, t, threshold)) n.children[i].reset();
        }
        return false;
    }

    const auto s = static_cast<float>(2 * ctx.half());
    const std::array<float, 4>& c = ctx.corners;
    // Edges whose midpoint is not worth keeping lie flat between their ends.
    for (const owned_edge& o : owned_edges) {
        if (n.children[o.children[0]] || n.children[o.children[1]] || n.errors[o.slot] * threshold >= s) continue;
        quad_node* neighbour = find_neighbour(o.edge, ctx);
        if (neighbour != nullptr && (neighbour->children[o.across[0]] || neighbour->children[o.across[1]])) continue;
        const float mid = (c[o.corners[0]] + c[o.corners[1]]) / 2;
        n.heights[height_of_edge(o.edge)] = mid;
        n.errors[o.slot] = 0;
        if (neighbour != nullptr) neighbour->heights[height_of_edge(o.edge ^ 2)] = mid;
        n.dirty = true;
    }

    bool any_child = false;
    for (const auto& child : n.children) {
        if (!child) continue;
        any_child = true;
        if (child->dirty) n.dirty = true;
    }
    if (any_child || ctx.parent == nullptr) return false;
    const bool flat = near_mean(n.heights[1], c[0], c[3]) && near_mean(n.heights[2], c[0], c[1]) &&
                      near_mean(n.heights[3], c[1], c[2]) && near_mean(n.heights[4], c[2], c[3]);
    return flat && s * 1.414213562f > threshold * ctx.parent->node->errors[2 + ctx.child_index];
}

void prune_static(float threshold)
{
    clear_dynamic(*tree.root);
    if (tree.root->dirty) compute_errors(tree.root_context);
    for (int t = 0; t <= tree.root_context.level; t++) prune_level(tree.root_context, t, threshold);
}

// ------------------------------------------------------------ refinement

// The maximum-norm distance in metres from the eye, and the factor by
// which errors count near it.
double distance_factor(double d) { return d < near_range ? 3 : 1; }

bool vertex_needed(int x, float y, int z, float error, bool forced)
{
    const point3& v = tree.view;
    const double d = std::max({std::abs(x - v.x) * std::abs(tree.grid.scale_x), std::abs(y - v.y),
                               std::abs(z - v.z) * std::abs(tree.grid.scale_z)});
    return (forced && d < forced_vertex_range) || d < error * distance_factor(d) * tree.threshold;
}

bool edge_vertex_needed(const node_context& ctx, const owned_edge& o)
{
    const quad_node& n = *ctx.node;
    const int h = ctx.half();
    return vertex_needed(ctx.xorg + position_offset[o.pos][0] * h, n.heights[height_of_edge(o.edge)],
                         ctx.zorg + position_offset[o.pos][1] * h, n.errors[o.slot], n.forced[o.slot]);
}

bool box_needed(int x, int z, int size, float min_y, float max_y, float error)
{
    const int nx = tree.grid.nx, ny = tree.grid.ny;
    // Boxes over the last column or row are always split, so that the part
    // inside the grid is meshed by nodes that end at its border.
    if ((x < nx - 1 && x + size >= nx) || (z < ny - 1 && z + size >= ny)) return true;
    const point3& v = tree.view;
    const double half = size / 2.0;
    const double d = std::max({(std::abs(x + half - v.x) - half) * std::abs(tree.grid.scale_x),
                               std::abs((min_y + max_y) / 2.0 - v.y) - (max_y - min_y) / 2.0,
                               (std::abs(z + half - v.z) - half) * std::abs(tree.grid.scale_z)});
    return d < error * distance_factor(d) * tree.threshold;
}

// Culls the node: outside when it starts in the last column or row (nothing
// of it is inside the grid) or lies outside a frustum plane still in `mask`;
// planes the node is wholly inside leave the mask for its descendants.
box_visibility clip_node(const node_context& ctx, unsigned& mask)
{
    if (ctx.xorg >= tree.grid.nx - 1 || ctx.zorg >= tree.grid.ny - 1) return box_outside;
    if (mask == 0 || tree.frustum == nullptr) return box_inside;
    const quad_node& n = *ctx.node;
    const double sx = tree.grid.scale_x, sz = tree.grid.scale_z;
    const int s = 2 * ctx.half();
    const double x0 = ctx.xorg * sx, x1 = (ctx.xorg + s) * sx, z0 = ctx.zorg * sz, z1 = (ctx.zorg + s) * sz;
    return clip_box(*tree.frustum, {std::min(x0, x1), n.min_y, std::min(z0, z1)},
                    {std::max(x0, x1), n.max_y, std::max(z0, z1)}, mask);
}

void refine_node(const node_context& ctx, float centre_error, unsigned mask)
{
    if (clip_node(ctx, mask) == box_outside) return;
    quad_node& n = *ctx.node;
    if (n.dirty) compute_errors(ctx);

    const int h = ctx.half(), x = ctx.xorg, z = ctx.zorg;
    for (const owned_edge& o : owned_edges) {
        if (!n.edge_enabled(o.edge) && edge_vertex_needed(ctx, o)) activate_edge_vertex(ctx, o.edge, false);
    }

    if (ctx.level > 0) {
        for (int i : {1, 0, 2, 3}) {
            if (n.child_enabled(i)) continue;
            const node_context child = child_context(ctx, i);
            if (box_needed(child.xorg, child.zorg, h, n.min_y, n.max_y, n.errors[2 + i])) activate_child(ctx, i);
        }
        for (int i : {1, 0, 2, 3}) {
            if (!n.child_enabled(i)) continue;
            refine_node(child_context(ctx, i), n.errors[2 + i], mask);
        }
    }

    for (const owned_edge& o : owned_edges) {
        if (!n.edge_enabled(o.edge) || n.dependants[o.slot] != 0 || edge_vertex_needed(ctx, o)) continue;
        n.enabled &= static_cast<std::uint8_t>(~(1u << o.edge));
        if (quad_node* neighbour = find_neighbour(o.edge, ctx)) {
            neighbour->enabled &= static_cast<std::uint8_t>(~(1u << (o.edge ^ 2)));
        }
    }

    if (n.enabled == 0 && ctx.parent != nullptr && !box_needed(x, z, 2 * h, n.min_y, n.max_y, centre_error)) {
        on_child_deactivated(*ctx.parent, ctx.child_index);
    }
}

// ------------------------------------------------------------ emitting

struct triangle_pattern {
    int edge;
    bool edge_on;        // used when the edge vertex is enabled (else disabled)
    int needs_free;      // the child quadrant that must not be enabled, -1: none
    std::uint8_t a, b, c;
};

// The triangles of a node's uncovered area, edge by edge.
constexpr triangle_pattern patterns[] = {
    {east, false, -1, centre, north_east, south_east},
    {east, true, 3, centre, east_pos, south_east},
    {east, true, 0, centre, north_east, east_pos},
    {north, false, -1, centre, north_west, north_east},
    {north, true, 0, centre, north_pos, north_east},
    {north, true, 1, centre, north_west, north_pos},
    {west, false, -1, centre, south_west, north_west},
    {west, true, 1, centre, west_pos, north_west},
    {west, true, 2, centre, south_west, west_pos},
    {south, false, -1, centre, south_east, south_west},
    {south, true, 2, centre, south_pos, south_west},
    {south, true, 3, centre, south_east, south_pos},
};

void emit_triangle(const std::array<int, 9>& gx, const std::array<int, 9>& gz, int a, int b, int c)
{
    // Positions clamped onto the last column or row may collapse.
    const long twice_area = static_cast<long>(gx[b] - gx[a]) * (gz[c] - gz[a]) -
                            static_cast<long>(gz[b] - gz[a]) * (gx[c] - gx[a]);
    if (twice_area == 0) return;
    check_assertion(tree.index_count + 3 <= tree.indices.size(), "terrain index buffer overflow");
    for (int p : {a, b, c}) {
        const std::uint32_t index = static_cast<std::uint32_t>(gx[p] + gz[p] * tree.grid.nx);
        tree.indices[tree.index_count++] = index;
        tree.range.first = std::min(tree.range.first, index);
        tree.range.last = std::max(tree.range.last, index);
    }
}

void emit_node_triangles(const node_context& ctx, unsigned mask)
{
    if (clip_node(ctx, mask) == box_outside) return;
    const quad_node& n = *ctx.node;
    bool all_children = true;
    for (int i = 0; i < 4; i++) {
        if (n.child_enabled(i)) emit_node_triangles(child_context(ctx, i), mask);
        else all_children = false;
    }
    if (all_children) return;

    std::array<int, 9> gx, gz;
    const int h = ctx.half();
    for (int p = 0; p < 9; p++) {
        gx[p] = std::min(ctx.xorg + position_offset[p][0] * h, tree.grid.nx - 1);
        gz[p] = std::min(ctx.zorg + position_offset[p][1] * h, tree.grid.ny - 1);
    }
    for (const triangle_pattern& t : patterns) {
        if (n.edge_enabled(t.edge) != t.edge_on) continue;
        if (t.needs_free >= 0 && n.child_enabled(t.needs_free)) continue;
        emit_triangle(gx, gz, t.a, t.b, t.c);
    }
}

int count_subtree(const quad_node& n)
{
    int count = 1;
    for (const auto& child : n.children) {
        if (child) count += count_subtree(*child);
    }
    return count;
}

unsigned initial_mask(const view_frustum* frustum) { return frustum != nullptr ? all_frustum_planes : 0; }

}  // namespace

void init_course_quadtree(const quadtree_grid& grid, const point3& eye, double detail)
{
    reset_course_quadtree();
    const int nx = grid.nx, ny = grid.ny;
    const std::size_t points = nx > 0 && ny > 0 ? static_cast<std::size_t>(nx) * ny : 0;
    if (points == 0 || grid.elevations.size() < points || grid.terrains.size() < points) {
        debug_message(DEBUG_QUADTREE, "no elevation grid: no terrain");
        return;
    }
    tree.grid = grid;

    // The root's side 2^(level + 1) is at least the larger grid dimension.
    node_context& root_ctx = tree.root_context;
    root_ctx = {};
    root_ctx.level = std::bit_width(static_cast<unsigned>(std::max(nx, ny))) - 1;
    check_assertion(root_ctx.level + 1 < max_levels, "course grid too large");
    debug_message(DEBUG_QUADTREE, "initializing root node");
    tree.root = make_node(root_ctx);
    // At most two triangles per grid cell; zero-area triangles are dropped.
    tree.indices.assign(6 * points, 0);
    tree.index_count = 0;

    build_from_heights(root_ctx);
    debug_message(DEBUG_QUADTREE, "nodes = %d\n", count_nodes());
    const float max_error = compute_errors(root_ctx);
    debug_message(DEBUG_QUADTREE, "max error = %g\n", max_error);
    debug_message(DEBUG_QUADTREE, "Culling unnecessary nodes (detail factor = %d)...\n",
                  static_cast<int>(prune_threshold));
    prune_static(prune_threshold);
    debug_message(DEBUG_QUADTREE, "nodes = %d\n", count_nodes());
    const float pruned_error = compute_errors(root_ctx);
    debug_message(DEBUG_QUADTREE, "max error = %g\n", pruned_error);

    const point3 settle = {static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z)};
    for (int k = 0; k < settling_updates; k++) update_course_quadtree(settle, detail, nullptr);
}

void reset_course_quadtree()
{
    tree.root.reset();
    tree.root_context = {};
    tree.grid = {};
    tree.frustum = nullptr;
    tree.index_count = 0;
    tree.range = {};
}

void update_course_quadtree(const point3& eye, double detail, const view_frustum* frustum)
{
    if (!tree.root) return;
    tree.threshold = static_cast<float>(detail);
    tree.view = {eye.x / tree.grid.scale_x, eye.y, eye.z / tree.grid.scale_z};
    tree.frustum = frustum;
    refine_node(tree.root_context, 0, initial_mask(frustum));
    tree.frustum = nullptr;
}

std::span<const std::uint32_t> collect_course_triangles(const view_frustum* frustum)
{
    tree.index_count = 0;
    tree.range = {std::numeric_limits<std::uint32_t>::max(), 0};
    if (!tree.root) {
        tree.range = {};
        return {};
    }
    tree.frustum = frustum;
    emit_node_triangles(tree.root_context, initial_mask(frustum));
    tree.frustum = nullptr;
    if (tree.index_count == 0) tree.range = {};
    return {tree.indices.data(), tree.index_count};
}

index_range collected_index_range() { return tree.range; }

bool course_quadtree_exists() { return tree.root != nullptr; }

int count_nodes() { return tree.root ? count_subtree(*tree.root) : 0; }
