/*
 * Checks the geometry library from single vectors up to whole polyhedra, mostly by comparing
 * results with values worked out by hand. Tables of named cases run through one loop, with
 * SCOPED_TRACE putting the case name into a failure. Where no simple value exists, two independent
 * routes to the same result are compared, or the result is put back into the equations it should
 * satisfy. Small helpers build unit vectors and rotations and compare componentwise within a
 * tolerance, and misuse is tested by expecting the process to die with a given message.
 */
#include "foundation/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double tolerance = 1e-12;
// The sine and cosine of 45 degrees, hence the two nonzero components of a quaternion for a 90
// degree turn about a coordinate axis.
const double root_half = std::sqrt(0.5);

void expect_near(const vector3& expected, const vector3& actual, double tol = tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

void expect_near(const point3& expected, const point3& actual, double tol = tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

// Compares signs too, so q and -q differ here; use expect_same_rotation where the sign is left
// open.
void expect_near(const quaternion& expected, const quaternion& actual, double tol = tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
    EXPECT_NEAR(expected.w, actual.w, tol);
}

// q and -q are the same rotation.
void expect_same_rotation(const quaternion& expected, const quaternion& actual)
{
    // A negative dot product means the two were written with opposite signs, so `actual` is
    // negated before the components are compared.
    const double d = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w;
    const double sign = d < 0.0 ? -1.0 : 1.0;
    expect_near(expected, quaternion{sign * actual.x, sign * actual.y, sign * actual.z, sign * actual.w});
}

// Takes a copy because normalise scales its argument in place and returns the old length, which
// makes it awkward inside an expression.
vector3 unit(vector3 v)
{
    normalise(v);
    return v;
}

quaternion axis_angle(const vector3& axis, double degrees)
{
    const vector3 a = unit(axis);
    // Dividing by 360 instead of 180 converts to radians and halves in one step: 90 degrees gives
    // pi/4, so a quarter turn about z becomes (0, 0, root_half, root_half).
    const double half = degrees * std::numbers::pi / 360.0;
    const double s = std::sin(half);
    return {a.x * s, a.y * s, a.z * s, std::cos(half)};
}

// ------------------------------------------------------------------ normalise

struct normalise_case {
    const char* name;
    vector3 input;
    // The length before scaling, or 0 when the vector is too short to have a usable direction and
    // is left as it was.
    double length;
    vector3 result;
};

TEST(Normalise, ReturnsFormerLengthAndScalesToUnit)
{
    // In the huge case, squaring 1e200 directly would overflow a double, so the right length needs
    // the components scaled down before they are squared.
    const normalise_case cases[] = {
        {"zero vector is left alone", {0, 0, 0}, 0.0, {0, 0, 0}},
        {"negligible vector is left alone", {1e-20, 0, 0}, 0.0, {1e-20, 0, 0}},
        {"3-4-5", {3, 4, 0}, 5.0, {0.6, 0.8, 0}},
        {"largest component last and negative", {0, 0, -2}, 2.0, {0, 0, -1}},
        {"equal components", {1, 1, 1}, std::sqrt(3.0), {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)}},
        {"huge components do not overflow", {1e200, 1e200, 0}, std::sqrt(2.0) * 1e200, {root_half, root_half, 0}},
    };
    for (const normalise_case& c : cases) {
        SCOPED_TRACE(c.name);
        vector3 v = c.input;
        const double length = normalise(v);
        // The tolerance is relative to the length. For the two cases with length 0 it is 0 as
        // well, so they must return exactly 0.
        EXPECT_NEAR(c.length, length, std::fabs(c.length) * 1e-15);
        expect_near(c.result, v);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

// ------------------------------------------------------------------ matrices

TEST(Matrix, StoredColumnByColumnForOpenGL)
{
    // Element (row, column) lies at column * 4 + row, so the translation in the fourth column
    // occupies 12 to 14.
    const matrix4 t = translation_matrix(1, 2, 3);
    EXPECT_EQ(1.0, t.e[12]);
    EXPECT_EQ(2.0, t.e[13]);
    EXPECT_EQ(3.0, t.e[14]);
    EXPECT_EQ(1.0, t.e[15]);
    EXPECT_EQ(t.data(), &t.e[0]);
}

TEST(Matrix, BasisMatricesStoreVectorsAsColumnsAndTransposeAsInverse)
{
    // The transpose is a true inverse only for perpendicular unit vectors. These are not, but nine
    // different numbers show for each element where it was put.
    const basis_matrix_pair b = basis_matrices({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    const std::array<double, 16> basis = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
    const std::array<double, 16> inverse = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1};
    EXPECT_EQ(basis, b.basis.e);
    EXPECT_EQ(inverse, b.inverse.e);
}

TEST(Matrix, ProductAppliesRightFactorFirst)
{
    // The point (1, 1, 1) is scaled to (2, 3, 4) and then moved to (3, 5, 7). With the factors
    // applied the other way round it would end at (4, 9, 16).
    const matrix4 scale_then_move = matrix_product(translation_matrix(1, 2, 3), scaling_matrix(2, 3, 4));
    expect_near(point3{3, 5, 7}, transform_point(scale_then_move, {1, 1, 1}));
    // Vectors ignore the translation.
    expect_near(vector3{2, 3, 4}, transform_vector(scale_then_move, {1, 1, 1}));
}

TEST(Matrix, TransformPointIgnoresFourthRow)
{
    matrix4 m = translation_matrix(1, 0, 0);
    // With this row the homogeneous w of (1, 1, 1) would be 5 + 2 = 7; the expected (2, 1, 1)
    // shows that no division by it takes place.
    m(3, 0) = 5.0;
    m(3, 3) = 2.0;
    expect_near(point3{2, 1, 1}, transform_point(m, {1, 1, 1}));
}

struct rotation_case {
    const char* name;
    matrix4 rotation;
    vector3 input;
    vector3 expected;
};

TEST(Matrix, RotationsAreRightHandedInDegrees)
{
    // Turning 120 degrees about the diagonal moves the axes round in a cycle, x to y to z to x,
    // which gives exact expectations for an axis that is not a coordinate axis.
    const vector3 diagonal = unit({1, 1, 1});
    const rotation_case cases[] = {
        {"x axis by 90", axis_rotation_matrix(90, 'x'), {0, 1, 0}, {0, 0, 1}},
        {"y axis by 90", axis_rotation_matrix(90, 'y'), {0, 0, 1}, {1, 0, 0}},
        {"z axis by 90", axis_rotation_matrix(90, 'z'), {1, 0, 0}, {0, 1, 0}},
        {"about +z by 90", rotation_about_axis({0, 0, 1}, 90), {1, 0, 0}, {0, 1, 0}},
        {"about +x by 90", rotation_about_axis({1, 0, 0}, 90), {0, 1, 0}, {0, 0, 1}},
        {"about -x by 90", rotation_about_axis({-1, 0, 0}, 90), {0, 1, 0}, {0, 0, -1}},
        {"about +y by 90", rotation_about_axis({0, 1, 0}, 90), {0, 0, 1}, {1, 0, 0}},
        {"about diagonal, x", rotation_about_axis(diagonal, 120), {1, 0, 0}, {0, 1, 0}},
        {"about diagonal, y", rotation_about_axis(diagonal, 120), {0, 1, 0}, {0, 0, 1}},
        {"about diagonal, z", rotation_about_axis(diagonal, 120), {0, 0, 1}, {1, 0, 0}},
    };
    for (const rotation_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_near(c.expected, transform_vector(c.rotation, c.input));
        // These matrices have no translation, so a point must move just as the vector with the
        // same components does.
        expect_near(point3{c.expected.x, c.expected.y, c.expected.z},
                    transform_point(c.rotation, {c.input.x, c.input.y, c.input.z}));
    }
}

TEST(Matrix, RotationAboutAxisMatchesQuaternionOfSameRotation)
{
    // An oblique axis with unequal components leaves no element trivially 0 or 1, so a wrong sign
    // or a swapped term would show against the matrix built by way of the half-angle quaternion.
    const vector3 axis = unit({-0.3, 0.8, 0.5});
    const matrix4 m = rotation_about_axis(axis, 37);
    const matrix4 expected = quaternion_to_matrix(axis_angle(axis, 37));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(expected.e[i], m.e[i], tolerance) << "element " << i;
}

TEST(MatrixDeathTest, UnknownAxisNameIsAnInternalError)
{
    // The message must name math.cpp but may carry any line number, so edits there do not break
    // the test.
    EXPECT_DEATH(axis_rotation_matrix(90, 'w'),
                 "unexpected error \\[.*math\\.cpp:[0-9]+\\]: supposedly unreachable code reached!");
}

// --------------------------------------------------------------- quaternions

struct between_case {
    const char* name;
    vector3 from;
    vector3 to;
    quaternion expected;
};

TEST(Quaternion, BetweenTwoUnitVectors)
{
    // Opposite vectors have a zero cross product and infinitely many possible axes. The identity
    // is expected for them, so the result does not turn `from` onto `to` in that case.
    const between_case cases[] = {
        {"x to y", {1, 0, 0}, {0, 1, 0}, {0, 0, root_half, root_half}},
        {"equal vectors", {0, 1, 0}, {0, 1, 0}, {0, 0, 0, 1}},
        {"opposite vectors have no axis", {0, 0, -1}, {0, 0, 1}, {0, 0, 0, 1}},
    };
    for (const between_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_near(c.expected, quaternion_between(c.from, c.to));
    }
}

TEST(Quaternion, BetweenTakesSourceOntoTarget)
{
    // Both need the same length, since a rotation keeps lengths and could not otherwise take one
    // exactly onto the other.
    const vector3 s = unit({0.2, -0.7, 0.4});
    const vector3 t = unit({-0.9, 0.1, 0.3});
    expect_near(t, rotate_by_quaternion(quaternion_between(s, t), s));
}

TEST(Quaternion, RotateMatchesMatrixOfQuaternion)
{
    expect_near(vector3{0, 1, 0}, rotate_by_quaternion({0, 0, root_half, root_half}, {1, 0, 0}));

    const quaternion q = axis_angle({1, -2, 0.5}, 73);
    const vector3 v = {0.3, -1.2, 2.5};
    expect_near(transform_vector(quaternion_to_matrix(q), v), rotate_by_quaternion(q, v));
    // The conjugate of a unit quaternion is its inverse, so the second rotation has to undo the
    // first.
    expect_near(v, rotate_by_quaternion(conjugate(q), rotate_by_quaternion(q, v)));
}

struct round_trip_case {
    const char* name;
    quaternion q;
};

TEST(Quaternion, MatrixRoundTripThroughEveryBranch)
{
    // The trace of a rotation matrix is 1 + 2 cos(angle): about 2.53 for 40 degrees, but -1 for
    // 180, where w is 0 and cannot serve as a divisor. The half turns and the tilted cases near
    // them therefore each make a different one of x, y and z the largest component.
    const round_trip_case cases[] = {
        {"positive trace", axis_angle({0.3, 0.5, -0.8}, 40)},
        {"identity", {0, 0, 0, 1}},
        {"x dominant", axis_angle({1, 0, 0}, 180)},
        {"y dominant", axis_angle({0, 1, 0}, 180)},
        {"z dominant", axis_angle({0, 0, 1}, 180)},
        {"x dominant, tilted axis", axis_angle({1, 0.2, -0.3}, 170)},
        {"y dominant, tilted axis", axis_angle({-0.2, 1, 0.3}, 160)},
        {"z dominant, tilted axis", axis_angle({0.3, 0.2, -1}, 175)},
    };
    for (const round_trip_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Near a half turn w is close to 0 and either sign is a valid answer, so the comparison
        // must ignore it.
        expect_same_rotation(c.q, matrix_to_quaternion(quaternion_to_matrix(c.q)));
    }
}

TEST(Quaternion, MatrixToQuaternionIgnoresTranslation)
{
    const quaternion q = axis_angle({0, 1, 1}, 120);
    // Translation is the left factor, so it lands unrotated in the fourth column and leaves the
    // rotation part as it was.
    const matrix4 m = matrix_product(translation_matrix(4, 5, 6), quaternion_to_matrix(q));
    expect_same_rotation(q, matrix_to_quaternion(m));
}

TEST(Quaternion, FrameFromBasisMatrices)
{
    // Local y along world -z, local z along world -y: the frame used to
    // orient the racer along its travel.
    const vector3 y = {0, 0, -1};
    const vector3 z = {0, -1, 0};
    // The order of the cross product matters: y x z gives (-1, 0, 0) and a right-handed basis.
    // Swapped, the three columns would be a mirror image, which no quaternion can represent.
    const quaternion q = matrix_to_quaternion(basis_matrices(cross_product(y, z), y, z).basis);
    expect_near(y, rotate_by_quaternion(q, {0, 1, 0}));
    expect_near(z, rotate_by_quaternion(q, {0, 0, 1}));
}

TEST(Quaternion, SlerpTakesTheShorterArc)
{
    const quaternion identity = {0, 0, 0, 1};
    const quaternion quarter_turn = axis_angle({0, 0, 1}, 90);
    // Its dot product with the identity is negative. Interpolating without a sign change would go
    // the long way, and halfway would be 135 degrees in the other direction instead of 45.
    const quaternion negated = {-quarter_turn.x, -quarter_turn.y, -quarter_turn.z, -quarter_turn.w};

    expect_near(identity, slerp(identity, quarter_turn, 0.0));
    expect_near(quarter_turn, slerp(identity, quarter_turn, 1.0));
    expect_near(axis_angle({0, 0, 1}, 45), slerp(identity, quarter_turn, 0.5));
    // The same rotation written as -q still takes the 45 degree route.
    expect_near(axis_angle({0, 0, 1}, 45), slerp(identity, negated, 0.5));
    // The comparison is sensitive to sign, so this also fixes which end is flipped: the target is,
    // and the result is quarter_turn and not the negated value passed in.
    expect_near(quarter_turn, slerp(identity, negated, 1.0));
}

TEST(Quaternion, SlerpBetweenEqualRotationsStaysFinite)
{
    const quaternion q = axis_angle({1, 1, 0}, 30);
    // The angle between equal rotations is 0, and the usual slerp weights would divide by its
    // sine.
    expect_near(q, slerp(q, q, 0.3));
}

// --------------------------------------------------- planes and linear systems

TEST(GaussSolve, SolvesWithRowExchanges)
{
    // x + y + z = 6, 2y + 5z = -4, 2x + 5y - z = 27: the first pivot is not in
    // row 0 after choosing the largest.
    std::vector<double> m = {
        0, 2, 5, -4,
        1, 1, 1, 6,
        2, 5, -1, 27,
    };
    double x[3];
    // ASSERT stops the test on failure, because x is not initialised and would be read below. Rows
    // hold the coefficients followed by the right-hand side; the first column is 0, 1, 2, so the
    // largest pivot is in the last row.
    ASSERT_TRUE(gauss_solve(m, x));
    EXPECT_NEAR(5.0, x[0], tolerance);
    EXPECT_NEAR(3.0, x[1], tolerance);
    EXPECT_NEAR(-2.0, x[2], tolerance);
}

struct singular_case {
    const char* name;
    std::vector<double> matrix;
};

TEST(GaussSolve, ReportsSingularSystems)
{
    // A system can turn out singular at different stages. In "dependent rows", subtracting twice
    // the first row leaves 0, 0 | -1, while in "only the last pivot vanishes" the zero is there
    // before any elimination. A zero pivot means failure whether the equations contradict each
    // other or not.
    const singular_case cases[] = {
        {"dependent rows", {1, 2, 3, 2, 4, 5}},
        {"zero first column", {0, 1, 1, 0, 2, 3}},
        {"only the last pivot vanishes", {1, 0, 1, 0, 0, 2}},
        {"last pivot cancels to zero", {1, 1, 1, 1, 1, 2}},
        {"one equation without a coefficient", {0, 4}},
    };
    for (const singular_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> m = c.matrix;
        // n unknowns need n * (n + 1) numbers: 2 numbers mean one unknown, and the 6 of the other
        // cases mean two.
        std::vector<double> x(c.matrix.size() == 2 ? 1 : 2);
        EXPECT_FALSE(gauss_solve(m, x));
    }
}

TEST(GaussSolve, SingleEquation)
{
    double m[2] = {2, 4};
    double x[1];
    ASSERT_TRUE(gauss_solve(m, x));
    EXPECT_DOUBLE_EQ(2.0, x[0]);
}

TEST(GaussSolveDeathTest, MatrixMustMatchUnknowns)
{
    // Six numbers would suit two unknowns; three need twelve.
    double m[6] = {};
    double x[3];
    EXPECT_DEATH(gauss_solve(m, x), "gauss_solve needs an n x \\(n \\+ 1\\) matrix for n unknowns");
}

TEST(Planes, IntersectThreePlanes)
{
    // A plane holds the points where normal . p + d = 0, so d = -1 with normal x means x = 1, and
    // the three planes meet at (1, 2, 3).
    const std::optional<point3> p = intersect_three_planes(make_plane(1, 0, 0, -1), make_plane(0, 1, 0, -2),
                                                           make_plane(0, 0, 1, -3));
    ASSERT_TRUE(p.has_value());
    expect_near(point3{1, 2, 3}, *p);

    const vector3 n1 = unit({1, 1, 0}), n2 = unit({0, 1, 1}), n3 = unit({1, -1, 2});
    const plane a = make_plane(n1.x, n1.y, n1.z, 0.5);
    const plane b = make_plane(n2.x, n2.y, n2.z, -1.5);
    const plane c = make_plane(n3.x, n3.y, n3.z, 2.0);
    const std::optional<point3> q = intersect_three_planes(a, b, c);
    ASSERT_TRUE(q.has_value());
    // With oblique planes the point is not known in advance, so it is checked by its defining
    // property: it lies at distance 0 from each of the three.
    EXPECT_NEAR(0.0, plane_distance(a, *q), tolerance);
    EXPECT_NEAR(0.0, plane_distance(b, *q), tolerance);
    EXPECT_NEAR(0.0, plane_distance(c, *q), tolerance);
}

TEST(Planes, ParallelPlanesDoNotIntersect)
{
    // The first two are z = 0 and z = 1, which share no point whatever the third plane is.
    EXPECT_FALSE(intersect_three_planes(make_plane(0, 0, 1, 0), make_plane(0, 0, 1, -1), make_plane(1, 0, 0, 0)));
}

// ------------------------------------------------------ polygons and polyhedra

const polygon triangle = {{0, 1, 2}};

TEST(Polygon, NormalFollowsCounterClockwiseOrder)
{
    const point3 vertices[] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}};
    // The edges (2, 0, 0) and (0, 3, 0) have the cross product (0, 0, 6), hence +z; exchanging the
    // last two indices reverses it.
    expect_near(vector3{0, 0, 1}, polygon_normal(triangle, vertices));
    expect_near(vector3{0, 0, -1}, polygon_normal(polygon{{0, 2, 1}}, vertices));
}

struct ball_case {
    const char* name;
    std::vector<point3> vertices;
    bool touches;
};

TEST(Polygon, TouchesUnitBall)
{
    // In the first case each vertex and edge is well outside the ball, so only a test of the
    // face's interior can find the contact. Touching is inclusive: height 1 counts and 1.01 does
    // not. In the "segment not" case the edge's line passes at 0.5, but the segment starts at x =
    // 2; the reversed case runs along it in the other direction, so the nearest point lies off its
    // other end.
    const ball_case cases[] = {
        {"large triangle around the ball's top half", {{-10, 0.5, 10}, {10, 0.5, 10}, {0, 0.5, -10}}, true},
        {"same triangle wound the other way", {{-10, 0.5, 10}, {0, 0.5, -10}, {10, 0.5, 10}}, true},
        {"same triangle tangent to the ball", {{-10, 1, 10}, {10, 1, 10}, {0, 1, -10}}, true},
        {"same triangle just above the ball", {{-10, 1.01, 10}, {10, 1.01, 10}, {0, 1.01, -10}}, false},
        {"edge passing at distance 0.5", {{-2, 0.5, 0}, {2, 0.5, 0}, {0, 5, 0}}, true},
        {"vertex inside the ball", {{0.9, 0, 0}, {3, 0, 0}, {3, 1, 0}}, true},
        {"plane through the ball, polygon beside it", {{3, 0, 0}, {5, 0, 0}, {4, 2, 0}}, false},
        {"edge line near the ball, segment not", {{2, 0.5, 0}, {4, 0.5, 0}, {3, 2, 0}}, false},
        {"edge line near the ball, reversed", {{2, 0.5, 0}, {3, 2, 0}, {4, 0.5, 0}}, false},
    };
    for (const ball_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<point3> before = c.vertices;
        EXPECT_EQ(c.touches, polygon_touches_unit_ball(triangle, c.vertices));
        // The vertices belong to the caller and must come out of the test unchanged.
        EXPECT_EQ(before, c.vertices);
    }
}

struct polygon_death_case {
    const char* name;
    polygon poly;
    std::vector<point3> vertices;
    const char* message;
};

TEST(PolygonDeathTest, MalformedPolygonsAreInternalErrors)
{
    // Collinear vertices give parallel edges, whose cross product is zero and has no direction.
    // Indices are signed, so both ends of the range need a case: 3 is the first past three
    // vertices, and -1 lies below the first.
    const polygon_death_case cases[] = {
        {"two vertices", {{0, 1}}, {{0, 0, 0}, {1, 0, 0}}, "number of vertices must be > 2"},
        {"collinear vertices", {{0, 1, 2}}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, "normal vector has length 0"},
        {"index past the vertices", {{0, 1, 3}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "polygon vertex index out of range"},
        {"negative index", {{0, -1, 2}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "polygon vertex index out of range"},
    };
    for (const polygon_death_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(polygon_normal(c.poly, c.vertices), std::string("unexpected error .*: ") + c.message);
    }
}

// A cube of half-size 1 about the origin, faces wound outwards.
polyhedron make_cube()
{
    std::vector<point3> vertices;
    // The bits of the index choose the signs of x, y and z in that order: vertex 1 is (1, -1, -1)
    // and vertex 6 is (-1, 1, 1). The face lists below depend on this numbering.
    for (int i = 0; i < 8; ++i) vertices.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
    std::vector<polygon> faces = {
        {{0, 4, 6, 2}}, {{1, 3, 7, 5}}, {{0, 1, 5, 4}}, {{2, 6, 7, 3}}, {{0, 2, 3, 1}}, {{4, 5, 7, 6}},
    };
    return make_polyhedron(std::move(vertices), std::move(faces));
}

TEST(Polyhedron, CubeFacesPointOutwards)
{
    const polyhedron cube = make_cube();
    for (const polygon& face : *cube.polygons) {
        // The cube is centred on the origin, so a corner seen from there lies on the outer side of
        // its face, and its dot product with an outward normal is positive.
        const point3& corner = cube.vertices[static_cast<std::size_t>(face.vertex_indices[0])];
        EXPECT_GT(dot_product(polygon_normal(face, cube.vertices), {corner.x, corner.y, corner.z}), 0.0);
    }
}

TEST(Polyhedron, CloneIsPlacedWithoutTouchingTheSource)
{
    const polyhedron cube = make_cube();
    polyhedron clone = clone_polyhedron(cube);
    // Compares pointers: the clone shares the source's faces, while its vertices are its own and
    // can be moved freely.
    EXPECT_EQ(cube.polygons, clone.polygons);
    EXPECT_EQ(8, clone.vertex_count());
    EXPECT_EQ(6, clone.polygon_count());

    // Shrink to half-size 0.25 and stand it 1.5 along x: its nearest face
    // lies at x = 1.25, outside the ball.
    transform_polyhedron(scaling_matrix(0.25, 0.25, 0.25), clone);
    // Must follow the scaling, which works about the origin: moved first, the cube would be drawn
    // back to 0.375 instead of standing at 1.5.
    transform_polyhedron(translation_matrix(1.5, 0, 0), clone);
    EXPECT_FALSE(polyhedron_touches_unit_ball(clone));
    expect_near(point3{1.25, -0.25, -0.25}, clone.vertices[0]);
    // Exact equality is right here, as the source's vertices must not have been computed with at
    // all.
    EXPECT_EQ(point3(-1, -1, -1), cube.vertices[0]);

    // The nearest face moves from 1.25 to 0.95, just inside the ball's radius.
    transform_polyhedron(translation_matrix(-0.3, 0, 0), clone);
    EXPECT_TRUE(polyhedron_touches_unit_ball(clone));
    // The source cube encloses the ball and its faces only touch it, at distance 1, which counts
    // as contact.
    EXPECT_TRUE(polyhedron_touches_unit_ball(cube));

    release_polyhedron_clone(clone);
    EXPECT_EQ(0, clone.vertex_count());
    EXPECT_EQ(0, clone.polygon_count());
    // Releasing the clone gives up its share of the faces, so the source is the sole owner again
    // and still has all six.
    EXPECT_EQ(1, cube.polygons.use_count());
    EXPECT_EQ(6, cube.polygon_count());
}

} // namespace
