/*
 * Keeps a tree of named nodes in a table keyed by full name, and changes it through functions that
 * report failure as a message. The table owns the nodes, while the parent, child and sibling links
 * are plain pointers between them. Each change of placement updates a node's transform and its
 * inverse together: walking the tree multiplies the transforms downwards, and the collision test
 * multiplies the inverses to bring a shape into a sphere's own frame. A parent must exist before
 * its children, and a material before the nodes that use it.
 */
#include "model/scene_graph.h"
#include "model/scene_graph_nodes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>

#include "config/config.h"
#include "foundation/containers.h"
#include "foundation/diag.h"

namespace {

// The unique_ptrs keep the address of a node or material fixed even if a table moves its entries,
// which the raw pointers inside scene_node rely on.
struct scene_graph_state {
    hash_table<std::unique_ptr<scene_node>> nodes;
    hash_table<std::unique_ptr<scene_material>> materials;
    scene_material default_material{"", {0, 0, 1, 1}, {0, 0, 0, 1}, 0};
    std::vector<point3> collision_vertices;   // reused by every collision test
};

// Kept for the whole run: drawing holds on to the nodes and materials.
scene_graph_state& graph()
{
    static scene_graph_state* state = new scene_graph_state;
    return *state;
}

scene_node* find_node(const std::string& name)
{
    auto* found = hash_get(graph().nodes, name);
    return found == nullptr ? nullptr : found->get();
}

constexpr const char* no_such_node = "No such node";

// The lookup comes first, so an unknown name returns its message without `change` being run; an
// empty string means that it ran.
template <class Change>
std::string change_node(const std::string& name, Change change)
{
    scene_node* node = find_node(name);
    if (node == nullptr) return no_such_node;
    change(*node);
    return {};
}

std::string create_node(const std::string& parent_name, const std::string& child, bool sphere, int divisions)
{
    scene_node* parent = nullptr;
    if (parent_name != ":") {
        parent = find_node(parent_name);
        if (parent == nullptr) return "Parent node does not exist";
    }
    // A node without a parent gets an empty prefix, so its name starts with one colon and not two.
    std::string full_name = (parent == nullptr ? std::string() : parent->full_name) + ":" + child;
    if (find_node(full_name) != nullptr) return "Child already exists";

    auto node = std::make_unique<scene_node>();
    node->parent = parent;
    node->is_sphere = sphere;
    node->sphere_divisions = divisions;
    node->full_name = full_name;
    if (parent != nullptr) {
        // Goes to the empty link at the end of the list, which keeps siblings in creation order;
        // for a first child that link is first_child itself. The pointer stored here outlives the
        // move below, since only ownership passes to the table.
        scene_node** link = &parent->first_child;
        while (*link != nullptr) link = &(*link)->next_sibling;
        *link = node.get();
    }
    hash_add(graph().nodes, full_name, std::move(node));
    return {};
}

}  // namespace

// The node a drawing or collision request names; unknown names are fatal.
const scene_node& scene_graph_node_to_visit(const std::string& name)
{
    const scene_node* node = find_node(name);
    if (node == nullptr) {
        // ":" means "no parent" and has no transform to start from, so it gets a message of its
        // own.
        check_assertion(name != ":", "node is NULL");
        fatal_error(1, "draw_scene_graph: No such node `%s'", name.c_str());
    }
    return *node;
}

const scene_material& scene_graph_default_material() { return graph().default_material; }

namespace {

// `to_parent_frame` takes world coordinates into the parent's frame.
bool node_collides(const scene_node& node, const matrix4& to_parent_frame, const polyhedron& ph)
{
    // The node's inverse goes on the left: a world point must first be taken into the parent's
    // frame and only then into the node's.
    const matrix4 to_node_frame = matrix_product(node.inverse_transform, to_parent_frame);
    // In its own frame even a stretched sphere is the unit ball, so the polyhedron is moved and
    // the ellipsoid is not. Without polygons there is nothing to test, though the children are
    // still visited.
    if (node.is_sphere && ph.polygons) {
        // One buffer can serve the whole recursion because this node is finished with it before a
        // child overwrites it.
        std::vector<point3>& local = graph().collision_vertices;
        local.resize(ph.vertices.size());
        std::transform(ph.vertices.begin(), ph.vertices.end(), local.begin(),
                       [&](const point3& p) { return transform_point(to_node_frame, p); });
        const std::span<const point3> vertices(local);
        for (const polygon& poly : *ph.polygons) {
            if (polygon_touches_unit_ball(poly, vertices)) return true;
        }
    }
    for (const scene_node* child = node.first_child; child != nullptr; child = child->next_sibling) {
        if (node_collides(*child, to_node_frame, ph)) return true;
    }
    return false;
}

void walk_node(const scene_node& node, const matrix4& parent_to_world, scene_node_visitor visit, void* context)
{
    const matrix4 to_world = matrix_product(parent_to_world, node.transform);
    // The visitor gets a reference to `to_world`, which lives only as long as this call, so a
    // visitor that needs the matrix later must copy it.
    visit({to_world, node.is_sphere, node.sphere_divisions, node.casts_shadow}, context);
    for (const scene_node* child = node.first_child; child != nullptr; child = child->next_sibling) {
        walk_node(*child, to_world, visit, context);
    }
}

}  // namespace

