// Vector3.h -- 3-vector in engine conventions: left-handed, y up, forward = +z, units are metres.
#pragma once

#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/reflect/TypeOf.h"
#include "net/Value.h"

namespace orva::engine {

// A value type that starts at zero and converts implicitly to and from net::Vec3Value, so either
// can be passed where the other is expected.
struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3(net::Vec3Value v) : x(v.x), y(v.y), z(v.z) {}
    constexpr net::Vec3Value toValue() const { return {x, y, z}; }
    constexpr operator net::Vec3Value() const { return toValue(); }

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }

    float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Lengths up to 1e-5 give the zero vector instead of a wildly scaled direction, so test for
    // zero where a unit vector is required.
    Vector3 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? Vector3{x / m, y / m, z / m} : Vector3{};
    }
    void Normalize() { *this = normalized(); }

    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    Vector3& operator-=(Vector3 o) { return *this = *this - o; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    Vector3& operator/=(float s) { return *this = *this / s; }
    bool operator==(const Vector3&) const = default;

    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Operand order sets the sign: right cross up gives (0, 0, 1), which is forward, and swapping
    // them gives back.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
    // t is clamped, so the result stays between a and b; LerpUnclamped extrapolates beyond them.
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
        Vector3 d = target - current;
        float m = d.magnitude();
        // Returning the target itself prevents overshoot and lets callers compare for arrival
        // exactly. From 0 towards 10 with a step of 3 the values are 3, 6, 9, 10. The zero test
        // protects the division below when maxDelta is negative.
        if (m <= maxDelta || m == 0) return target;
        return current + d / m * maxDelta;
    }
    static Vector3 ClampMagnitude(Vector3 v, float maxLength) {
        float m = v.magnitude();
        // Shorter vectors pass unchanged. (6, 8, 0) has length 10, so a limit of 5 halves it to
        // (3, 4, 0).
        return m > maxLength && m > 0 ? v / m * maxLength : v;
    }
    // Unsigned angle between two directions, in degrees.
    static float Angle(Vector3 a, Vector3 b) {
        // One square root of the product replaces two separate lengths, and the inputs need not be
        // normalized. If either is almost zero, the angle is reported as 0.
        float d = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
        if (d < 1e-15f) return 0;
        // Rounding can push the cosine slightly past 1, where acos returns NaN, hence the clamp.
        return std::acos(Mathf::Clamp(Dot(a, b) / d, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    }
    // Angle from a to b around axis, negative when the turn is anti-clockwise seen along axis.
    static float SignedAngle(Vector3 a, Vector3 b, Vector3 axis) {
        // The cross product points along axis for a positive turn: from forward to right around up
        // gives +90, and the reverse gives -90.
        return Angle(a, b) * Mathf::Sign(Dot(axis, Cross(a, b)));
    }
    static Vector3 Project(Vector3 v, Vector3 onNormal) {
        float s = onNormal.sqrMagnitude();
        // Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) onto
        // (2, 0, 0) gives 6 / 4 times the normal, or (3, 0, 0).
        return s < Mathf::Epsilon ? zero() : onNormal * (Dot(v, onNormal) / s);
    }
    static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }
    // Requires a unit normal, because its length is not divided out as it is in Project.
    static Vector3 Reflect(Vector3 dir, Vector3 normal) { return dir - normal * (2 * Dot(normal, dir)); }
    static Vector3 Min(Vector3 a, Vector3 b) {
        // Works per component, so the result may equal neither input; if one component is NaN,
        // fmin picks the other.
        return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
    }
    static Vector3 Max(Vector3 a, Vector3 b) {
        return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
    }
    // The caller keeps velocity between calls, since each call reads and updates it. The axes are
    // damped independently, so maxSpeed limits each axis and not the length of the motion.
    static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime,
                              float deltaTime, float maxSpeed = Mathf::Infinity) {
        return {Mathf::SmoothDamp(current.x, target.x, velocity.x, smoothTime, deltaTime, maxSpeed),
                Mathf::SmoothDamp(current.y, target.y, velocity.y, smoothTime, deltaTime, maxSpeed),
                Mathf::SmoothDamp(current.z, target.z, velocity.z, smoothTime, deltaTime, maxSpeed)};
    }
};
constexpr Vector3 operator*(float s, Vector3 v) {
    return v * s;
}

}  // namespace orva::engine

// Read from the matching Value, an array of numbers or a table of named channels.
namespace orva::reflect {
template <>
struct TypeTraits<engine::Vector3> {
    static void Init(TypeInfo& t);
};
}  // namespace orva::reflect
