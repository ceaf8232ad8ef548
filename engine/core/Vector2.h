// Vector2.h -- 2-vector for screen, touch and UI coordinates.
#pragma once

#include <cmath>

#include "engine/reflect/TypeOf.h"

namespace orva::engine {

// A plain value type that starts at zero; the operators return new values, and only += and -=
// modify the operand.
struct Vector2 {
    float x = 0, y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 zero() { return {0, 0}; }
    static constexpr Vector2 one() { return {1, 1}; }
    static constexpr Vector2 up() { return {0, 1}; }
    static constexpr Vector2 right() { return {1, 0}; }

    float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Vectors no longer than 1e-5 give zero, which avoids dividing by almost nothing, so callers
    // can't assume a length of 1. (3, 4) has length 5 and becomes (0.6, 0.8).
    Vector2 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? Vector2{x / m, y / m} : Vector2{};
    }
    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}.magnitude(); }

    Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    Vector2 operator-() const { return {-x, -y}; }
    Vector2 operator*(float s) const { return {x * s, y * s}; }
    // There is no zero check; dividing by 0 follows float rules and gives infinities or NaN.
    Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) { return *this = *this + o; }
    Vector2& operator-=(Vector2 o) { return *this = *this - o; }
    // Compares components exactly, so two results that differ only by rounding are unequal.
    bool operator==(const Vector2&) const = default;
};
inline Vector2 operator*(float s, Vector2 v) {
    return v * s;
}

}  // namespace orva::engine

// Read from the matching Value, an array of numbers or a table of named channels.
namespace orva::reflect {
template <>
struct TypeTraits<engine::Vector2> {
    static void Init(TypeInfo& t);
};
}  // namespace orva::reflect