// Destroys the nodes and materials, so pointers to them taken earlier dangle afterwards. The
// collision buffer keeps its capacity, and the default material needs no reset because nothing
// here alters it.
void reset_scene_graph()
{
    scene_graph_state& g = graph();
    g.nodes = {};
    g.materials = {};
}

std::string create_transform_node(const std::string& parent, const std::string& child)
{
    return create_node(parent, child, false, 0);
}

std::string create_sphere_node(const std::string& parent, const std::string& child, double resolution)
{
    // Rounds to the nearest whole number, then clamps while still a double, so a huge product is
    // cut to 16 before the cast to int. A setting of 6 with resolution 1.2 gives 7.2 and so 7;
    // with resolution 0.25 it gives 1.5, rounded to 2 and raised to 3.
    const double divisions = std::floor(config_get_kiv_sphere_divisions() * resolution + 0.5);
    const double clamped = std::clamp(divisions, double{min_sphere_divisions}, double{max_sphere_divisions});
    return create_node(parent, child, true, static_cast<int>(clamped));
}

std::string reset_node_transform(const std::string& name)
{
    return change_node(name, [](scene_node& node) {
        node.transform = identity_matrix();
        node.inverse_transform = identity_matrix();
    });
}

// The new rotation goes on the right of the transform and its opposite on the left of the inverse,
// since the inverse of a product is the product of the inverses in reverse order. The other
// operations keep the pair matched in the same way.
std::string rotate_node(const std::string& name, char axis, double angle)
{
    return change_node(name, [&](scene_node& node) {
        node.transform = matrix_product(node.transform, axis_rotation_matrix(angle, axis));
        node.inverse_transform = matrix_product(axis_rotation_matrix(-angle, axis), node.inverse_transform);
    });
}

std::string translate_node(const std::string& name, const vector3& v)
{
    return change_node(name, [&](scene_node& node) {
        node.transform = matrix_product(node.transform, translation_matrix(v.x, v.y, v.z));
        node.inverse_transform = matrix_product(translation_matrix(-v.x, -v.y, -v.z), node.inverse_transform);
    });
}

std::string scale_node(const std::string& name, const point3& origin, const vector3& factors)
{
    // Checked before anything is built because the inverse divides by each factor: 0.5 is undone
    // by 2, but 0 cannot be undone.
    check_assertion(factors.x != 0 && factors.y != 0 && factors.z != 0, "zero scale factor");
    return change_node(name, [&](scene_node& node) {
        const matrix4 to_origin = translation_matrix(-origin.x, -origin.y, -origin.z);
        const matrix4 back = translation_matrix(origin.x, origin.y, origin.z);
        const matrix4 scaling = scaling_matrix(factors.x, factors.y, factors.z);
        const matrix4 unscaling = scaling_matrix(1 / factors.x, 1 / factors.y, 1 / factors.z);
        node.transform = matrix_product(node.transform, matrix_product(to_origin, matrix_product(scaling, back)));
        node.inverse_transform =
            matrix_product(matrix_product(to_origin, matrix_product(unscaling, back)), node.inverse_transform);
    });
}

// The caller vouches that `inverse` undoes `m`; nothing here checks it. Drawing reads only the
// transform and collision only the inverse, so a mismatched pair would put the visible body and
// the solid one in different places.
std::string transform_node(const std::string& name, const matrix4& m, const matrix4& inverse)
{
    return change_node(name, [&](scene_node& node) {
        node.transform = matrix_product(node.transform, m);
        node.inverse_transform = matrix_product(inverse, node.inverse_transform);
    });
}

// A name already taken keeps its first material. The alpha of both colours is ignored and stored
// as 1.
std::string create_material(const std::string& name, const colour4& diffuse, const colour4& specular,
                            double specular_exponent)
{
    scene_graph_state& g = graph();
    if (hash_get(g.materials, name) != nullptr) return "Material already exists";
    auto material = std::make_unique<scene_material>(scene_material{
        name, {diffuse.r, diffuse.g, diffuse.b, 1}, {specular.r, specular.g, specular.b, 1}, specular_exponent});
    hash_add(g.materials, name, std::move(material));
    return {};
}

