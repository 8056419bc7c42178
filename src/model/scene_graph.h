// The penguin's scene graph: named nodes in a tree, each with a local
// transform and its inverse, optionally a unit sphere (shaped into an
// ellipsoid by the transforms above it) and a material. Built once by the
// model script; joints are reset and rotated every frame.
//
//   create_material("white", {1, 1, 1}, {0.3, 0.3, 0.3}, 20);
//   create_transform_node(":", "body");        // full name ":body"
//   create_sphere_node(":body", "belly", 1.0); // full name ":body:belly"
//   scale_node(":body:belly", {0, 0, 0}, {0.35, 0.4, 0.45});
//   set_node_material(":body:belly", "white");
//   draw_scene_graph(":body");
//
// Node names are full names (":parent:child"); ":" stands for "no parent"
// where a parent is expected. The operations return an empty string on
// success and otherwise the message to report; they change nothing then.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/math.h"

// Empty node and material tables and the blue default material; called by
// the model loader before the model script runs (and by tests between
// cases).
void reset_scene_graph();

std::string create_transform_node(const std::string& parent, const std::string& child);
std::string create_sphere_node(const std::string& parent, const std::string& child, double resolution);

std::string reset_node_transform(const std::string& name);
std::string rotate_node(const std::string& name, char axis, double angle);
std::string translate_node(const std::string& name, const vector3& v);
std::string scale_node(const std::string& name, const point3& origin, const vector3& factors);
std::string transform_node(const std::string& name, const matrix4& m, const matrix4& inverse);

std::string create_material(const std::string& name, const colour4& diffuse, const colour4& specular,
                            double specular_exponent);
std::string set_node_material(const std::string& node, const std::string& material);
std::string set_node_shadow(const std::string& node, const std::string& state);
std::string set_node_eye(const std::string& node, const std::string& side);

// Draws the subtree rooted at the named node with OpenGL
// (scene_graph_draw.cpp). An unknown name is
// fatal ("draw_scene_graph: No such node `%s'").
void draw_scene_graph(const std::string& name);

// The same with every material's colour multiplied by the tint's and its
// alpha set to the tint's (the highlights fade with it): a see-through
// copy for a caller that has set up blending.
void draw_scene_graph_tinted(const std::string& name, const colour4& tint);

// A node's transform and its inverse, so that a caller can put them back
// (reset_node_transform, then transform_node); false for unknown names.
bool get_node_transform(const std::string& name, matrix4* transform, matrix4* inverse);

// Does the polyhedron (world coordinates) touch any sphere of the subtree?
// An unknown name is fatal as for drawing. Reuses one vertex buffer, so it
// does not allocate once that buffer has grown to the largest shape.
bool scene_graph_collides(const std::string& name, const polyhedron& ph);

// Visits the subtree rooted at the named node, parents before children and
// children in creation order, with each node's transform accumulated from
// the identity at the named node (its own transform multiplied on the
// right). An unknown name is fatal as for drawing. Allocates nothing.
struct visited_scene_node {
    const matrix4& to_world;   // the accumulated transform
    bool is_sphere;
    int sphere_divisions;
    bool casts_shadow;
};
using scene_node_visitor = void (*)(const visited_scene_node& node, void* context);
void walk_scene_graph(const std::string& name, scene_node_visitor visit, void* context);

// Whether the name is that of a node (":" is not).
bool scene_node_exists(const std::string& name);

// What a node holds, for tools and tests; nothing for unknown names.
struct scene_node_info {
    matrix4 transform;
    matrix4 inverse_transform;
    int child_count;
    bool is_sphere;
    int sphere_divisions;     // 0 for transform nodes
    std::string material;     // own material's name, empty when inherited
    bool casts_shadow;
    bool is_eye;
    int eye_side;             // 1 right, 0 left
};
std::optional<scene_node_info> inspect_scene_node(const std::string& name);

// The unit sphere of n divisions (3..16) as it is drawn: a fan around the
// north pole, strips between the rings, a fan around the south pole. Every
// vertex is its own normal.
enum sphere_band_kind { sphere_fan, sphere_strip };
struct sphere_band {
    sphere_band_kind kind;
    std::vector<point3> vertices;
};
std::vector<sphere_band> unit_sphere_bands(int divisions);
