/*
 * Implements the vector, matrix, quaternion, linear-system and polygon routines on plain values,
 * with no state shared between calls. Rotations are composed from three axis helpers that take a
 * cosine and sine, so they serve both angles and alignment by vector components. normalise
 * underlies the direction work and signals a missing direction through its returned length. The
 * ball tests go from polyhedron to polygon to edges, reading each vertex through a checked lookup;
 * a shape is moved by changing its vertices while its faces stay shared.
 */
#include "foundation/math.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "foundation/diag.h"

namespace {

constexpr double degrees_to_radians = std::numbers::pi / 180.0;

// Below this a length counts as no direction.
constexpr double direction_epsilon = 1e-13;

// Pivots smaller than this make a linear system singular.
constexpr double pivot_epsilon = 1e-10;

vector3 as_vector(const point3& p) { return {p.x, p.y, p.z}; }

matrix4 zero_matrix() { return matrix4{}; }

// Rotations about the coordinate axes given by the cosine and sine of the
// angle, so that alignment rotations can be built from vector components.
matrix4 rotation_x(double c, double s)
{
    matrix4 m = identity_matrix();
    m(1, 1) = c;
    m(1, 2) = -s;
    m(2, 1) = s;
    m(2, 2) = c;
    return m;
}

// The sine signs are the reverse of those in the x and z versions, because a right-handed turn
// about y carries z towards x.
matrix4 rotation_y(double c, double s)
{
    matrix4 m = identity_matrix();
    m(0, 0) = c;
    m(0, 2) = s;
    m(2, 0) = -s;
    m(2, 2) = c;
    return m;
}

matrix4 rotation_z(double c, double s)
{
    matrix4 m = identity_matrix();
    m(0, 0) = c;
    m(0, 1) = -s;
    m(1, 0) = s;
    m(1, 1) = c;
    return m;
}

// Hamilton product a.b.
quaternion multiply_quaternions(const quaternion& a, const quaternion& b)
{
    // Components are in x, y, z, w order. The product does not commute: as a rotation, b acts
    // first and a second.
    return {
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
    };
}

double& quaternion_component(quaternion& q, int i)
{
    switch (i) {
    case 0: return q.x;
    case 1: return q.y;
    case 2: return q.z;
    default: code_not_reached();
    }
}

const point3& polygon_vertex(const polygon& poly, std::span<const point3> vertices, int i)
{
    // Only the stored index is checked; i itself must already lie within the polygon's vertex
    // count.
    const int index = poly.vertex_indices[static_cast<std::size_t>(i)];
    check_assertion(index >= 0 && static_cast<std::size_t>(index) < vertices.size(),
                    "polygon vertex index out of range");
    return vertices[static_cast<std::size_t>(index)];
}

} // namespace

// ----------------------------------------------------------------- vectors

double normalise(vector3& v)
{
    const double ax = std::fabs(v.x);
    const double ay = std::fabs(v.y);
    const double az = std::fabs(v.z);

    // Scale by the largest magnitude so that squaring neither overflows nor
    // underflows.
    double m, a, b;
    // Ties fall through to a later branch that still picks a largest component: (3, 3, 1) takes y
    // and (3, 1, 3) takes z.
    if (ax > ay && ax > az) {
        m = ax, a = ay, b = az;
    } else if (ay > az) {
        m = ay, a = ax, b = az;
    } else {
        m = az, a = ax, b = ay;
    }

    // Leaves before the divisions below, which a zero vector would turn into NaN.
    if (1.0 + m == 1.0) return 0.0;

    // For (3, 4, 0) m is 4 and the ratios are 0.75 and 0, so the length is 4 * 1.25 = 5.
    const double ra = a / m;
    const double rb = b / m;
    const double length = m * std::sqrt(1.0 + ra * ra + rb * rb);
    v = scale_vector(1.0 / length, v);
    return length;
}

// ---------------------------------------------------------------- matrices

matrix4 identity_matrix()
{
    matrix4 m = zero_matrix();
    for (int i = 0; i < 4; ++i) m(i, i) = 1.0;
    return m;
}

matrix4 matrix_product(const matrix4& a, const matrix4& b)
{
    matrix4 r = zero_matrix();
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a(row, k) * b(k, col);
            r(row, col) = sum;
        }
    }
    return r;
}

matrix4 transpose(const matrix4& m)
{
    matrix4 t = zero_matrix();
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) t(row, col) = m(col, row);
    }
    return t;
}

matrix4 axis_rotation_matrix(double angle, char axis)
{
    const double radians = angle * degrees_to_radians;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    switch (axis) {
    case 'x': return rotation_x(c, s);
    case 'y': return rotation_y(c, s);
    case 'z': return rotation_z(c, s);
    default: code_not_reached();
    }
}