std::string set_node_material(const std::string& node_name, const std::string& material_name)
{
    // Both names are looked up before the node is touched, so a wrong material name leaves the
    // previous material in place.
    scene_node* node = find_node(node_name);
    if (node == nullptr) return no_such_node;
    auto* material = hash_get(graph().materials, material_name);
    if (material == nullptr) return "No such material";
    node->material = material->get();
    return {};
}

// Applies to this node alone: walk_node hands the visitor each node's own flag, so switching off a
// parent leaves its children casting.
std::string set_node_shadow(const std::string& name, const std::string& state)
{
    scene_node* node = find_node(name);
    if (node == nullptr) return no_such_node;
    if (state == "on") node->casts_shadow = true;
    else if (state == "off") node->casts_shadow = false;
    else return "Shadow state must be 'on' or 'off'";
    return {};
}

std::string set_node_eye(const std::string& name, const std::string& side)
{
    scene_node* node = find_node(name);
    if (node == nullptr) return no_such_node;
    // Checked before the writes, so a bad side does not mark the node as an eye.
    if (side != "right" && side != "left") return "'eye' must be right or left";
    node->is_eye = true;
    node->eye_side = side == "right" ? 1 : 0;
    return {};
}

// For an unknown name both outputs are left as the caller had them.
bool get_node_transform(const std::string& name, matrix4* transform, matrix4* inverse)
{
    const scene_node* node = find_node(name);
    if (node == nullptr) return false;
    *transform = node->transform;
    *inverse = node->inverse_transform;
    return true;
}

// Starting from the identity treats the named node's parent frame as the world, so transforms of
// nodes above it are not counted. walk_scene_graph starts the same way, which keeps the two in
// agreement.
bool scene_graph_collides(const std::string& name, const polyhedron& ph)
{
    return node_collides(scene_graph_node_to_visit(name), identity_matrix(), ph);
}

void walk_scene_graph(const std::string& name, scene_node_visitor visit, void* context)
{
    walk_node(scene_graph_node_to_visit(name), identity_matrix(), visit, context);
}

bool scene_node_exists(const std::string& name)
{
    return find_node(name) != nullptr;
}

std::optional<scene_node_info> inspect_scene_node(const std::string& name)
{
    const scene_node* node = find_node(name);
    if (node == nullptr) return std::nullopt;
    int children = 0;
    // Counts direct children only, not the whole subtree.
    for (const scene_node* child = node->first_child; child != nullptr; child = child->next_sibling) children++;
    return scene_node_info{node->transform,
                           node->inverse_transform,
                           children,
                           node->is_sphere,
                           node->sphere_divisions,
                           node->material != nullptr ? node->material->name : std::string(),
                           node->casts_shadow,
                           node->is_eye,
                           node->eye_side};
}

// Gives one band per division. For n = 3 the rings lie at 60 and 120 degrees with 6 points each: a
// fan of 8 vertices, a strip of 14 and another fan of 8. The minimum of 3 ensures at least one
// strip between the fans.
std::vector<sphere_band> unit_sphere_bands(int divisions)
{
    check_assertion(divisions >= min_sphere_divisions && divisions <= max_sphere_divisions,
                    "invalid number of sphere subdivisions");
    const int n = divisions;
    const double step = std::numbers::pi / n;
    // Ring `i` lies at latitude angle i * step from the north pole; point
    // `j` of a ring at longitude j * step (2n points around).
    const auto ring_point = [&](int i, int j) {
        const double theta = i * step, phi = j * step;
        return point3{std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
    };

    std::vector<sphere_band> bands;
    bands.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++) {
        sphere_band band;
        if (i == 0) {
            band.kind = sphere_fan;
            band.vertices.push_back({0, 0, 1});
            for (int j = 0; j < 2 * n; j++) band.vertices.push_back(ring_point(1, j));
            // Closes the fan with point 0 itself and not point 2n, whose computed coordinates
            // could differ by rounding and leave a crack.
            band.vertices.push_back(ring_point(1, 0));
        } else if (i == n - 1) {
            band.kind = sphere_fan;
            band.vertices.push_back({0, 0, -1});
            // Longitude runs backwards here so that the triangles wind the same way as in the
            // other bands when seen from outside.
            for (int j = 2 * n; j > 0; j--) band.vertices.push_back(ring_point(i, j));
            band.vertices.push_back(ring_point(i, 0));
        } else {
            band.kind = sphere_strip;
            for (int j = 0; j < 2 * n; j++) {
                band.vertices.push_back(ring_point(i, j));
                band.vertices.push_back(ring_point(i + 1, j));
            }
            band.vertices.push_back(ring_point(i, 0));
            band.vertices.push_back(ring_point(i + 1, 0));
        }
        bands.push_back(std::move(band));
    }
    return bands;
}
