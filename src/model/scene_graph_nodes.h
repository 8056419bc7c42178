// The scene graph's nodes and materials as its two halves share them: the
// tree kept by scene_graph.cpp and drawn by scene_graph_draw.cpp. Nothing
// else includes this.
#pragma once

#include <string>

#include "foundation/math.h"

constexpr int min_sphere_divisions = 3;
constexpr int max_sphere_divisions = 16;
constexpr int num_sphere_lists = max_sphere_divisions - min_sphere_divisions + 1;

struct scene_material {
    std::string name;
    colour4 diffuse;
    colour4 specular;
    double specular_exponent;
};

struct scene_node {
    scene_node* parent = nullptr;
    scene_node* next_sibling = nullptr;
    scene_node* first_child = nullptr;
    bool is_sphere = false;
    int sphere_divisions = 0;
    const scene_material* material = nullptr;   // null: the parent's is used
    bool casts_shadow = true;
    bool is_eye = false;
    int eye_side = 0;
    matrix4 transform = identity_matrix();
    matrix4 inverse_transform = identity_matrix();
    std::string full_name;
};

// The node a drawing or collision request names; an unknown name is fatal
// ("draw_scene_graph: No such node `%s'").
const scene_node& scene_graph_node_to_visit(const std::string& name);

// The material of nodes with none above them.
const scene_material& scene_graph_default_material();
