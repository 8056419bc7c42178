// Geometry library: points, vectors, planes, 4x4 matrices, quaternions and
// colours as small value types; a Gaussian-elimination solver; and the
// polygon and polyhedron tests behind collisions.
//
// Conventions: doubles throughout. Matrices are written in column-vector
// notation (p' = M p, translation in column 3) and stored column by column,
// element 4c + r, which is the order OpenGL takes, so `data()` can be handed
// to glLoadMatrixd / glMultMatrixd unchanged. Angles are in degrees and
// rotations are right-handed. Every function is pure unless it is stated to
// change an argument; nothing allocates except building and cloning
// polyhedra.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// ------------------------------------------------------------------ values

struct point2 {
    double x, y;
    bool operator==(const point2&) const = default;
};

// A cell address in a grid.
struct index2 {
    int i, j;
    bool operator==(const index2&) const = default;
};

struct point3 {
    double x, y, z;
    bool operator==(const point3&) const = default;
};

struct vector3 {
    double x, y, z;
    bool operator==(const vector3&) const = default;
};

// The points p with n.p + d = 0 for the unit normal n = (nx, ny, nz);
// n.p + d is the signed distance of p, positive on the side n points to.
struct plane {
    double nx, ny, nz, d;
    bool operator==(const plane&) const = default;
};

// 4x4 homogeneous transform, column-major (element 4c + r).
struct matrix4 {
    std::array<double, 16> e;

    double& operator()(int row, int col) { return e[4 * col + row]; }
    double operator()(int row, int col) const { return e[4 * col + row]; }
    const double* data() const { return e.data(); }
    bool operator==(const matrix4&) const = default;
};

// A rotation as a unit quaternion, Hamilton convention, w the scalar part.
struct quaternion {
    double x, y, z, w;
    bool operator==(const quaternion&) const = default;
};

// A colour with alpha, each component in [0, 1].
struct colour4 {
    double r, g, b, a;
    bool operator==(const colour4&) const = default;
};

constexpr point2 make_point2(double x, double y) { return {x, y}; }
constexpr index2 make_index2(int i, int j) { return {i, j}; }
constexpr point3 make_point3(double x, double y, double z) { return {x, y, z}; }
constexpr vector3 make_vector3(double x, double y, double z) { return {x, y, z}; }
constexpr plane make_plane(double nx, double ny, double nz, double d) { return {nx, ny, nz, d}; }

// ----------------------------------------------------------------- vectors