matrix4 translation_matrix(double x, double y, double z)
{
    matrix4 m = identity_matrix();
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

matrix4 scaling_matrix(double x, double y, double z)
{
    matrix4 m = identity_matrix();
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    return m;
}

basis_matrix_pair basis_matrices(const vector3& w1, const vector3& w2, const vector3& w3)
{
    matrix4 b = identity_matrix();
    const vector3 columns[3] = {w1, w2, w3};
    for (int col = 0; col < 3; ++col) {
        b(0, col) = columns[col].x;
        b(1, col) = columns[col].y;
        b(2, col) = columns[col].z;
    }
    return {b, transpose(b)};
}

matrix4 rotation_about_axis(const vector3& axis, double angle)
{
    // The length of the axis's shadow on the y-z plane. When it vanishes the axis lies along x and
    // the division by e below would fail, so that case is a plain x rotation, with the angle
    // negated for an axis along -x.
    const double e = std::sqrt(axis.y * axis.y + axis.z * axis.z);
    if (e < direction_epsilon) {
        return axis_rotation_matrix(axis.x < 0.0 ? -angle : angle, 'x');
    }

    // Turn the axis into the x-z plane, then onto the z axis, rotate about
    // z, and undo both alignments.
    const matrix4 align_x = rotation_x(axis.z / e, axis.y / e);
    // The first turn took the axis to (x, 0, e). For a unit axis x * x + e * e is 1, so e and -x
    // are a valid cosine and sine, and this turn ends at (0, 0, 1).
    const matrix4 align_y = rotation_y(e, -axis.x);
    const matrix4 align = matrix_product(align_y, align_x);
    const matrix4 spin = axis_rotation_matrix(angle, 'z');
    // The rightmost factor acts first. The transpose undoes the alignment because align is a pure
    // rotation.
    return matrix_product(transpose(align), matrix_product(spin, align));
}

vector3 transform_vector(const matrix4& m, const vector3& v)
{
    return {
        m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,
        m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
        m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z,
    };
}

point3 transform_point(const matrix4& m, const point3& p)
{
    return {
        m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
        m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
        m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3),
    };
}

// ------------------------------------------------------------- quaternions

matrix4 quaternion_to_matrix(const quaternion& q)
{
    // Correct only for a unit quaternion. With x = y = 0 and z = w = sqrt(0.5), m(0, 0) is 0 and
    // m(1, 0) is 1: a quarter turn about z.
    matrix4 m = identity_matrix();
    m(0, 0) = 1.0 - 2.0 * (q.y * q.y + q.z * q.z);
    m(0, 1) = 2.0 * (q.x * q.y - q.w * q.z);
    m(0, 2) = 2.0 * (q.x * q.z + q.w * q.y);
    m(1, 0) = 2.0 * (q.x * q.y + q.w * q.z);
    m(1, 1) = 1.0 - 2.0 * (q.x * q.x + q.z * q.z);
    m(1, 2) = 2.0 * (q.y * q.z - q.w * q.x);
    m(2, 0) = 2.0 * (q.x * q.z - q.w * q.y);
    m(2, 1) = 2.0 * (q.y * q.z + q.w * q.x);
    m(2, 2) = 1.0 - 2.0 * (q.x * q.x + q.y * q.y);
    return m;
}

quaternion matrix_to_quaternion(const matrix4& m)
{
    const double trace = m(0, 0) + m(1, 1) + m(2, 2);
    // For a rotation the trace is 4w^2 - 1, so s is 2|w| and exceeds 1 here. Each off-diagonal
    // difference is 4w times one component, which f scales back down.
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0);
        const double f = 0.5 / s;
        return {(m(2, 1) - m(1, 2)) * f, (m(0, 2) - m(2, 0)) * f, (m(1, 0) - m(0, 1)) * f, s / 2.0};
    }

    // Build from the largest diagonal element, which keeps s away from 0.
    int i = 0;
    if (m(1, 1) > m(0, 0)) i = 1;
    if (m(2, 2) > m(i, i)) i = 2;
    // j and k follow i in cyclic order, which keeps the sign of the difference used for w right
    // for each choice of i.
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;

    // This is twice the magnitude of component i. A half turn about y has the diagonal -1, 1, -1,
    // so i is 1, s is 2 and q.y becomes 1.
    const double s = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0);
    const double f = s != 0.0 ? 0.5 / s : 0.0;
    quaternion q{};
    quaternion_component(q, i) = s / 2.0;
    quaternion_component(q, j) = (m(j, i) + m(i, j)) * f;
    quaternion_component(q, k) = (m(k, i) + m(i, k)) * f;
    q.w = (m(k, j) - m(j, k)) * f;
    return q;
}

