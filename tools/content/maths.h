// Small vector and scalar helpers shared by the generators. Colours are
// vec3 (linear 0..1 RGB) so they take the same arithmetic as directions.
#pragma once

#include <algorithm>
#include <cmath>

namespace content {

constexpr double pi = 3.14159265358979323846;

struct vec2 {
    double x = 0, y = 0;
};

struct vec3 {
    double x = 0, y = 0, z = 0;
};

inline vec2 operator+(vec2 a, vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline vec2 operator-(vec2 a, vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline vec2 operator*(vec2 a, double s) { return {a.x * s, a.y * s}; }
inline double dot(vec2 a, vec2 b) { return a.x * b.x + a.y * b.y; }
inline double length(vec2 a) { return std::sqrt(dot(a, a)); }

inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator*(vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline vec3 operator*(double s, vec3 a) { return a * s; }
// Component by component, for tinting one colour by another; dot() is the scalar product.
inline vec3 operator*(vec3 a, vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline vec3& operator+=(vec3& a, vec3 b) { return a = a + b; }
inline double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(vec3 a) { return std::sqrt(dot(a, a)); }
// A vector of length zero comes back unchanged, so callers get zeros rather than NaN from a
// division by zero.
inline vec3 normalise(vec3 a)
{
    const double l = length(a);
    return l > 0 ? a * (1.0 / l) : a;
}

inline double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// t is not clamped: 0 gives a, 1 gives b, and values outside 0..1 go beyond them.
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline vec3 mix(vec3 a, vec3 b, double t) { return a + (b - a) * t; }
// Eased step from 0 at e0 to 1 at e1, flat outside: smoothstep(0, 10, 2.5) has t = 0.25 and gives
// 0.0625 x 2.5 = 0.156. With e0 > e1 it falls instead of rising. The two must differ, since their
// difference is the divisor.
inline double smoothstep(double e0, double e1, double x)
{
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
// Rounding down keeps negative input in range too: fract(-0.25) is 0.75.
inline double fract(double v) { return v - std::floor(v); }

// Colour from 0..255 components, for palettes written as designers do.
inline vec3 rgb255(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

} // namespace content