constexpr double dot_product(const vector3& a, const vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

constexpr vector3 cross_product(const vector3& a, const vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr vector3 scale_vector(double s, const vector3& v) { return {s * v.x, s * v.y, s * v.z}; }

constexpr vector3 add_vectors(const vector3& a, const vector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

constexpr point3 move_point(const point3& p, const vector3& v) { return {p.x + v.x, p.y + v.y, p.z + v.z}; }

// a - b, for points and vectors alike.
constexpr vector3 point_difference(const point3& a, const point3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr vector3 point_difference(const vector3& a, const vector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The part of v perpendicular to the unit normal n: v - (n.v) n.
constexpr vector3 project_onto_plane(const vector3& n, const vector3& v)
{
    return add_vectors(v, scale_vector(-dot_product(n, v), n));
}

// Scales v to unit length and returns its former length, computed without
// overflow or underflow. A vector too short to have a direction (its largest
// component m has 1 + m == 1) is left unchanged and 0 is returned; callers
// treat a result below 1e-13 as no direction.
double normalise(vector3& v);

constexpr double plane_distance(const plane& pl, const point3& p)
{
    return pl.nx * p.x + pl.ny * p.y + pl.nz * p.z + pl.d;
}

// ---------------------------------------------------------------- matrices

matrix4 identity_matrix();

// a.b: b is applied first when the product transforms a point.
matrix4 matrix_product(const matrix4& a, const matrix4& b);

matrix4 transpose(const matrix4& m);

// Rotation by `angle` degrees about the axis named 'x', 'y' or 'z'; any other
// name is an internal check.
matrix4 axis_rotation_matrix(double angle, char axis);

matrix4 translation_matrix(double x, double y, double z);
matrix4 scaling_matrix(double x, double y, double z);

// `basis` has w1, w2, w3 as columns 0, 1, 2: it takes local coordinates into
// the frame the three vectors span. `inverse` is its transpose, which is the
// inverse when the vectors are orthonormal.
struct basis_matrix_pair {
    matrix4 basis;
    matrix4 inverse;
};
basis_matrix_pair basis_matrices(const vector3& w1, const vector3& w2, const vector3& w3);

// Right-handed rotation by `angle` degrees about a unit axis through the
// origin.
matrix4 rotation_about_axis(const vector3& axis, double angle);

// The upper 3x3 part of m applied to v (no translation).
vector3 transform_vector(const matrix4& m, const vector3& v);

// m.p including the translation; the fourth row is ignored (no division by w).
point3 transform_point(const matrix4& m, const point3& p);

// ------------------------------------------------------------- quaternions

// The inverse rotation of a unit quaternion.
constexpr quaternion conjugate(const quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

// The rotation matrix of q, without translation.
matrix4 quaternion_to_matrix(const quaternion& q);

// The unit quaternion of the rotation part of m.
quaternion matrix_to_quaternion(const matrix4& m);

// The rotation taking unit vector s to unit vector t. Parallel and opposite
// vectors (no defined rotation axis) give the identity.
quaternion quaternion_between(const vector3& s, const vector3& t);

// Spherical interpolation from q (t = 0) to r (t = 1) along the shorter arc;
// the result is not renormalised.
quaternion slerp(const quaternion& q, const quaternion& r, double t);

// The vector part of q (v, 0) conj(q).
vector3 rotate_by_quaternion(const quaternion& q, const vector3& v);

// ------------------------------------------------- planes and linear systems

// Solves n equations given as an n x (n + 1) augmented matrix stored row by
// row in `augmented` (n coefficients and the right-hand side per row), with
// n = solution.size(). The matrix is used as work space. Returns false, with
// `solution` unspecified, when a pivot falls below 1e-10 (singular system).
bool gauss_solve(std::span<double> augmented, std::span<double> solution);

// The point common to three planes, or nothing when they do not meet in one.
std::optional<point3> intersect_three_planes(const plane& a, const plane& b, const plane& c);

// --------------------------------------------------- polygons and polyhedra

// A face as indices into a polyhedron's vertex array, counter-clockwise seen
// from the side its normal points to.
struct polygon {
    std::vector<int> vertex_indices;

    int vertex_count() const { return static_cast<int>(vertex_indices.size()); }
};

// A closed shape for collision tests. A polyhedron owns its vertices; the
// polygon array is immutable and shared between a shape and its clones.
struct polyhedron {
    std::vector<point3> vertices;
    std::shared_ptr<const std::vector<polygon>> polygons;

    int vertex_count() const { return static_cast<int>(vertices.size()); }
    int polygon_count() const { return polygons ? static_cast<int>(polygons->size()) : 0; }
};

polyhedron make_polyhedron(std::vector<point3> vertices, std::vector<polygon> polygons);

// The unit normal (v1 - v0) x (vlast - v0). Fewer than 3 vertices, a vertex
// index outside `vertices`, or a zero-length normal are internal checks.
vector3 polygon_normal(const polygon& poly, std::span<const point3> vertices);

// Whether the polygon meets the closed unit ball about the origin.
bool polygon_touches_unit_ball(const polygon& poly, std::span<const point3> vertices);

// Whether any polygon of ph meets the closed unit ball about the origin.
bool polyhedron_touches_unit_ball(const polyhedron& ph);

// A copy with its own vertex array, sharing the polygon array of ph.
polyhedron clone_polyhedron(const polyhedron& ph);

// Frees the clone's vertex array and drops its share of the polygons; the
// source shape is untouched.
void release_polyhedron_clone(polyhedron& ph);

// Applies transform_point with m to every vertex of ph in place.
void transform_polyhedron(const matrix4& m, polyhedron& ph);
