// Quaternion.h -- unit-quaternion rotations in engine conventions (degrees; Euler order z, x, y).
#pragma once

#include "engine/core/Vector3.h"
#include "engine/reflect/TypeOf.h"
#include "net/Value.h"

namespace orva::engine {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Quaternion(net::QuatValue q) : x(q.x), y(q.y), z(q.z), w(q.w) {}
    constexpr net::QuatValue toValue() const { return {x, y, z, w}; }
    constexpr operator net::QuatValue() const { return toValue(); }

    static constexpr Quaternion identity() { return {}; }

    // Rotation by z degrees about z, then x about x, then y about y (yaw applied last).
    static Quaternion Euler(float xDeg, float yDeg, float zDeg);
    static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
    static Quaternion AngleAxis(float angleDeg, Vector3 axis);
    // Rotation whose forward (+z) looks along forward with its up as close to upwards as possible.
    static Quaternion LookRotation(Vector3 forward, Vector3 upwards = Vector3::up());
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);  // t clamped to [0, 1]
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);  // normalised linear blend
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);
    static Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
    static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static float Angle(Quaternion a, Quaternion b);  // degrees between two rotations

    // Euler angles in [0, 360) that rebuild this rotation with Euler().
    Vector3 eulerAngles() const;
    Quaternion normalized() const;
    void ToAngleAxis(float& angleDeg, Vector3& axis) const;

    Quaternion operator*(Quaternion o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
                w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    Vector3 operator*(Vector3 v) const;  // rotates v
    Quaternion& operator*=(Quaternion o) { return *this = *this * o; }
    bool operator==(const Quaternion&) const = default;
};

}  // namespace orva::engine

// Read from the matching Value, an array of numbers or a table of named channels.
namespace orva::reflect {
template <>
struct TypeTraits<engine::Quaternion> {
    static void Init(TypeInfo& t);
};
}  // namespace orva::reflect