quaternion quaternion_between(const vector3& s, const vector3& t)
{
    vector3 u = cross_product(s, t);
    // For unit vectors the length of the cross product is the sine of the angle between them, so
    // it vanishes for both parallel and opposite ones.
    if (normalise(u) < direction_epsilon) return {0.0, 0.0, 0.0, 1.0};

    const double c = dot_product(s, t);
    // The half-angle formulas give the quaternion from the cosine alone. Perpendicular vectors
    // have c = 0, so the sine and cosine of the half angle are both about 0.707, a 90 degree turn.
    const double half_sin = std::sqrt((1.0 - c) / 2.0);
    return {u.x * half_sin, u.y * half_sin, u.z * half_sin, std::sqrt((1.0 + c) / 2.0)};
}

quaternion slerp(const quaternion& q, const quaternion& r, double t)
{
    quaternion to = r;
    double d = q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w;
    // q and -q are the same rotation, so flipping r when the dot product is negative chooses the
    // shorter way round.
    if (d < 0.0) {
        to = {-r.x, -r.y, -r.z, -r.w};
        d = -d;
    }

    // Nearly equal rotations interpolate linearly; sin(omega) would vanish.
    double wq = 1.0 - t;
    double wr = t;
    if (1.0 - d > direction_epsilon) {
        // omega is the angle between the quaternions, half the angle of the rotation between them.
        // Halfway from the identity to a 90 degree turn, omega is 45 degrees and both weights are
        // sin 22.5 / sin 45, about 0.541.
        const double omega = std::acos(d);
        const double sin_omega = std::sin(omega);
        wq = std::sin((1.0 - t) * omega) / sin_omega;
        wr = std::sin(t * omega) / sin_omega;
    }
    return {
        wq * q.x + wr * to.x,
        wq * q.y + wr * to.y,
        wq * q.z + wr * to.z,
        wq * q.w + wr * to.w,
    };
}

vector3 rotate_by_quaternion(const quaternion& q, const vector3& v)
{
    // The vector travels as a quaternion with w = 0. For a unit q this gives the same result as
    // transforming v by quaternion_to_matrix(q).
    const quaternion p = multiply_quaternions(multiply_quaternions(q, {v.x, v.y, v.z, 0.0}), conjugate(q));
    return {p.x, p.y, p.z};
}

// ------------------------------------------------- planes and linear systems

bool gauss_solve(std::span<double> augmented, std::span<double> solution)
{
    const std::size_t n = solution.size();
    check_assertion(n > 0 && augmented.size() == n * (n + 1),
                    "gauss_solve needs an n x (n + 1) matrix for n unknowns");
    const std::size_t width = n + 1;
    // Column n of each row holds the right-hand side, so row operations that run to width carry it
    // along.
    auto at = [&](std::size_t row, std::size_t col) -> double& { return augmented[row * width + col]; };

    // Forward elimination with partial pivoting. The last pivot is tested
    // too: dividing by it when it vanishes would yield non-finite values.
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        // Taking the largest entry in the column keeps every elimination factor at 1 or below in
        // magnitude, which limits the growth of rounding errors.
        for (std::size_t row = k + 1; row < n; ++row) {
            if (std::fabs(at(row, k)) > std::fabs(at(pivot, k))) pivot = row;
        }
        if (std::fabs(at(pivot, k)) < pivot_epsilon) return false;

        if (pivot != k) {
            for (std::size_t col = 0; col < width; ++col) std::swap(at(pivot, col), at(k, col));
        }
        for (std::size_t row = k + 1; row < n; ++row) {
            const double factor = at(row, k) / at(k, k);
            // Starts right of the pivot column, whose entry is known to cancel and is set to
            // exactly 0 afterwards.
            for (std::size_t col = k + 1; col < width; ++col) at(row, col) -= factor * at(k, col);
            at(row, k) = 0.0;
        }
    }

    // Solves from the last unknown upwards, since each row now depends only on later ones. Rows
    // (1, 1, 3) and (2, -1, 0) reduce to (2, -1, 0) and (0, 1.5, 3), giving y = 2 and then x = 1.
    // The test decrements i before the body because an unsigned index cannot go below 0.
    for (std::size_t i = n; i-- > 0;) {
        double sum = at(i, n);
        for (std::size_t j = i + 1; j < n; ++j) sum -= at(i, j) * solution[j];
        solution[i] = sum / at(i, i);
    }
    return true;
}

std::optional<point3> intersect_three_planes(const plane& a, const plane& b, const plane& c)
{
    // A plane satisfies n.p = -d, so d changes sign on its way to the right-hand side. Parallel
    // planes leave a vanishing pivot and so no point.
    double augmented[12] = {
        a.nx, a.ny, a.nz, -a.d,
        b.nx, b.ny, b.nz, -b.d,
        c.nx, c.ny, c.nz, -c.d,
    };
    double p[3];
    if (!gauss_solve(augmented, p)) return std::nullopt;
    return point3{p[0], p[1], p[2]};
}

