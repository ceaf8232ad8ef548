// Matrix4.h -- column-major 4x4 matrices for the view and projection a renderer uploads.
#pragma once

#include <array>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace orva::engine {

struct Matrix4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // m[col * 4 + row]

    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
    Matrix4 operator*(const Matrix4& o) const;
    // Point (w = 1) through the matrix, with the perspective divide; w is returned for clip tests.
    Vector3 MultiplyPoint(Vector3 p, float* wOut = nullptr) const;

    // Left-handed view space (x right, y up, z forward) to clip space with depth -1 at near, 1 at far.
    static Matrix4 Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane);
    // World to view space of an eye at position with rotation (scale is ignored).
    static Matrix4 View(Vector3 position, Quaternion rotation);
    // Screen pixels (origin lower-left) to clip space.
    static Matrix4 Ortho2D(float width, float height);
    // View space box to clip space (depth -1 at near, 1 at far), for a sun's shadow map.
    static Matrix4 Ortho(float left, float right, float bottom, float top, float nearPlane, float farPlane);
    // Translation, rotation and scale applied to a point in that order from the right: T * R * S.
    static Matrix4 TRS(Vector3 translation, Quaternion rotation, Vector3 scale);
    // Direction through the upper 3x3 (no translation).
    Vector3 MultiplyVector(Vector3 v) const;
};

}  // namespace orva::engine
