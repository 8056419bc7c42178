// Tree and item types declared by course scripts, and the trees and items
// that kiv_trees places from a tree image whose pixel colours name the
// types. Trees are obstacles; items are herring, decorations and invisible
// reset points. Everything here lives until the next course load.
//
// The instance arrays are grouped by type in type order and, within a type,
// in image scan order: the instances of type k follow those of types
// 0..k-1, as many as type k's count.
#pragma once

#include <optional>
#include <span>
#include <string>

#include <tcl.h>

#include "foundation/math.h"

constexpr int max_tree_types = 31;
constexpr int max_item_types = 127;
constexpr int max_trees = 8191;
constexpr int max_items = 8191;

struct tree_type {
    std::string name;             // also the binding name of its texture
    double diameter = 2.0;
    double height = 4.5;
    double size_variance = 0.5;
    polyhedron shape;             // for collisions
    std::optional<std::string> texture_name;
    int num_trees = 0;
    unsigned char colour[3] = {255, 255, 255};
};

struct item_type {
    std::string name;             // also the binding name of its texture
    std::optional<std::string> texture_name;  // absent only for reset points
    double diameter = 0.8;
    double height = 0.5;
    double above_ground = 0.0;
    unsigned char colour[3] = {255, 255, 255};
    bool nocollect = false;
    bool reset_point = false;
    int num_items = 0;
    bool use_normal = false;
    vector3 normal = {0, 1, 0};   // unit length; meaningful when use_normal
};

struct tree_instance {
    point3 position;              // y is the surface height at (x, z)
    vector3 normal;               // always (0, 1, 0)
    double height;
    double diameter;
    int tree_type;
};

struct item_instance {
    point3 position;              // y is the surface height plus the type's above_ground
    vector3 normal;               // always (0, 1, 0)
    double height;
    double diameter;
    int item_type;
    int collectable;              // 1 can be collected, 0 collected, -1 never
    int drawable;                 // 0 for reset points
};

// Registers kiv_tree_props, kiv_item_spec, kiv_trees and the legacy
// kiv_tree_size, kiv_tree_tex and kiv_tree_poly (called by
// register_course_load_commands).
void register_tree_commands(Tcl_Interp* interp);

// Course-load housekeeping: forget the placed trees and items; release every
// type (unbinding its texture) and the legacy tree type.
void reset_tree_and_item_counts();
void release_tree_and_item_types();

// Reflects every tree and item left to right (x becomes width - x) and puts
// it back on the surface, which must already be mirrored. Reflecting back
// restores the positions exactly.
void mirror_trees_and_items(double course_width);

std::span<tree_instance> get_trees();
int get_num_trees();
int get_num_tree_types();
const polyhedron& get_tree_polyhedron(int type);
const std::string& get_tree_name(int type);

std::span<item_instance> get_items();
int get_num_items();
std::span<const item_type> get_item_types();
int get_num_item_types();
const std::string& get_item_name(int type);