// --------------------------------------------------- polygons and polyhedra

polyhedron make_polyhedron(std::vector<point3> vertices, std::vector<polygon> polygons)
{
    // Vertex indices are not checked here but when a face is read through polygon_vertex.
    return {std::move(vertices), std::make_shared<const std::vector<polygon>>(std::move(polygons))};
}

vector3 polygon_normal(const polygon& poly, std::span<const point3> vertices)
{
    check_assertion(poly.vertex_count() > 2, "number of vertices must be > 2");

    // Only the corner at vertex 0 decides the normal, so the face must be flat and that corner
    // convex; a reflex corner would turn the normal round. The square (0,0,0), (1,0,0), (1,1,0),
    // (0,1,0) gives (0, 0, 1).
    const point3& v0 = polygon_vertex(poly, vertices, 0);
    const point3& v1 = polygon_vertex(poly, vertices, 1);
    const point3& last = polygon_vertex(poly, vertices, poly.vertex_count() - 1);
    vector3 normal = cross_product(point_difference(v1, v0), point_difference(last, v0));
    const double length = normalise(normal);
    // The length is 0 when the three chosen vertices lie on one line, even if others do not.
    check_assertion(length > 0.0, "normal vector has length 0");
    return normal;
}

bool polygon_touches_unit_ball(const polygon& poly, std::span<const point3> vertices)
{
    const vector3 normal = polygon_normal(poly, vertices);
    // The signed distance of the face's plane from the origin along its normal. Beyond 1 either
    // way, no part of the face can reach the ball.
    const double c = dot_product(normal, as_vector(polygon_vertex(poly, vertices, 0)));
    if (std::fabs(c) > 1.0) return false;

    const int count = poly.vertex_count();

    // Does an edge come within the ball?
    for (int i = 0; i < count; ++i) {
        const vector3 from = as_vector(polygon_vertex(poly, vertices, i));
        const vector3 to = as_vector(polygon_vertex(poly, vertices, (i + 1) % count));
        vector3 edge = point_difference(to, from);
        const double length = normalise(edge);
        // The point of the edge's line closest to the origin lies -t along from its start. A
        // positive t puts it before the start and -t above length puts it past the end, so the
        // endpoint is used instead. From (-3, 0.5, 0) to (3, 0.5, 0), t is -3 and the nearest
        // point is (0, 0.5, 0), a hit.
        const double t = dot_product(from, edge);

        vector3 nearest;
        if (t > 0.0) {
            nearest = from;
        } else if (length < -t) {
            nearest = to;
        } else {
            nearest = add_vectors(from, scale_vector(-t, edge));
        }
        // Comparing the square with 1 spares a root, and exact contact counts as touching.
        if (dot_product(nearest, nearest) <= 1.0) return true;
    }

    // Otherwise the ball can only meet the polygon's interior: it does when
    // the foot of the perpendicular from the origin lies inside every edge.
    const vector3 foot = scale_vector(c, normal);
    for (int i = 0; i < count; ++i) {
        const vector3 from = as_vector(polygon_vertex(poly, vertices, i));
        const vector3 to = as_vector(polygon_vertex(poly, vertices, (i + 1) % count));
        // Points into the face for counter-clockwise vertices: with normal z and an edge along x
        // it is y. A foot behind any one edge is outside, which holds only for convex faces.
        const vector3 inward = cross_product(normal, point_difference(to, from));
        if (dot_product(point_difference(foot, from), inward) < 0.0) return false;
    }
    return true;
}

bool polyhedron_touches_unit_ball(const polyhedron& ph)
{
    // A shape without a polygon array has no faces to touch. A ball wholly inside a shape gives
    // false as well, since only the faces are tested.
    if (!ph.polygons) return false;
    for (const polygon& poly : *ph.polygons) {
        if (polygon_touches_unit_ball(poly, ph.vertices)) return true;
    }
    return false;
}

polyhedron clone_polyhedron(const polyhedron& ph)
{
    return {ph.vertices, ph.polygons};
}

void release_polyhedron_clone(polyhedron& ph)
{
    ph.vertices = {};
    // The polygon array itself lives on until the last shape sharing it lets go.
    ph.polygons.reset();
}

void transform_polyhedron(const matrix4& m, polyhedron& ph)
{
    // Faces are indices, so they need no update and clones sharing them are unaffected. A
    // mirroring m reverses their winding as seen from outside, and polygon_normal then points the
    // other way.
    for (point3& v : ph.vertices) v = transform_point(m, v);
}
